// The repository's rules for staging, provisioning, deprovisioning, removing and registering:
// what each changes and how each fails, with the platform's codes and texts.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "package_file/package_file.h"
#include "package_file/trust_list.h"
#include "repository/deployment_requests.h"
#include "repository/repository.h"
#include "runtime/trace.h"
#include "standin/control.h"
#include "support/package_builder.h"
#include "support/package_signer.h"
#include "support/test_certificates.h"

namespace standin::repository {
namespace {

using kelvo::testing::BlockMapSpec;
using kelvo::testing::LayoutOf;
using kelvo::testing::PackageLayout;
using kelvo::testing::PackageSpec;
using kelvo::testing::ScratchDirectory;
using kelvo::testing::WriteFile;
using kelvo::testing::WritePackage;
using kelvo::testing::WritePackageLayout;

// Runs staging, provisioning, deprovisioning, removal and registration against the repository and
// checks the outcome's codes and text, then reads the repository back to see what changed or
// stayed. A PackageSpec is built into a file in the scratch directory and handed over as a
// PackageLocation. Staging puts a package on the machine for no user, registration gives it to one
// user and provisioning to present and later ones, so a test stages before it expects either to
// succeed. The functions share one state, which FreshPlatform resets before each test and between
// the cases of a loop that needs it.
constexpr char16_t kAppFullName[] = u"Contoso.App_1.0.0.0_neutral__tbz3402trp7yy";
constexpr char16_t kAppFamily[] = u"Contoso.App_tbz3402trp7yy";
constexpr char16_t kRuntimeFullName[] = u"Contoso.Runtime_1.0.0.0_neutral__tbz3402trp7yy";
constexpr char16_t kRuntimeFamily[] = u"Contoso.Runtime_tbz3402trp7yy";
// A user who joins in the middle of a test through AddUser, to show what provisioning does for
// somebody who was not there when it was requested.
constexpr char kLaterUser[] = "S-1-5-21-3623811015-3361044348-30300820-1003";
constexpr bool kElevated = true;
constexpr bool kStandardUser = false;

// errorCode is the result of the whole deployment and extendedErrorCode its cause: a missing
// directory gives kInstallFailed with kPathNotFound, while a refusal for lack of privileges leaves
// the extended code at S_OK. The checks do not stop at the first mismatch, so one run shows all
// three values.
void ExpectOutcome(const DeploymentOutcome& outcome, HRESULT errorCode, HRESULT extendedErrorCode,
                   const std::string& errorText) {
    EXPECT_EQ(outcome.errorCode, errorCode);
    EXPECT_EQ(outcome.extendedErrorCode, extendedErrorCode);
    EXPECT_EQ(Utf8(outcome.errorText), errorText);
}

void ExpectSuccess(const DeploymentOutcome& outcome) {
    ExpectOutcome(outcome, S_OK, S_OK, "");
}

// A fresh platform that trusts the test root, which issued the builder's certificates.
void FreshPlatform() {
    control::Reset();
    control::TrustCertificate(
        kelvo::testing::CertificateDer(*kelvo::testing::TestRootCertificate()));
}

class DeploymentRequests : public ::testing::Test {
protected:
    void SetUp() override { FreshPlatform(); }
    void TearDown() override { control::Reset(); }

    static PackageSpec App() {
        PackageSpec description;
        description.name = "Contoso.App";
        return description;
    }
    static PackageSpec Runtime() {
        PackageSpec description;
        description.name = "Contoso.Runtime";
        description.isFramework = true;
        return description;
    }
    // The publisher given here must be the one Runtime() gets by default, or the dependency is
    // never met. The minimum version equals the framework's own, so the tests meet it exactly at
    // its limit.
    static PackageSpec AppOnRuntime() {
        PackageSpec description = App();
        description.dependencies.push_back({"Contoso.Runtime", "CN=Dave", "1.0.0.0"});
        return description;
    }

    PackageLocation Location(const PackageSpec& description) {
        const std::string path = WritePackage(description, scratch_.path());
        return {u"file://" + Utf16(path), path};
    }
    // Writes the dependencies and the package to files and stages them in one request. The outcome
    // is returned unchecked, because some callers expect a failure.
    DeploymentOutcome Stage(const PackageSpec& description,
                            std::vector<PackageSpec> dependencies = {}) {
        std::vector<PackageLocation> locations;
        for (const auto& dependency : dependencies) locations.push_back(Location(dependency));
        return StagePackage(Location(description), locations);
    }

    static std::string Caller() { return CurrentUser(); }

    ScratchDirectory scratch_;
};

TEST_F(DeploymentRequests, StagingPutsThePackageAndItsDependenciesOnTheMachineForNobody) {
    ExpectSuccess(Stage(AppOnRuntime(), {Runtime()}));

    EXPECT_TRUE(FindPackage(kAppFullName).has_value());
    EXPECT_TRUE(FindPackage(kRuntimeFullName).has_value());
    EXPECT_TRUE(RegisteredUsers(kAppFullName).empty());
    EXPECT_TRUE(RegisteredUsers(kRuntimeFullName).empty());
    SCOPED_TRACE("the same files again");
    // Staging identical content again succeeds and is no conflict. Different content under the
    // same full name is refused, as the test with the rebuilt package shows.
    ExpectSuccess(Stage(AppOnRuntime(), {Runtime()}));
}

// A deployment takes only signed packages: one without a signature is refused after its
// footprint is checked and before its manifest is, and nothing changes.
TEST_F(DeploymentRequests, AnUnsignedPackageIsRefusedAfterItsFootprintAndBeforeItsManifest) {
    const std::string unsignedText =
        "error 0x800B0100: The app package must be digitally signed for signature validation.";
    PackageSpec unsignedApp = App();
    unsignedApp.sign = false;
    // Copied from unsignedApp, so it has two faults, and the code that comes back tells which
    // check ran first.
    PackageSpec badIdentity = unsignedApp;
    badIdentity.version = "1.0";  // a manifest the platform refuses
    PackageLayout noBlockMap = LayoutOf(unsignedApp);
    noBlockMap.editEntries = [](std::vector<kelvo::testing::ArchiveEntry>& entries) {
        std::erase_if(entries, [](const auto& entry) { return entry.name == "AppxBlockMap.xml"; });
    };
    // The codes trace the order of the checks. With version "1.0" and no signature the result is
    // still 0x800B0100, so the manifest had not been judged yet; with no block map and no
    // signature it is 0x80080203, so the footprint was judged before the signature.
    const struct {
        const char* what;
        std::string path;
        HRESULT extendedErrorCode;
        std::string textStart;
    } cases[] = {
        {"unsigned", WritePackage(unsignedApp, scratch_.path()), static_cast<HRESULT>(0x800B0100u),
         unsignedText},
        {"unsigned, with a manifest the platform refuses",
         WritePackage(badIdentity, scratch_.path()), static_cast<HRESULT>(0x800B0100u),
         unsignedText},
        {"unsigned, without a block map",
         WritePackageLayout(scratch_.File("no-block-map.msix"), noBlockMap),
         static_cast<HRESULT>(0x80080203u), "error 0x80080203: "},
    };
    for (const auto& c : cases) {
        // Staging and adding must refuse alike; adding differs in that it would also register the
        // package for the caller.
        for (const bool staged : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (staged ? ", staged" : ", added"));
            const PackageLocation location{u"file://" + Utf16(c.path), c.path};
            const DeploymentOutcome outcome =
                staged ? StagePackage(location, {}) : AddPackage(location, {}, false, Caller());
            EXPECT_EQ(outcome.errorCode, static_cast<HRESULT>(0x80073CF0u));
            EXPECT_EQ(outcome.extendedErrorCode, c.extendedErrorCode);
            EXPECT_EQ(Utf8(outcome.errorText).rfind(c.textStart, 0), 0u) << Utf8(outcome.errorText);
            EXPECT_FALSE(FindPackage(kAppFullName).has_value());
        }
    }
}

TEST_F(DeploymentRequests, StagingFailsAsTheMissingFileOrDependencyOrRebuildSays) {
    // The directory itself does not exist, so the cause is a path that is not found rather than a
    // file. The text quotes the path from the location, not its URI.
    const std::string missingDirectory = scratch_.File("gone/app.msix");
    ExpectOutcome(StagePackage({u"file:///gone/app.msix", missingDirectory}, {}), kInstallFailed,
                  kPathNotFound,
                  "error 0x80070003: Opening file from location: " + missingDirectory +
                      " failed with error: The system cannot find the path specified.");

    // The framework is neither passed along nor on the machine, so the dependency cannot be
    // resolved and the app must not be left staged.
    const DeploymentOutcome unmet = Stage(AppOnRuntime());
    EXPECT_EQ(unmet.errorCode, kResolveDependencyFailed);
    EXPECT_FALSE(FindPackage(kAppFullName).has_value());

    ExpectSuccess(Stage(App()));
    PackageSpec rebuilt = App();
    // Changes the content but not the identity: the same full name arrives with other bytes, which
    // is refused instead of replacing the staged package.
    rebuilt.buildMark = "rebuilt";
    EXPECT_EQ(Stage(rebuilt).errorCode, kPackageAlreadyExists);
}

// Rewrites the uncompressed size that the local header and the central directory give the
// archive's first entry, by `more` bytes.
void ClaimMoreBytes(const std::string& path, std::uint32_t more) {
    std::string bytes;
    {
        // The inner scope closes the stream before WriteFile writes to the same path.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto grow = [&](std::size_t at) {
        std::uint32_t size = 0;
        std::memcpy(&size, &bytes[at], 4);  // little-endian host, as the ZIP format
        size += more;
        std::memcpy(&bytes[at], &size, 4);
    };
    // The first local header starts at byte 0 of the archive and holds the uncompressed size at
    // offset 22.
    grow(22);
    // A central directory record holds the same size at offset 24. The first match of its
    // signature has to be the first entry's record, so those four bytes must not occur earlier in
    // the file data.
    grow(bytes.find("PK\x01\x02") + 24);
    WriteFile(path, bytes);
}

// Each block of a file is checked against the block map as staging reads it, after the
// dependencies resolve and before anything changes; the file itself opens, as on the platform,
// where the payload is checked only when it is read.
TEST_F(DeploymentRequests, ABadBlockRefusesStagingAndAddingBeforeAnythingChanges) {
    // Block maps cut a file into blocks of 65536 bytes, so 150000 bytes make two full blocks and a
    // third of 18928. The cases rely on there being three. The bytes written below repeat every
    // 251, so the content is not uniform and still compresses.
    std::string large(150000, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) % 251);
    const auto layout = [&] {  // Assets/large.bin first: its data starts at `data`
        PackageLayout layout = LayoutOf(AppOnRuntime());
        layout.payload.insert(layout.payload.begin(), {"Assets/large.bin", large});
        // Leaves the layout unsigned but ready for SignPackage. The signature has to be made last,
        // because the cases edit the written file and a signature made earlier would no longer
        // match it.
        layout.forSigning = true;
        return layout;
    };
    // The fixed part of a ZIP local header is 30 bytes and the name that follows is 16, so the
    // first compressed byte is at 46. This holds while the entry comes first and its header has no
    // extra field.
    const std::size_t data = 30 + std::string("Assets/large.bin").size();
    // Blocks count from 0 in the block map and from 1 in the texts, so blocks[2] is reported as
    // Block 3. In the last case the block map and both ZIP headers all claim 150100 bytes, so they
    // agree and the file still opens. The third block should then hold 150100 - 131072 = 19028
    // bytes but yields 18928, which shows only when it is read.
    const struct {
        const char* what;
        std::function<void(BlockMapSpec&)> editBlockMap;
        std::function<void(const std::string& path)> patch;
        HRESULT extendedErrorCode;
        std::string errorText;
    } cases[] = {
        {"a block whose hash is wrong",
         [](BlockMapSpec& map) { map.files.front().blocks[2].hash[0] ^= 1; }, nullptr,
         static_cast<HRESULT>(0x80080207u),
         "error 0x80080207: The computed hash value of the block does not match the one stored "
         "in the block map. Block 3 of Assets/large.bin does not match its hash."},
        {"a corrupt deflate stream", nullptr,
         [&](const std::string& path) {
             std::string bytes;
             {
                 std::ifstream in(path, std::ios::binary);
                 bytes.assign(std::istreambuf_iterator<char>(in), {});
             }
             // In the first byte of a deflate stream bit 0 marks the final block and bits 1 and 2
             // give the type. Setting both type bits turns low bits 101 into 111 and keeps the
             // final flag.
             bytes[data] = static_cast<char>(bytes[data] | 0x06);  // block type 3 is reserved
             WriteFile(path, bytes);
         },
         static_cast<HRESULT>(0x80080206u),
         "error 0x80080206: The Appx package's content cannot be read because it is corrupt. "
         "Block 1 of Assets/large.bin cannot be read."},
        {"a block shorter than the file's size says",
         [](BlockMapSpec& map) { map.files.front().size += 100; },
         [](const std::string& path) { ClaimMoreBytes(path, 100); },
         static_cast<HRESULT>(0x8007000Du),
         "error 0x8007000D: The data is invalid. Block 3 of Assets/large.bin is shorter than the "
         "file's size says."},
    };
    for (const auto& c : cases) {
        for (const bool staged : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (staged ? ", staged" : ", added"));
            // Built anew in each round, since the file of the round before was patched and signed
            // and must not carry over.
            PackageLayout app = layout();
            app.editBlockMap = c.editBlockMap;
            const std::string path = WritePackageLayout(scratch_.File("bad-block.msix"), app);
            if (c.patch) c.patch(path);
            // Signed as it is: what is broken is in the blocks, which only staging reads.
            kelvo::testing::SignPackage(
                path, kelvo::testing::MakeSigningCertificate(AppOnRuntime().publisher));
            // Proves that signature, footprint and manifest are in order, so the refusal below can
            // come only from reading the blocks.
            ASSERT_TRUE(package_file::Read(
                            path, package_file::LoadTrustList({kelvo::testing::CertificateDer(
                                      *kelvo::testing::TestRootCertificate())}))
                            .ok());

            const PackageLocation location{u"file://" + Utf16(path), path};
            const std::vector<PackageLocation> dependencies{Location(Runtime())};
            const DeploymentOutcome outcome =
                staged ? StagePackage(location, dependencies)
                       : AddPackage(location, dependencies, false, Caller());

            ExpectOutcome(outcome, kInstallFailed, c.extendedErrorCode, c.errorText);
            EXPECT_FALSE(FindPackage(kAppFullName).has_value());
            // The framework was given and intact, so its absence shows that the app's blocks were
            // checked before any package of the request was put on the machine.
            EXPECT_FALSE(FindPackage(kRuntimeFullName).has_value());
        }
    }
}

// A framework counts only when it is neutral or of the architecture its dependent runs as; a
// neutral package runs as the machine's (x64). One of another architecture is only listed.
TEST_F(DeploymentRequests, AFrameworkCountsOnlyInTheArchitectureItsDependentRunsAs) {
    struct Case {
        const char* app;
        const char* framework;
        bool met;
    };
    const Case cases[] = {
        {"x64", "x64", true},     {"x64", "neutral", true},  {"x64", "x86", false},
        {"x86", "x86", true},     {"x86", "neutral", true},  {"x86", "x64", false},
        {"neutral", "x64", true}, {"neutral", "x86", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.app) + " app, " + c.framework + " framework");
        FreshPlatform();
        PackageSpec app = AppOnRuntime();
        app.architecture = c.app;
        PackageSpec framework = Runtime();
        framework.architecture = c.framework;
        // The framework is staged by itself first and not passed along with the app. That way one
        // of the wrong architecture is already installed and appears in the list at the end of the
        // error text.
        ASSERT_TRUE(Stage(framework).Succeeded());
        const DeploymentOutcome staged = Stage(app);
        EXPECT_EQ(staged.Succeeded(), c.met);
        if (c.met) continue;
        const std::string runsAs = std::string(c.app) == "x86" ? "x86" : "x64";
        ExpectOutcome(staged, kResolveDependencyFailed, kResolveDependencyFailed,
                      "Windows cannot install package Contoso.App_1.0.0.0_" + std::string(c.app) +
                          "__tbz3402trp7yy because this package depends on a framework that "
                          "could not be found. Provide the framework \"Contoso.Runtime\" "
                          "published by \"CN=Dave\", with neutral or " +
                          runsAs +
                          " processor architecture and minimum version 1.0.0.0, along with "
                          "this package to install. The frameworks with name "
                          "\"Contoso.Runtime\" currently installed are: "
                          "{Contoso.Runtime_1.0.0.0_" +
                          c.framework + "__tbz3402trp7yy}");
    }
}

TEST_F(DeploymentRequests, ProvisioningReachesEveryUserWithTheDependencies) {
    ASSERT_TRUE(Stage(AppOnRuntime(), {Runtime()}).Succeeded());

    ExpectSuccess(ProvisionFamily(kAppFamily, kElevated));
    EXPECT_TRUE(IsProvisioned(kAppFamily));
    EXPECT_EQ(RegisteredUsers(kAppFullName), Users());
    EXPECT_EQ(RegisteredUsers(kRuntimeFullName), Users());
    // Adding a user registers the provisioned app for them at once, together with the framework it
    // depends on, without another request.
    AddUser(kLaterUser);
    EXPECT_EQ(RegisteredUsers(kAppFullName), Users());
    EXPECT_EQ(RegisteredUsers(kRuntimeFullName), Users());
    SCOPED_TRACE("a clean provisioning again");
    ExpectSuccess(ProvisionFamily(kAppFamily, kElevated));
}

TEST_F(DeploymentRequests, ProvisioningNeedsElevationAndAStagedPackage) {
    ASSERT_TRUE(Stage(App()).Succeeded());
    // The package is staged, so the missing elevation is the one reason left for the refusal, and
    // it must leave neither the provisioning nor a registration behind.
    ExpectOutcome(ProvisionFamily(kAppFamily, kStandardUser), E_ACCESSDENIED, S_OK,
                  "error 0x80070005: Provisioning the package family Contoso.App_tbz3402trp7yy "
                  "for all users requires administrator privileges.");
    EXPECT_FALSE(IsProvisioned(kAppFamily));
    EXPECT_TRUE(RegisteredUsers(kAppFullName).empty());

    // Elevated this time, so the failure comes from the family having no staged package.
    ExpectOutcome(ProvisionFamily(kRuntimeFamily, kElevated), kOpenPackageFailed, kPathNotFound,
                  "error 0x80070003: Windows cannot provision the package family "
                  "Contoso.Runtime_tbz3402trp7yy because no package of that family is staged on "
                  "this computer.");
    EXPECT_FALSE(IsProvisioned(kRuntimeFamily));
}

TEST_F(DeploymentRequests, DeprovisioningStopsLaterUsersAndKeepsTheOthers) {
    ASSERT_TRUE(Stage(App()).Succeeded());
    ASSERT_TRUE(ProvisionFamily(kAppFamily, kElevated).Succeeded());
    // Taken after provisioning, so it holds the users present by then. Deprovisioning must leave
    // exactly these registrations, and the user added later must not join them.
    const std::vector<std::string> before = RegisteredUsers(kAppFullName);

    EXPECT_EQ(DeprovisionFamily(kAppFamily, kStandardUser).errorCode, E_ACCESSDENIED);
    EXPECT_TRUE(IsProvisioned(kAppFamily));

    ExpectSuccess(DeprovisionFamily(kAppFamily, kElevated));
    EXPECT_FALSE(IsProvisioned(kAppFamily));
    AddUser(kLaterUser);
    EXPECT_EQ(RegisteredUsers(kAppFullName), before);
    SCOPED_TRACE("on the machine, not provisioned");
    // A family that is not provisioned can be deprovisioned without error as long as one of its
    // packages is on the machine. With no package there, the same call fails, as the next test
    // shows.
    ExpectSuccess(DeprovisionFamily(kAppFamily, kElevated));
}

TEST_F(DeploymentRequests, DeprovisioningAFamilyWithoutPackagesFails) {
    ExpectOutcome(DeprovisionFamily(kAppFamily, kElevated), kOpenPackageFailed, kPathNotFound,
                  "error 0x80070003: Windows cannot deprovision the package family "
                  "Contoso.App_tbz3402trp7yy because no package of that family is on this "
                  "computer.");
    EXPECT_EQ(DeprovisionFamily(u"", kElevated).errorCode, kOpenPackageFailed);
}

TEST_F(DeploymentRequests, RemovalForOneUserClosesTheAppsAndKeepsOtherUsers) {
    ASSERT_TRUE(Stage(App()).Succeeded());
    ASSERT_TRUE(ProvisionFamily(kAppFamily, kElevated).Succeeded());
    SetAppsRunning(kAppFullName, true);

    // Removal closes running apps by itself, whereas registration is blocked by them unless it is
    // forced.
    ExpectSuccess(RemoveForUser(kAppFullName, Caller()));
    EXPECT_FALSE(AppsRunning(kAppFullName));
    // A fresh platform has two users, the caller and this one, and provisioning had registered the
    // package for both.
    EXPECT_EQ(RegisteredUsers(kAppFullName), std::vector<std::string>{control::kDefaultOtherUser});

    // Still provisioned: the package stays for the users who come later.
    ExpectSuccess(RemoveForUser(kAppFullName, control::kDefaultOtherUser));
    EXPECT_TRUE(FindPackage(kAppFullName).has_value());
    AddUser(kLaterUser);
    EXPECT_EQ(RegisteredUsers(kAppFullName), std::vector<std::string>{kLaterUser});
}

TEST_F(DeploymentRequests, RemovalOfTheLastUserOfAnUnprovisionedPackageEmptiesTheMachine) {
    ASSERT_TRUE(Stage(App()).Succeeded());
    // Registered for one user and not provisioned, so nothing keeps the package once that user
    // gives it up. In the test above, provisioning kept it on the machine with no user left.
    ASSERT_TRUE(RegisterByFullName(kAppFullName, {}, false, Caller()).Succeeded());

    ExpectSuccess(RemoveForUser(kAppFullName, Caller()));
    EXPECT_FALSE(FindPackage(kAppFullName).has_value());
}

TEST_F(DeploymentRequests, RemovalForAUserWithoutThePackageFails) {
    ASSERT_TRUE(Stage(App()).Succeeded());  // staged, but nobody has it

    ExpectOutcome(RemoveForUser(kAppFullName, Caller()), kPackageNotFound, kPackageNotFound,
                  "error 0x80073CF1: Windows cannot remove "
                  "Contoso.App_1.0.0.0_neutral__tbz3402trp7yy because the current user does not "
                  "have that package installed.");
    // The failed removal must not clear away the staged package, even though nobody has it.
    EXPECT_TRUE(FindPackage(kAppFullName).has_value());
}

TEST_F(DeploymentRequests, RemovalForAllUsersTakesThePackageOffTheMachine) {
    ASSERT_TRUE(Stage(App()).Succeeded());
    ASSERT_TRUE(ProvisionFamily(kAppFamily, kElevated).Succeeded());
    SetAppsRunning(kAppFullName, true);

    ExpectOutcome(RemoveForAllUsers(kAppFullName, kStandardUser), E_ACCESSDENIED, S_OK,
                  "error 0x80070005: Removing package "
                  "Contoso.App_1.0.0.0_neutral__tbz3402trp7yy for all users requires "
                  "administrator privileges.");
    // The refusal leaves every registration in place.
    EXPECT_EQ(RegisteredUsers(kAppFullName), Users());

    // Unlike removal user by user, this takes the package off the machine even though its family
    // was provisioned.
    ExpectSuccess(RemoveForAllUsers(kAppFullName, kElevated));
    EXPECT_FALSE(FindPackage(kAppFullName).has_value());
    EXPECT_TRUE(RegisteredUsers(kAppFullName).empty());
    EXPECT_FALSE(AppsRunning(kAppFullName));
    // The code is the same as for a user without the package, but the text says the package is not
    // on this computer instead of naming the current user.
    ExpectOutcome(RemoveForAllUsers(kAppFullName, kElevated), kPackageNotFound, kPackageNotFound,
                  "error 0x80073CF1: Windows cannot remove "
                  "Contoso.App_1.0.0.0_neutral__tbz3402trp7yy because that package is not on "
                  "this computer.");
}

TEST_F(DeploymentRequests, RegistrationNeedsThePackageAndItsDependenciesOnTheMachine) {
    ExpectOutcome(RegisterByFullName(kAppFullName, {}, false, Caller()), kPackageNotFound,
                  kPackageNotFound,
                  "error 0x80073CF1: Windows cannot register package "
                  "Contoso.App_1.0.0.0_neutral__tbz3402trp7yy because it is not staged on this "
                  "computer.");

    ASSERT_TRUE(Stage(App()).Succeeded());
    // This app declares no dependency, yet the full names passed with the request are checked as
    // well. One that is not on the machine fails the whole registration, and the app stays
    // unregistered.
    ExpectOutcome(RegisterByFullName(kAppFullName, {kRuntimeFullName}, false, Caller()),
                  kPackageNotFound, kPackageNotFound,
                  "error 0x80073CF1: Windows cannot register package "
                  "Contoso.App_1.0.0.0_neutral__tbz3402trp7yy because its dependency package "
                  "Contoso.Runtime_1.0.0.0_neutral__tbz3402trp7yy is not on this computer.");
    EXPECT_TRUE(RegisteredUsers(kAppFullName).empty());
}

TEST_F(DeploymentRequests, RegistrationBringsTheDeclaredDependencyFoundOnTheMachine) {
    ASSERT_TRUE(Stage(AppOnRuntime(), {Runtime()}).Succeeded());

    // No dependency is named in the request: the framework is found through the app's manifest
    // among the staged packages. Both are registered for the caller alone.
    ExpectSuccess(RegisterByFullName(kAppFullName, {}, false, Caller()));
    EXPECT_EQ(RegisteredUsers(kAppFullName), std::vector<std::string>{Caller()});
    EXPECT_EQ(RegisteredUsers(kRuntimeFullName), std::vector<std::string>{Caller()});
}

TEST_F(DeploymentRequests, RunningAppsOfThePackageBlockItsRegistrationUnlessForced) {
    ASSERT_TRUE(Stage(App()).Succeeded());
    // Gives the package to the other user first, so the running apps belong to a package the
    // caller does not have yet; they block the caller's registration all the same.
    Register(kAppFullName, control::kDefaultOtherUser);
    SetAppsRunning(kAppFullName, true);

    ExpectOutcome(RegisterByFullName(kAppFullName, {}, false, Caller()), kPackagesInUse,
                  kPackagesInUse,
                  "error 0x80073D02: Unable to install because the following apps need to be "
                  "closed Contoso.App_1.0.0.0_neutral__tbz3402trp7yy.");
    EXPECT_FALSE(IsRegistered(kAppFullName, Caller()));

    // The third argument forces the registration: the apps are closed first and the same request
    // then succeeds.
    ExpectSuccess(RegisterByFullName(kAppFullName, {}, true, Caller()));
    EXPECT_FALSE(AppsRunning(kAppFullName));
    EXPECT_TRUE(IsRegistered(kAppFullName, Caller()));
}

TEST_F(DeploymentRequests, RegistrationOfALowerVersionIsADowngrade) {
    PackageSpec v2 = App();
    v2.version = "2.0.0.0";
    ASSERT_TRUE(Stage(App()).Succeeded());
    // Both versions can be staged side by side. The downgrade is judged at registration, against
    // the version the user already has.
    ASSERT_TRUE(Stage(v2).Succeeded());
    ASSERT_TRUE(
        RegisterByFullName(u"Contoso.App_2.0.0.0_neutral__tbz3402trp7yy", {}, false, Caller())
            .Succeeded());

    EXPECT_EQ(RegisterByFullName(kAppFullName, {}, false, Caller()).errorCode, kPackageDowngrade);
    EXPECT_FALSE(IsRegistered(kAppFullName, Caller()));
}

}  // namespace
}  // namespace standin::repository
