// Shared pieces of the deployment request tests: planned outcomes of the stand-in's
// operations, and a fixture that holds the caller's errorCode and errorText.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/platform_test.h"

namespace kelvo::testing {

// The package manager's views, as the platform identifies them.
inline constexpr GUID kPackageManager2Iid = {
    0xf7aad08d, 0x0840, 0x46f2, {0xb5, 0xd8, 0xca, 0xd4, 0x76, 0x93, 0xa0, 0x95}};
inline constexpr GUID kPackageManager6Iid = {
    0x0847e909, 0x53cd, 0x4e4f, {0x83, 0x2e, 0x57, 0xd1, 0x80, 0xf6, 0xe4, 0x47}};
inline constexpr GUID kPackageManager8Iid = {
    0xb8575330, 0x1298, 0x4ee2, {0x80, 0xee, 0x7f, 0x65, 0x9c, 0x5d, 0x27, 0x82}};

inline standin::control::OperationPlan Plan(standin::control::Outcome outcome) {
    standin::control::OperationPlan plan;
    plan.outcome = outcome;
    return plan;
}

inline standin::control::OperationPlan Failing(std::uint32_t code, std::u16string text) {
    standin::control::OperationPlan plan = Plan(standin::control::Outcome::Fail);
    plan.errorCode = static_cast<HRESULT>(code);
    plan.extendedErrorCode = static_cast<HRESULT>(code);
    plan.errorText = std::move(text);
    return plan;
}

// Completes on the clock once `delayMs` have passed.
inline standin::control::OperationPlan CompletingAfter(std::uint64_t delayMs) {
    standin::control::OperationPlan plan = Plan(standin::control::Outcome::Complete);
    plan.timing = standin::control::Timing::After;
    plan.delayMs = delayMs;
    return plan;
}

class DeploymentRequestTest : public PlatformTest {
protected:
    void TearDown() override {
        FreeText(errorText);
        PlatformTest::TearDown();
    }

    // The caller's variables before a call: a stale code, and no text.
    void ResetOutputs() {
        FreeText(errorText);
        errorCode = 0xFFFFFFFF;
    }

    // The arguments of the one call of `operation` in the call log.
    static std::vector<std::string> ArgumentsOfOnly(const std::string& operation) {
        const auto calls = standin::control::CallsOf(operation);
        EXPECT_EQ(calls.size(), 1u) << operation;
        return calls.empty() ? std::vector<std::string>{} : calls.front().arguments;
    }

    static bool WasCalled(const std::string& operation) {
        return !standin::control::CallsOf(operation).empty();
    }

    std::uint32_t errorCode = 0;
    kelvoChar* errorText = nullptr;
};

}  // namespace kelvo::testing
