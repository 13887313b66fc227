// The fault sweep's catalogue: for each of the twelve functions the scenarios that reach a
// different path, how each is arranged and called, and what the caller must see when any one
// platform call of the scenario fails. Expectations come from the kind of the failed call and
// its place in the clean run's sequence of calls, never from a case written per fault.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "reliability/outputs.h"
#include "standin/control.h"

namespace kelvo::reliability {

// The error every injected fault carries; each fault point has its own message.
inline constexpr HRESULT kInjectedError = E_ACCESSDENIED;
inline constexpr char16_t kInjectedErrorSystemText[] = u"Access is denied.";
std::u16string InjectedMessage(std::size_t callIndex);

// One call of a clean run made to fail, or none.
struct FaultPoint {
    std::size_t index = 0;  // 1: the first call of the sequence; 0: no fault
    std::vector<standin::control::CallRecord> sequence;  // the clean run's calls

    const std::string& Operation() const { return sequence.at(index - 1).operation; }
};

struct Scenario {
    std::string function;
    std::string name;
    // Runs on a fresh platform whose clock is virtual, before the call log is cleared.
    std::function<void()> arrange;
    // Calls the function once as an installer does, and releases what the caller owns.
    std::function<Outputs()> act;
    std::function<Outputs(const FaultPoint&)> expect;
};

// The twelve functions in the order of the public header, each with its scenarios.
std::vector<std::string> FunctionNames();
std::vector<Scenario> ScenariosOf(const std::string& function);

}  // namespace kelvo::reliability
