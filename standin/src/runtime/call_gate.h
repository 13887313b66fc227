// The gate every platform call passes: the call is logged, and a planned fault for it is
// handed back. Enter() builds on it for calls that report errors as HRESULTs; kernel32 and C
// runtime routines use it directly, since they answer through GetLastError/errno instead.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <platform_sdk.h>

#include "runtime/logged_argument.h"
#include "standin/control.h"

namespace standin {

struct PlannedFault {
    HRESULT error = S_OK;
    std::u16string message;
};

// Logs the call and returns the fault planned for it, if one is due now. The arguments are
// formatted only when the call is recorded; with the log full and no fault planned the gate
// takes no lock.
std::optional<PlannedFault> PassGate(std::string_view operation,
                                     std::initializer_list<LoggedArgument> arguments) noexcept;

// PassGate for a kernel32 routine: false when a fault was planned, whose Win32 code is then
// left for GetLastError.
bool PassKernelGate(std::string_view operation,
                    std::initializer_list<LoggedArgument> arguments) noexcept;

// Fails the nth call of `operation` from now on (1: the next one); nth < 1 plans nothing.
void PlanFault(std::string operation, int nth, HRESULT error, std::u16string message);
// Fails the kth call of any operation from now on.
void PlanFaultOverall(int k, HRESULT error, std::u16string message);
void ClearFaultPlans();

std::vector<control::CallRecord> CallLog();
// The records of `operation` alone, copied without the rest of the log.
std::vector<control::CallRecord> CallLogOf(std::string_view operation);
void ClearCallLog();
// From now on the log keeps only the calls of these operations (none named: every call), so
// that a reader of a few records does not pay for formatting the rest.
void RecordOnly(std::vector<std::string> operations);

// The Win32 code that a kernel32 routine leaves for GetLastError when it fails with `error`:
// HRESULT_FROM_WIN32(code) gives back `code`, any other HRESULT is kept as it is.
constexpr DWORD Win32CodeOf(HRESULT error) noexcept {
    const auto bits = static_cast<DWORD>(error);
    return (bits & 0xFFFF0000u) == 0x80070000u ? (bits & 0xFFFFu) : bits;
}

}  // namespace standin
