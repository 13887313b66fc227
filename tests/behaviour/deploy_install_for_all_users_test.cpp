// kelvoInstallPackageForAllUsers at the platform boundary: what the staging receives, when the
// provisioning follows, and that the provisioning view is asked for only when it is needed.
#include <string>
#include <vector>

#include "behaviour/deploy_test_support.h"
#include "support/wine.h"

namespace kelvo::testing {
namespace {

using standin::control::CallsOf;
using standin::control::Outcome;
using standin::control::PlanOperation;

constexpr kelvoChar kPackageUri[] = u"file:///opt/packages/app.msix";
constexpr kelvoChar kFamilyName[] = u"App_8wekyb3d8bbwe";
constexpr char kStage[] = "IPackageManager.StagePackageAsync";
constexpr char kProvision[] = "IPackageManager6.ProvisionPackageForAllUsersAsync";

class InstallForAllUsersTest : public DeploymentRequestTest {
protected:
    // The reset plants 0xFFFFFFFF in errorCode first, so an expected code can only be there
    // because the call wrote it.
    kelvoResult Install(std::uint8_t provisionForAllUsers,
                        const kelvoChar* const* dependencies = nullptr) {
        ResetOutputs();
        return kelvoInstallPackageForAllUsers(kPackageUri, dependencies, &errorCode, &errorText,
                                              kFamilyName, provisionForAllUsers);
    }
};

TEST_F(InstallForAllUsersTest, AnyNonZeroFlagProvisionsTheFamilyAfterTheStaging) {
    for (const std::uint8_t flag : {1, 2, 255}) {
        SCOPED_TRACE(static_cast<int>(flag));
        // ArgumentsOfOnly expects exactly one logged call; without this, the second flag would
        // find two.
        standin::control::ClearCalls();
        PlanOperation("StagePackageAsync", Plan(Outcome::Complete));
        // The provisioning is planned to fail because a success would return the same as staging
        // alone. The failure's code and text prove that the second step ran and was reported.
        PlanOperation("ProvisionPackageForAllUsersAsync", Failing(0x80073CF0, u"not staged"));

        EXPECT_EQ(Install(flag), KELVO_FAILURE);
        EXPECT_EQ(errorCode, 0x80073CF0u);
        EXPECT_EQ(U8(errorText), "not staged");
        ASSERT_EQ(CallsOf(kStage).size(), 1u);
        EXPECT_EQ(ArgumentsOfOnly(kProvision), std::vector<std::string>{"App_8wekyb3d8bbwe"});
        ExpectNothingLeftBehind();
    }
}

TEST_F(InstallForAllUsersTest, ZeroFlagStagesOnlyAndReturnsTheStagingsResult) {
    KELVO_SKIP_UNDER_WINE("counts CreateEventExW calls, which are the host's own");
    // With no second step to decide the result, the staging's own code does: 0x80073CFB comes back
    // as KELVO_PACKAGE_ALREADY_EXISTS rather than the general KELVO_FAILURE.
    PlanOperation("StagePackageAsync", Failing(0x80073CFB, u"rebuilt package"));
    // Without provisioning the view for it is never asked for.
    standin::control::WithdrawInterface(kPackageManager6Iid);

    EXPECT_EQ(Install(0), KELVO_PACKAGE_ALREADY_EXISTS);
    EXPECT_EQ(errorCode, 0x80073CFBu);
    EXPECT_EQ(U8(errorText), "rebuilt package");
    EXPECT_FALSE(WasCalled(kProvision));
    EXPECT_EQ(CallsOf("CreateEventExW").size(), 1u) << "no second event";
    ExpectNothingLeftBehind();
}

TEST_F(InstallForAllUsersTest, StagingReceivesTheDependencyListInOrderAndNeverNull) {
    const kelvoChar* none[] = {nullptr};
    const kelvoChar* three[] = {u"file:///d/a.msix", u"file:///d/b.msix", u"file:///d/c.msix",
                                nullptr};
    // The log joins the dependencies with newlines, so their order shows in the text. A null list
    // and a list holding just its terminator both have to arrive as an empty one.
    const struct {
        const kelvoChar* const* list;
        std::string expected;
    } cases[] = {
        {nullptr, ""}, {none, ""}, {three, "file:///d/a.msix\nfile:///d/b.msix\nfile:///d/c.msix"}};
    for (const auto& c : cases) {
        standin::control::ClearCalls();
        PlanOperation("StagePackageAsync", Plan(Outcome::Complete));

        EXPECT_EQ(Install(0, c.list), KELVO_SUCCESS);
        EXPECT_EQ(ArgumentsOfOnly(kStage),
                  (std::vector<std::string>{"file:///opt/packages/app.msix", c.expected}));
    }
    ExpectNothingLeftBehind();
}

TEST_F(InstallForAllUsersTest, RejectedPackageTextStagesNothing) {
    KELVO_SKIP_UNDER_WINE(
        "Wine 8 keeps no error information (GetRestrictedErrorInfo answers E_NOTIMPL), so the "
        "platform's message never reaches the library");
    // Called directly because Install passes a fixed, valid URI. The flag is 1, so a missing
    // provisioning call is due to the rejected text and not to a zero flag.
    EXPECT_EQ(
        kelvoInstallPackageForAllUsers(u"no uri", nullptr, &errorCode, &errorText, kFamilyName, 1),
        KELVO_FAILURE);
    EXPECT_EQ(errorCode, static_cast<std::uint32_t>(E_INVALIDARG));
    EXPECT_EQ(U8(errorText), "no uri is not a valid absolute URI.");
    EXPECT_FALSE(WasCalled(kStage));
    EXPECT_FALSE(WasCalled(kProvision));
    ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace kelvo::testing
