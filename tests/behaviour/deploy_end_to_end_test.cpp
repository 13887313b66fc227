// The deployment requests end to end, on the stand-in's repository with real package files:
// staging, provisioning for every user, registering a staged package, and removing for one
// user or for all of them.
#include <string>
#include <vector>

#include "behaviour/deploy_test_support.h"
#include "support/package_builder.h"

namespace kelvo::testing {
namespace {

using standin::control::AppsRunning;
using standin::control::IsOnMachine;
using standin::control::IsProvisioned;
using standin::control::RegisteredUsers;
using standin::control::Users;

// "CN=Dave" has the publisher id tbz3402trp7yy.
constexpr kelvoChar kAppFullName[] = u"Contoso.App_1.0.0.0_neutral__tbz3402trp7yy";
// Differs from the first version only in the version number, so both belong to kAppFamily and one
// can replace the other.
constexpr kelvoChar kAppV2FullName[] = u"Contoso.App_2.0.0.0_neutral__tbz3402trp7yy";
constexpr kelvoChar kAppFamily[] = u"Contoso.App_tbz3402trp7yy";
constexpr kelvoChar kRuntimeFullName[] = u"Contoso.Runtime_1.0.0.0_neutral__tbz3402trp7yy";
// Added in the middle of a test, to see what a user who arrives later gets.
constexpr char kLaterUser[] = "S-1-5-21-3623811015-3361044348-30300820-1003";

// Adds package building and thin wrappers around the requests. Each wrapper calls ResetOutputs
// first, so errorCode and errorText describe only the latest request.
class DeploymentEndToEndTest : public DeploymentRequestTest {
protected:
    static PackageSpec App(const std::string& version = "1.0.0.0") {
        PackageSpec description;
        description.name = "Contoso.App";
        description.version = version;
        return description;
    }

    // Returns the URI by value: a caller that stores its c_str() in an array must keep the string
    // alive in a variable.
    std::u16string Write(const PackageSpec& description) {
        return U16(FileUri(WritePackage(description, scratch_.path())));
    }

    // With `provision` 0 the package is only staged; with 1 it is also provisioned and registered
    // for the users. `dependencies` is a list of URIs ended by null.
    kelvoResult InstallForAllUsers(const std::u16string& uri, std::uint8_t provision,
                                   const kelvoChar* const* dependencies = nullptr) {
        ResetOutputs();
        return kelvoInstallPackageForAllUsers(uri.c_str(), dependencies, &errorCode, &errorText,
                                              kAppFamily, provision);
    }
    kelvoResult Register(const kelvoChar* fullName, const kelvoChar* const* dependencies,
                         std::int32_t options = 0) {
        ResetOutputs();
        return kelvoRegisterPackage(fullName, dependencies, options, &errorCode, &errorText);
    }
    kelvoResult Uninstall(const kelvoChar* fullName) {
        ResetOutputs();
        return kelvoUninstallPackage(fullName, &errorCode, &errorText);
    }
    kelvoResult UninstallForAllUsers(const kelvoChar* fullName) {
        ResetOutputs();
        return kelvoUninstallPackageForAllUsers(fullName, &errorCode, &errorText, kAppFamily);
    }

    // Checks the outputs as well as the result, since a success must leave neither a code nor a
    // text. The text is converted for the message only when the first check fails.
    void ExpectSuccessWithNothingReported(kelvoResult result) {
        EXPECT_EQ(result, KELVO_SUCCESS) << U8(errorText);
        EXPECT_EQ(errorCode, 0u);
        EXPECT_EQ(errorText, nullptr);
    }

    ScratchDirectory scratch_;
};

TEST_F(DeploymentEndToEndTest, StagedAndProvisionedPackageReachesEveryUserAndLaterOnes) {
    ExpectSuccessWithNothingReported(InstallForAllUsers(Write(App()), 1));

    EXPECT_TRUE(IsProvisioned(kAppFamily));
    EXPECT_EQ(RegisteredUsers(kAppFullName), Users());
    standin::control::AddUser(kLaterUser);
    // Users() is read again and now includes the added user, so equality shows that provisioning
    // reached them without another request.
    EXPECT_EQ(RegisteredUsers(kAppFullName), Users());
    ExpectNothingLeftBehind();
}

TEST_F(DeploymentEndToEndTest, StagedPackageIsForNobodyUntilRegistered) {
    ExpectSuccessWithNothingReported(InstallForAllUsers(Write(App()), 0));
    // Being on the machine and being registered are separate states; staging alone brings about
    // only the first.
    EXPECT_TRUE(IsOnMachine(kAppFullName));
    EXPECT_TRUE(RegisteredUsers(kAppFullName).empty());
    EXPECT_FALSE(IsProvisioned(kAppFamily));

    ExpectSuccessWithNothingReported(Register(kAppFullName, nullptr));
    // The list must hold the caller and nobody else, so registering a staged package does not
    // spread to other users.
    EXPECT_EQ(RegisteredUsers(kAppFullName),
              std::vector<std::string>{standin::control::CurrentUser()});
    ExpectNothingLeftBehind();
}

TEST_F(DeploymentEndToEndTest, RegistrationBringsTheNamedDependencyAlong) {
    PackageSpec runtime;
    runtime.name = "Contoso.Runtime";
    runtime.isFramework = true;
    PackageSpec app = App();
    app.dependencies.push_back({"Contoso.Runtime", "CN=Dave", "1.0.0.0"});
    // Kept in a variable because stagedWith stores a pointer into it; a temporary would be gone
    // before the request runs.
    const std::u16string runtimeUri = Write(runtime);
    const kelvoChar* stagedWith[] = {runtimeUri.c_str(), nullptr};
    ExpectSuccessWithNothingReported(InstallForAllUsers(Write(app), 0, stagedWith));

    // Staging names dependencies by URI, registration by the full name of a package already on the
    // machine, hence the second list.
    const kelvoChar* dependencies[] = {kRuntimeFullName, nullptr};
    ExpectSuccessWithNothingReported(Register(kAppFullName, dependencies));
    const std::vector<std::string> caller{standin::control::CurrentUser()};
    EXPECT_EQ(RegisteredUsers(kAppFullName), caller);
    EXPECT_EQ(RegisteredUsers(kRuntimeFullName), caller);
    ExpectNothingLeftBehind();
}

TEST_F(DeploymentEndToEndTest, OnlyAPackageOnTheMachineCanBeRegistered) {
    // Staging the app first means that the two dependency cases can fail only because of the
    // dependency.
    ExpectSuccessWithNothingReported(InstallForAllUsers(Write(App()), 0));
    const kelvoChar* missingDependency[] = {kRuntimeFullName, nullptr};
    const kelvoChar* emptyDependency[] = {u"", nullptr};
    const struct {
        const char* name;
        const kelvoChar* fullName;
        const kelvoChar* const* dependencies;
    } cases[] = {{"not staged", kAppV2FullName, nullptr},
                 {"dependency not there", kAppFullName, missingDependency},
                 {"empty dependency name", kAppFullName, emptyDependency}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Register(c.fullName, c.dependencies), KELVO_FAILURE);
        EXPECT_EQ(errorCode, 0x80073CF1u);
        EXPECT_NE(U8(errorText), "");
    }
    // Checked after the loop, so it also covers the cases where the app itself was present: a bad
    // dependency must not leave the app registered.
    EXPECT_TRUE(RegisteredUsers(kAppFullName).empty());
    ExpectNothingLeftBehind();
}

TEST_F(DeploymentEndToEndTest, RunningAppsOfTheReplacedVersionBlockTheRegistrationUnlessForced) {
    const std::u16string v1 = Write(App("1.0.0.0"));
    ResetOutputs();
    // Asserted rather than expected, because without an installed first version there is nothing
    // for the later steps to replace.
    ASSERT_EQ(kelvoInstallPackage(v1.c_str(), nullptr, 0, &errorCode, &errorText), KELVO_SUCCESS);
    standin::control::SetAppsRunning(kAppFullName, true);
    // Staging succeeds although the old version's apps are running, as it replaces nothing yet;
    // the conflict comes only with registration.
    ExpectSuccessWithNothingReported(InstallForAllUsers(Write(App("2.0.0.0")), 0));

    EXPECT_EQ(Register(kAppV2FullName, nullptr, 0), KELVO_PACKAGES_IN_USE);
    EXPECT_EQ(errorCode, 0x80073D02u);
    EXPECT_EQ(U8(errorText),
              "error 0x80073D02: Unable to install because the following apps need to be closed "
              "Contoso.App_1.0.0.0_neutral__tbz3402trp7yy.");
    // A refused registration must change nothing: the apps still run and the new version has no
    // user.
    EXPECT_TRUE(AppsRunning(kAppFullName));
    EXPECT_TRUE(RegisteredUsers(kAppV2FullName).empty());

    // The same request with option 1 goes through, closing the running apps and replacing the old
    // version.
    ExpectSuccessWithNothingReported(Register(kAppV2FullName, nullptr, 1));
    EXPECT_FALSE(AppsRunning(kAppFullName));
    EXPECT_FALSE(IsOnMachine(kAppFullName)) << "the replaced version has no user left";
    EXPECT_EQ(RegisteredUsers(kAppV2FullName),
              std::vector<std::string>{standin::control::CurrentUser()});
    ExpectNothingLeftBehind();
}

TEST_F(DeploymentEndToEndTest, RemovalForTheCallerLeavesTheOtherUsers) {
    // Provisioning registers the package for the other user too, which gives the removal someone
    // to leave alone.
    ASSERT_EQ(InstallForAllUsers(Write(App()), 1), KELVO_SUCCESS);
    standin::control::SetAppsRunning(kAppFullName, true);

    ExpectSuccessWithNothingReported(Uninstall(kAppFullName));
    EXPECT_EQ(RegisteredUsers(kAppFullName),
              std::vector<std::string>{standin::control::kDefaultOtherUser});
    EXPECT_FALSE(AppsRunning(kAppFullName)) << "the removal closes the apps itself";

    // The first removal ended only the caller's registration, so a repeat fails even though the
    // package still has a user.
    EXPECT_EQ(Uninstall(kAppFullName), KELVO_FAILURE) << "the caller no longer has it";
    EXPECT_EQ(errorCode, 0x80073CF1u);
    ExpectNothingLeftBehind();
}

TEST_F(DeploymentEndToEndTest, RemovalForAllUsersLeavesNobody) {
    ASSERT_EQ(InstallForAllUsers(Write(App()), 1), KELVO_SUCCESS);

    ExpectSuccessWithNothingReported(UninstallForAllUsers(kAppFullName));
    EXPECT_FALSE(IsOnMachine(kAppFullName));
    EXPECT_FALSE(IsProvisioned(kAppFamily));
    EXPECT_TRUE(RegisteredUsers(kAppFullName).empty());
    // An empty user list alone would not prove that provisioning is gone; a new user who receives
    // nothing does.
    standin::control::AddUser(kLaterUser);
    EXPECT_TRUE(RegisteredUsers(kAppFullName).empty());
    ExpectNothingLeftBehind();
}

TEST_F(DeploymentEndToEndTest, StandardUserIsRefusedWhatIsMachineWide) {
    standin::control::SetElevated(false);

    // The request fails as a whole, yet its staging step has already taken effect, so a failure
    // here does not mean that the machine is unchanged.
    EXPECT_EQ(InstallForAllUsers(Write(App()), 1), KELVO_FAILURE);
    EXPECT_EQ(errorCode, static_cast<std::uint32_t>(E_ACCESSDENIED));
    EXPECT_TRUE(IsOnMachine(kAppFullName)) << "the staging needs no elevation";
    EXPECT_FALSE(IsProvisioned(kAppFamily));

    // Builds on the package left staged by the failed request, and shows that registering for
    // oneself needs no elevation.
    ASSERT_EQ(Register(kAppFullName, nullptr), KELVO_SUCCESS);
    EXPECT_EQ(UninstallForAllUsers(kAppFullName), KELVO_FAILURE);
    EXPECT_EQ(errorCode, static_cast<std::uint32_t>(E_ACCESSDENIED));
    // The refused removal must leave the package in place, which the caller's own removal below
    // depends on.
    EXPECT_TRUE(IsOnMachine(kAppFullName));

    ExpectSuccessWithNothingReported(Uninstall(kAppFullName));
    ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace kelvo::testing
