// The texts of --help.
#pragma once

#include <ostream>

#include "commands.h"

namespace kelvo::tool {

void WriteProgramHelp(std::ostream& out);
void WriteCommandHelp(const Command& command, std::ostream& out);
// "usage: kelvo <name> <synopsis>"
void WriteUsage(const Command& command, std::ostream& out);

}  // namespace kelvo::tool
