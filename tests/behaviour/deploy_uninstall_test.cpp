// kelvoUninstallPackage and kelvoUninstallPackageForAllUsers at the platform boundary: which
// form of the removal each uses, what it passes, and the views each asks for.
#include <string>
#include <vector>

#include "behaviour/deploy_test_support.h"
#include "support/wine.h"

namespace kelvo::testing {
namespace {

using standin::control::CallsOf;
using standin::control::Outcome;
using standin::control::PlanOperation;

constexpr kelvoChar kFullName[] = u"App_1.0.0.0_neutral__8wekyb3d8bbwe";
constexpr char kRemove[] = "IPackageManager.RemovePackageAsync";
constexpr char kRemoveWithOptions[] = "IPackageManager2.RemovePackageWithOptionsAsync";
constexpr char kDeprovision[] = "IPackageManager8.DeprovisionPackageForAllUsersAsync";

class UninstallTest : public DeploymentRequestTest {
protected:
    kelvoResult Uninstall(const kelvoChar* fullName) {
        ResetOutputs();
        return kelvoUninstallPackage(fullName, &errorCode, &errorText);
    }
    // The library takes the family name last, after the outputs. Both names have the same type, so
    // swapping them would still compile.
    kelvoResult UninstallForAllUsers(const kelvoChar* fullName, const kelvoChar* familyName) {
        ResetOutputs();
        return kelvoUninstallPackageForAllUsers(fullName, &errorCode, &errorText, familyName);
    }
};

TEST_F(UninstallTest, CurrentUserRemovalUsesTheFormWithoutOptions) {
    const struct {
        standin::control::OperationPlan plan;
        kelvoResult result;
        std::uint32_t errorCode;
        std::string errorText;
    } cases[] = {
        {Plan(Outcome::Complete), KELVO_SUCCESS, 0, "<null>"},
        {Plan(Outcome::Cancel), KELVO_CANCELED, 0, ""},
        {Failing(0x80073CF1, u"not installed"), KELVO_FAILURE, 0x80073CF1, "not installed"}};
    // The removal for the caller needs no view beyond the package manager's own.
    standin::control::WithdrawInterface(kPackageManager2Iid);
    for (const auto& c : cases) {
        // Each case counts its own removal; calls left from the case before would make
        // ArgumentsOfOnly fail.
        standin::control::ClearCalls();
        PlanOperation("RemovePackageAsync", c.plan);

        EXPECT_EQ(Uninstall(kFullName), c.result);
        EXPECT_EQ(errorCode, c.errorCode);
        EXPECT_EQ(U8(errorText), c.errorText);
        EXPECT_EQ(ArgumentsOfOnly(kRemove),
                  std::vector<std::string>{"App_1.0.0.0_neutral__8wekyb3d8bbwe"});
        EXPECT_FALSE(WasCalled(kRemoveWithOptions));
        ExpectNothingLeftBehind();
    }
}

TEST_F(UninstallTest, EmptyFullNameIsLeftToThePlatform) {
    EXPECT_EQ(Uninstall(u""), KELVO_FAILURE);
    EXPECT_EQ(ArgumentsOfOnly(kRemove), std::vector<std::string>{""});
    EXPECT_EQ(errorCode, 0x80073CF1u);
    EXPECT_NE(U8(errorText), "");
    ExpectNothingLeftBehind();
}

TEST_F(UninstallTest, AllUsersRemovalDeprovisionsTheFamilyThenRemovesForEveryone) {
    PlanOperation("DeprovisionPackageForAllUsersAsync", Plan(Outcome::Complete));
    PlanOperation("RemovePackageWithOptionsAsync", Plan(Outcome::Complete));

    EXPECT_EQ(UninstallForAllUsers(kFullName, u"App_8wekyb3d8bbwe"), KELVO_SUCCESS);
    EXPECT_EQ(ArgumentsOfOnly(kDeprovision), std::vector<std::string>{"App_8wekyb3d8bbwe"});
    // The log holds the options as decimal text, so 0x80000 is expected as "524288".
    EXPECT_EQ(
        ArgumentsOfOnly(kRemoveWithOptions),
        (std::vector<std::string>{"App_1.0.0.0_neutral__8wekyb3d8bbwe", std::to_string(0x80000)}));
    EXPECT_FALSE(WasCalled(kRemove));
    ExpectNothingLeftBehind();
}

// On the stand-in's repository: deprovisioning the empty family fails, and the removal that
// still follows decides the result.
TEST_F(UninstallTest, NullFamilyNameIsTheEmptyNameAndTheRemovalStillRuns) {
    standin::control::PackageSeed seed;
    seed.name = u"App";
    seed.publisher = u"CN=Dave";
    seed.registeredFor = standin::control::Users();
    // The removal has to find a real entry to succeed without a plan, so the full name is the one
    // the seeding returns, not kFullName.
    const std::u16string fullName = standin::control::SeedPackage(seed);

    EXPECT_EQ(UninstallForAllUsers(fullName.c_str(), nullptr), KELVO_SUCCESS);
    EXPECT_EQ(ArgumentsOfOnly(kDeprovision), std::vector<std::string>{""});
    // A removal that completes leaves the first step's report alone, so KELVO_SUCCESS comes with a
    // non-zero code and a text. Callers must judge by the result, not by errorCode.
    EXPECT_EQ(errorCode, 0x80073CF0u) << "the deprovisioning's code stays";
    EXPECT_NE(U8(errorText), "");
    EXPECT_FALSE(standin::control::IsOnMachine(fullName));
    ExpectNothingLeftBehind();
}

TEST_F(UninstallTest, MissingDeprovisioningViewTouchesNothing) {
    KELVO_SKIP_UNDER_WINE("Wine 8 has no system text for E_NOINTERFACE");
    // This view serves the first step, so the request ends before either operation starts and the
    // package stays as it was.
    standin::control::WithdrawInterface(kPackageManager8Iid);

    EXPECT_EQ(UninstallForAllUsers(kFullName, u"App_8wekyb3d8bbwe"), KELVO_FAILURE);
    EXPECT_EQ(errorCode, static_cast<std::uint32_t>(E_NOINTERFACE));
    EXPECT_EQ(U8(errorText), "No such interface supported");
    EXPECT_FALSE(WasCalled(kDeprovision));
    EXPECT_FALSE(WasCalled(kRemoveWithOptions));
    ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace kelvo::testing
