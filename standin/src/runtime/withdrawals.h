// What tests have taken away from the platform: runtime classes, interface views and kernel32
// routines. IsInterfaceWithdrawn is declared with the object base.
#pragma once

#include <string>
#include <string_view>

#include <platform_sdk.h>

namespace standin {

void WithdrawClass(std::u16string className);
bool IsClassWithdrawn(std::u16string_view className);

void WithdrawInterface(const GUID& iid);

void WithdrawRoutine(std::string procName);
bool IsRoutineWithdrawn(std::string_view procName);

void ClearWithdrawals();

}  // namespace standin
