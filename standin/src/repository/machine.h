// The machine that the stand-in plays, kept in the repository's settings so that every process
// sharing the repository file deploys to the same machine; settings not kept are the defaults.
#pragma once

#include "standin/control.h"

namespace standin::repository {

control::MachineSettings Machine();
// Only settings IsValidMachine accepts.
void SetMachine(const control::MachineSettings& machine);
bool IsValidMachine(const control::MachineSettings& machine);

}  // namespace standin::repository
