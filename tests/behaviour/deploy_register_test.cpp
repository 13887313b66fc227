// kelvoRegisterPackage at the platform boundary: the list of dependency full names, the
// options, and the view that the registration needs.
#include <string>
#include <vector>

#include "behaviour/deploy_test_support.h"
#include "support/wine.h"

namespace kelvo::testing {
namespace {

using standin::control::Outcome;
using standin::control::PlanOperation;

constexpr kelvoChar kFullName[] = u"App_1.0.0.0_neutral__8wekyb3d8bbwe";
constexpr char kRegister[] = "IPackageManager2.RegisterPackageByFullNameAsync";

class RegisterTest : public DeploymentRequestTest {
protected:
    // Options default to 0, so the dependency cases can expect "0" as the last logged argument.
    kelvoResult Register(const kelvoChar* const* dependencies, std::int32_t options = 0) {
        ResetOutputs();
        return kelvoRegisterPackage(kFullName, dependencies, options, &errorCode, &errorText);
    }
};

// The call log gives the full name, the names one a line, their count and the options.
TEST_F(RegisterTest, DependencyNamesReachThePlatformAsTheCallerGaveThem) {
    const kelvoChar* none[] = {nullptr};
    const kelvoChar* three[] = {u"A_1", u"B_2", u"C_3", nullptr};
    // An empty text is an entry, not an end marker: the names log as "A_1", an empty line and
    // "C_3", with a count of 3.
    const kelvoChar* withEmpty[] = {u"A_1", u"", u"C_3", nullptr};
    // Its joined names look the same as those of an empty list, so the count alone tells them
    // apart: "1" here, "0" there.
    const kelvoChar* onlyEmpty[] = {u"", nullptr};
    // Past the first null entry lies something that must never be read.
    const kelvoChar* stopsAtNull[] = {u"A_1", nullptr, reinterpret_cast<const kelvoChar*>(1)};
    const struct {
        const char* name;
        const kelvoChar* const* list;
        std::string names;
        std::string count;
    } cases[] = {{"null", nullptr, "", "0"},
                 {"empty", none, "", "0"},
                 {"three", three, "A_1\nB_2\nC_3", "3"},
                 {"empty text kept", withEmpty, "A_1\n\nC_3", "3"},
                 {"only an empty text", onlyEmpty, "", "1"},
                 {"stops at the first null", stopsAtNull, "A_1", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin::control::ClearCalls();
        PlanOperation("RegisterPackageByFullNameAsync", Plan(Outcome::Complete));

        EXPECT_EQ(Register(c.list), KELVO_SUCCESS);
        EXPECT_EQ(ArgumentsOfOnly(kRegister),
                  (std::vector<std::string>{"App_1.0.0.0_neutral__8wekyb3d8bbwe", c.names, c.count,
                                            "0"}));
    }
    ExpectNothingLeftBehind();
}

TEST_F(RegisterTest, OnlyOptionOneForcesApplicationShutdown) {
    // 2 rules out a test for any non-zero value, and -1, which has its lowest bit set, rules out a
    // test of that bit. Only equality with 1 passes all four.
    for (const std::int32_t options : {0, 1, 2, -1}) {
        SCOPED_TRACE(options);
        standin::control::ClearCalls();
        PlanOperation("RegisterPackageByFullNameAsync", Plan(Outcome::Complete));

        EXPECT_EQ(Register(nullptr, options), KELVO_SUCCESS);
        const auto arguments = ArgumentsOfOnly(kRegister);
        // Has to stop the test on a mismatch, since ArgumentsOfOnly returns an empty vector when
        // nothing was logged and arguments[3] would then read past its end.
        ASSERT_EQ(arguments.size(), 4u);
        EXPECT_EQ(arguments[3], options == 1 ? "1" : "0");
    }
}

TEST_F(RegisterTest, OutcomeOfTheRegistrationIsTheResult) {
    // A canceled registration still writes both outputs: 0 over the stale code and an empty text
    // instead of none. The failing case uses a code with a result of its own,
    // KELVO_PACKAGES_IN_USE.
    const struct {
        standin::control::OperationPlan plan;
        kelvoResult result;
        std::uint32_t errorCode;
        std::string errorText;
    } cases[] = {{Plan(Outcome::Cancel), KELVO_CANCELED, 0, ""},
                 {Failing(0x80073D02, u"close the apps"), KELVO_PACKAGES_IN_USE, 0x80073D02,
                  "close the apps"}};
    for (const auto& c : cases) {
        PlanOperation("RegisterPackageByFullNameAsync", c.plan);

        EXPECT_EQ(Register(nullptr), c.result);
        EXPECT_EQ(errorCode, c.errorCode);
        EXPECT_EQ(U8(errorText), c.errorText);
        ExpectNothingLeftBehind();
    }
}

TEST_F(RegisterTest, MissingViewRegistersNothing) {
    KELVO_SKIP_UNDER_WINE("Wine 8 has no system text for E_NOINTERFACE");
    // The view is looked up before anything is registered, so its absence ends the request with
    // E_NOINTERFACE and leaves no registration call in the log.
    standin::control::WithdrawInterface(kPackageManager2Iid);

    EXPECT_EQ(Register(nullptr), KELVO_FAILURE);
    EXPECT_EQ(errorCode, static_cast<std::uint32_t>(E_NOINTERFACE));
    EXPECT_EQ(U8(errorText), "No such interface supported");
    EXPECT_FALSE(WasCalled(kRegister));
    ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace kelvo::testing
