// Bundles deployed to the stand-in's machine: the packages chosen for it registered with the
// bundle's record, and the bundle's name taken by registration and removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "repository/deployment.h"
#include "repository/deployment_requests.h"
#include "repository/repository.h"
#include "runtime/trace.h"
#include "standin/control.h"
#include "support/bundle_builder.h"
#include "support/test_certificates.h"

namespace standin::repository {
namespace {

using kelvo::testing::BundlePayloadSpec;
using kelvo::testing::BundleSpec;
using kelvo::testing::ScratchDirectory;
using kelvo::testing::WriteBundle;

// Adds, stages, registers and removes bundles through the repository's functions, then reads back
// the machine's packages, a user's packages and the bundle records, and compares them with full
// names computed by MakePackage. ContosoBundle describes the payloads, the fixture writes the
// bundle into a scratch directory, and the resulting location goes to AddPackage or StagePackage.
// The repository is reached through free functions that share one state, so the fixture resets it
// around each test. Tests that loop over cases call SetUp again so that one case's packages do not
// show up in the next.
constexpr char kPublisher[] = "CN=Contoso, O=Contoso, C=US";
// Four 16-bit parts with the major number highest. It must stay equal to the default version text
// of Application and Language, because the expected full names are built from this number and the
// payloads from that text.
constexpr std::uint64_t kPayloadVersion = 0x0001000200030004ull;  // 1.2.3.4

BundlePayloadSpec Application(const char* architecture, const char* version = "1.2.3.4") {
    return kelvo::testing::ApplicationPayload(kPublisher, version, architecture);
}

BundlePayloadSpec Language(const char* language, const char* version = "1.2.3.4") {
    return kelvo::testing::LanguagePayload(kPublisher, version, language);
}

BundleSpec ContosoBundle() {
    BundleSpec bundle;
    bundle.name = "Contoso.App";
    bundle.publisher = kPublisher;
    bundle.version = "1.2.3.0";
    bundle.payloads = {Application("x64"), Application("x86"), Application("arm64"),
                       Language("en-US"), Language("de-DE")};
    return bundle;
}

// An empty resourceId gives the name of an application package; language packages pass their
// split.language id and the neutral architecture.
std::u16string FullName(std::uint32_t architecture, const std::u16string& resourceId = u"",
                        std::uint64_t version = kPayloadVersion) {
    return MakePackage(u"Contoso.App", Utf16(kPublisher), version, architecture, resourceId)
        ->fullName;
}

std::u16string BundleName() {
    return MakePackage(u"Contoso.App", Utf16(kPublisher), 0x0001000200030000ull,
                       PROCESSOR_ARCHITECTURE_NEUTRAL, u"~")
        ->fullName;
}
std::u16string X64() {
    return FullName(PROCESSOR_ARCHITECTURE_AMD64);
}
std::u16string English() {
    return FullName(PROCESSOR_ARCHITECTURE_NEUTRAL, u"split.language-en-US");
}
std::u16string German() {
    return FullName(PROCESSOR_ARCHITECTURE_NEUTRAL, u"split.language-de-DE");
}

// Full names in the repository's order, by full name.
std::vector<std::u16string> Names(std::vector<std::u16string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Covers staged packages that no user has, which OfUser leaves out. The order of AllPackages is
// kept, so a change in that order fails the comparisons too.
std::vector<std::u16string> OnMachine() {
    std::vector<std::u16string> names;
    for (const Package& package : AllPackages()) names.push_back(package.fullName);
    return names;
}

std::vector<std::u16string> OfUser(const std::string& user) {
    std::vector<std::u16string> names;
    for (const Package& package : PackagesOfUser(user)) names.push_back(package.fullName);
    return names;
}

class BundleDeployment : public ::testing::Test {
protected:
    // Trust in the test root is added again after every reset, since the bundles have to pass the
    // signature check. Loops call this by hand as well, so their first case is reset twice.
    void SetUp() override {
        control::Reset();
        control::TrustCertificate(
            kelvo::testing::CertificateDer(*kelvo::testing::TestRootCertificate()));
    }
    void TearDown() override { control::Reset(); }

    PackageLocation Write(const BundleSpec& bundle) {
        const std::string path = WriteBundle(bundle, scratch_.path()).path;
        return {u"file://" + Utf16(path), path};
    }
    // Adds the bundle for the current user. To give it to a second user, a test follows up with
    // RegisterByFullName, which needs no file.
    DeploymentOutcome Install(const BundleSpec& bundle,
                              const std::vector<PackageLocation>& dependencies = {}) {
        return AddPackage(Write(bundle), dependencies, false, CurrentUser());
    }

    ScratchDirectory scratch_;
};

// Each case sets the machine's architecture and languages and lists what must be chosen from the
// five payloads. German is chosen only where de-DE is among the languages. A fr-FR machine matches
// neither language package and still gets the English one.
TEST_F(BundleDeployment, AddingABundleRegistersThePackagesForThisMachineAndItsRecord) {
    const struct {
        std::uint32_t architecture;
        std::vector<std::string> languages;
        std::vector<std::u16string> registered;  // the application package first
    } cases[] = {
        {PROCESSOR_ARCHITECTURE_AMD64, {"en-US"}, {X64(), English()}},
        {PROCESSOR_ARCHITECTURE_ARM64,
         {"de-DE", "en-US"},
         {FullName(PROCESSOR_ARCHITECTURE_ARM64), English(), German()}},
        {PROCESSOR_ARCHITECTURE_INTEL,
         {"fr-FR"},
         {FullName(PROCESSOR_ARCHITECTURE_INTEL), English()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.architecture);
        // Without a reset here, OnMachine would still list the packages chosen for the previous
        // architecture.
        SetUp();
        control::MachineSettings machine;
        machine.architecture = c.architecture;
        machine.languages = c.languages;
        ASSERT_TRUE(control::SetMachine(machine));
        const DeploymentOutcome outcome = Install(ContosoBundle());
        ASSERT_TRUE(outcome.Succeeded()) << Utf8(outcome.errorText);
        EXPECT_EQ(OnMachine(), Names(c.registered));
        EXPECT_EQ(OfUser(CurrentUser()), Names(c.registered));

        // The record is not sorted: on the ARM64 machine English stands before German, although
        // de-DE is the first language there and also sorts first. That is the order of the
        // payloads in the bundle.
        const auto bundle = FindBundle(BundleName());
        ASSERT_TRUE(bundle);
        // A family name leaves out version, architecture and resource id, so the bundle shares it
        // with its application package.
        EXPECT_EQ(bundle->familyName, FindPackage(c.registered.front())->familyName);
        // The application package first; the bundle itself is no package of the machine.
        EXPECT_EQ(bundle->packages, c.registered);
        EXPECT_FALSE(FindPackage(BundleName()));
        EXPECT_FALSE(HasRegisteredUsers(BundleName()));
    }
}

// Either name takes the application package, the language package and the record together. A
// second removal fails, and its text repeats the name that was passed in, even when that is the
// bundle's.
TEST_F(BundleDeployment, TheBundlesNameRemovesItsPackagesAndSoDoesItsApplicationPackage) {
    const std::string user = CurrentUser();
    for (const std::u16string& removed : {BundleName(), X64()}) {
        SCOPED_TRACE(Utf8(removed));
        SetUp();
        ASSERT_TRUE(Install(ContosoBundle()).Succeeded());
        EXPECT_TRUE(RemoveForUser(removed, user).Succeeded());
        EXPECT_TRUE(OnMachine().empty());
        EXPECT_TRUE(AllBundles().empty());
        const DeploymentOutcome again = RemoveForUser(removed, user);
        EXPECT_EQ(again.errorCode, kPackageNotFound);
        EXPECT_EQ(Utf8(again.errorText),
                  "error 0x80073CF1: Windows cannot remove " + Utf8(removed) +
                      " because the current user does not have that package installed.");
    }
    // A resource package goes alone.
    ASSERT_TRUE(Install(ContosoBundle()).Succeeded());
    EXPECT_TRUE(RemoveForUser(English(), user).Succeeded());
    EXPECT_EQ(OnMachine(), std::vector<std::u16string>{X64()});
    // The record shrinks with the removal and stays as long as the application package does.
    EXPECT_EQ(FindBundle(BundleName())->packages, std::vector<std::u16string>{X64()});
}

TEST_F(BundleDeployment, ABundleOfAnotherUserStaysAndRemovalForAllUsersTakesItWhole) {
    const std::string first = CurrentUser();
    const std::string second = control::kDefaultOtherUser;
    ASSERT_TRUE(Install(ContosoBundle()).Succeeded());
    // The packages are already on the machine, so registering the bundle's name is enough to give
    // the second user the same two packages.
    ASSERT_TRUE(RegisterByFullName(BundleName(), {}, false, second).Succeeded());
    EXPECT_EQ(OfUser(second), Names({X64(), English()}));

    ASSERT_TRUE(RemoveForUser(BundleName(), first).Succeeded());
    EXPECT_TRUE(OfUser(first).empty());
    EXPECT_EQ(OfUser(second), Names({X64(), English()}));
    EXPECT_TRUE(FindBundle(BundleName()));

    // The refused call must change nothing, because the elevated call right after it has to find
    // the bundle still there.
    EXPECT_EQ(RemoveForAllUsers(BundleName(), false).errorCode, E_ACCESSDENIED);
    ASSERT_TRUE(RemoveForAllUsers(BundleName(), true).Succeeded());
    EXPECT_TRUE(OnMachine().empty());
    EXPECT_TRUE(AllBundles().empty());
    EXPECT_EQ(RemoveForAllUsers(BundleName(), true).errorCode, kPackageNotFound);
}

// A staged bundle is registered by its name; a staged resource package alone needs its main
// package registered first.
TEST_F(BundleDeployment, AStagedBundleIsRegisteredByItsName) {
    const std::string user = CurrentUser();
    ASSERT_TRUE(StagePackage(Write(ContosoBundle()), {}).Succeeded());
    // Staging chooses for the machine just as adding does: on the default x64 machine the x86,
    // arm64 and German payloads are left out.
    EXPECT_EQ(OnMachine(), Names({X64(), English()}));
    EXPECT_TRUE(OfUser(user).empty());

    const DeploymentOutcome alone = RegisterByFullName(English(), {}, false, user);
    EXPECT_EQ(alone.errorCode, static_cast<HRESULT>(0x80073CF3u));
    EXPECT_NE(Utf8(alone.errorText)
                  .find("the main package of this resource package could not "
                        "be found"),
              std::string::npos)
        << Utf8(alone.errorText);
    EXPECT_TRUE(OfUser(user).empty());

    // The application package's own name registers that package alone, so the language package
    // needs its own call, which now succeeds. The bundle's name still removes both, though it was
    // never used to register them.
    ASSERT_TRUE(RegisterByFullName(X64(), {}, false, user).Succeeded());
    EXPECT_EQ(OfUser(user), std::vector<std::u16string>{X64()});
    EXPECT_TRUE(RegisterByFullName(English(), {}, false, user).Succeeded());
    ASSERT_TRUE(RemoveForUser(BundleName(), user).Succeeded());
    EXPECT_TRUE(OnMachine().empty());

    // The removal above emptied the machine, so the bundle has to be staged again before its name
    // can be registered.
    ASSERT_TRUE(StagePackage(Write(ContosoBundle()), {}).Succeeded());
    ASSERT_TRUE(RegisterByFullName(BundleName(), {}, false, user).Succeeded());
    EXPECT_EQ(OfUser(user), Names({X64(), English()}));
}

TEST_F(BundleDeployment, ANewerBundleReplacesTheOlderOnesPackagesAndRecord) {
    ASSERT_TRUE(Install(ContosoBundle()).Succeeded());
    BundleSpec newer = ContosoBundle();
    newer.version = "1.3.0.0";
    newer.payloads = {Application("x64", "1.3.0.0"), Language("en-US", "1.3.0.0")};
    const DeploymentOutcome outcome = Install(newer);
    ASSERT_TRUE(outcome.Succeeded()) << Utf8(outcome.errorText);
    const std::uint64_t v13 = 0x0001000300000000ull;
    EXPECT_EQ(OnMachine(),
              Names({FullName(PROCESSOR_ARCHITECTURE_AMD64, u"", v13),
                     FullName(PROCESSOR_ARCHITECTURE_NEUTRAL, u"split.language-en-US", v13)}));
    const auto bundles = AllBundles();
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_NE(bundles.front().fullName, BundleName());

    // The older bundle again is a downgrade of its application package.
    const DeploymentOutcome older = Install(ContosoBundle());
    EXPECT_EQ(older.errorCode, kPackageDowngrade);
}

TEST_F(BundleDeployment, RefusedBundlesLeaveNothingBehind) {
    // Checks for an empty machine after every refusal, which lets the cases run one after another
    // without a reset. A package left by one case would fail the later ones too.
    const auto refusal = [&](const BundleSpec& bundle) {
        DeploymentOutcome outcome = Install(bundle);
        EXPECT_TRUE(OnMachine().empty());
        EXPECT_TRUE(AllBundles().empty());
        return outcome;
    };
    BundleSpec arm = ContosoBundle();
    // The machine is x64, so no application package fits; the language package alone does not make
    // the bundle installable.
    arm.payloads = {Application("arm64"), Language("en-US")};
    const DeploymentOutcome noApplication = refusal(arm);
    EXPECT_EQ(noApplication.errorCode, kPackageNotFound);
    EXPECT_NE(Utf8(noApplication.errorText)
                  .find("because it does not have an appropriate application package for x64 "
                        "architecture."),
              std::string::npos)
        << Utf8(noApplication.errorText);

    // A payload's bad block is found as it is staged: after the bundle was read.
    BundleSpec badBlock = ContosoBundle();
    badBlock.payloads[0].package.buildMark = "a file beside the manifest";
    // Flipping one bit always changes the stored hash, so the first block cannot match whatever
    // the file holds.
    badBlock.payloads[0].editBlockMap = [](kelvo::testing::BlockMapSpec& map) {
        map.files.front().blocks[0].hash[0] ^= 1;
    };
    const DeploymentOutcome corrupt = refusal(badBlock);
    EXPECT_EQ(corrupt.errorCode, kInstallFailed);
    EXPECT_EQ(corrupt.extendedErrorCode, static_cast<HRESULT>(0x80080207u));

    // The application package's framework must be given or be on the machine.
    BundleSpec dependent = ContosoBundle();
    dependent.payloads[0].package.dependencies = {{"Contoso.Runtime", kPublisher, "1.0.0.0"}};
    const DeploymentOutcome missing = refusal(dependent);
    EXPECT_EQ(missing.errorCode, kResolveDependencyFailed);
    // rfind with position 0 can match only at the start, so this is a prefix test. The text names
    // the application package, not the bundle.
    EXPECT_EQ(Utf8(missing.errorText).rfind("Windows cannot install package " + Utf8(X64()), 0), 0u)
        << Utf8(missing.errorText);

    // The chosen application package's device families: the text names that package.
    BundleSpec xbox = ContosoBundle();
    xbox.payloads[0].package.deviceFamilies = {{"Windows.Xbox", "10.0.14393.0", "10.0.22621.0"}};
    const DeploymentOutcome notForThisDevice = refusal(xbox);
    EXPECT_EQ(notForThisDevice.errorCode, static_cast<HRESULT>(0x80073CFDu));
    EXPECT_EQ(Utf8(notForThisDevice.errorText),
              "Windows cannot install package " + Utf8(X64()) +
                  " because this package is not compatible with the device. The package can "
                  "only be installed on the following device families: Windows.Xbox");

    BundleSpec unsignedBundle = ContosoBundle();
    unsignedBundle.sign = false;
    EXPECT_EQ(refusal(unsignedBundle).extendedErrorCode, static_cast<HRESULT>(0x800B0100u));
}

}  // namespace
}  // namespace standin::repository
