// Whether a package may be deployed to the stand-in's machine: its architecture, its target
// device families at the machine's OS version, the main package of a resource or optional
// package, and the machine's settings that these rules read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repository/deployment.h"
#include "repository/deployment_requests.h"
#include "repository/repository.h"
#include "runtime/trace.h"
#include "standin/control.h"
#include "support/package_builder.h"
#include "support/test_certificates.h"

namespace standin::repository {
namespace {

using kelvo::testing::DeviceFamilySpec;
using kelvo::testing::PackageSpec;
using kelvo::testing::ScratchDirectory;
using kelvo::testing::WritePackage;

// Expected, in turn, for an unmet device family, an architecture the machine cannot run, and an
// optional package without its main package. The casts are needed because HRESULT is signed and
// these literals exceed its positive range.
constexpr HRESULT kPrerequisiteFailed = static_cast<HRESULT>(0x80073CFDu);
constexpr HRESULT kWrongArchitecture = static_cast<HRESULT>(0x80073D10u);
constexpr HRESULT kOptionalNeedsMain = static_cast<HRESULT>(0x80073D12u);

// Packs the four parts into 16 bits each with major on top, so comparing two numbers compares the
// versions part by part. Version(10, 0, 26100, 1) gives 0x000A000065F40001. Each part is widened
// before its shift, since an int could not hold the result.
constexpr std::uint64_t Version(std::uint16_t major, std::uint16_t minor, std::uint16_t build,
                                std::uint16_t revision) {
    return std::uint64_t{major} << 48 | std::uint64_t{minor} << 32 | std::uint64_t{build} << 16 |
           revision;
}

// Compares the whole text, not a part of it, so a change of wording, full name or publisher shows
// up. EXPECT rather than ASSERT lets one run report a wrong code and a wrong text together.
void ExpectOutcome(const DeploymentOutcome& outcome, HRESULT code, const std::string& text) {
    EXPECT_EQ(outcome.errorCode, code);
    EXPECT_EQ(outcome.extendedErrorCode, code);
    EXPECT_EQ(Utf8(outcome.errorText), text);
}

// A fresh platform that trusts the test root, which issued the builder's certificates.
void FreshPlatform() {
    control::Reset();
    control::TrustCertificate(
        kelvo::testing::CertificateDer(*kelvo::testing::TestRootCertificate()));
}

// The platform's state lives behind free functions, outside the fixture, so each test begins and
// ends with a reset. App, German and Optional only describe packages; Install and Stage write the
// files and pass them to the repository.
class Applicability : public ::testing::Test {
protected:
    void SetUp() override { FreshPlatform(); }
    // Settings made with SetMachine would otherwise outlive the test; Reset brings the defaults
    // back, as the last test checks.
    void TearDown() override { control::Reset(); }

    // Without an architecture the builder's default holds, which the expected full names show as
    // neutral, with version 1.0.0.0.
    static PackageSpec App(const char* architecture = nullptr) {
        PackageSpec description;
        description.name = "Contoso.App";
        if (architecture != nullptr) description.architecture = architecture;
        return description;
    }
    // Shares App's name and publisher and so its package family. The resource id and the flag are
    // what make it a resource package whose main package is App.
    static PackageSpec German() {
        PackageSpec description = App();
        description.resourceId = "split.language-de";
        description.isResourcePackage = true;
        return description;
    }
    // With no publisher given, the main package is looked for under the optional package's own
    // publisher; passing one tests the explicit form.
    static PackageSpec Optional(std::optional<std::string> mainPublisher = std::nullopt) {
        PackageSpec description;
        description.name = "Contoso.App.Extras";
        description.mainPackage = kelvo::testing::MainPackageSpec{"Contoso.App", mainPublisher};
        return description;
    }
    static void SetMachine(std::uint32_t architecture, std::uint64_t osVersion,
                           std::string deviceFamily = "Windows.Desktop") {
        // Starts from the defaults, so the languages stay as they are and only the three values
        // passed in can differ.
        control::MachineSettings machine;
        machine.architecture = architecture;
        machine.osVersion = osVersion;
        machine.deviceFamily = std::move(deviceFamily);
        // ASSERT_TRUE needs a function returning void, and a failure here ends this helper rather
        // than the test that called it.
        ASSERT_TRUE(control::SetMachine(machine));
    }

    // Writes the package file on every call, so a test can change a description and deploy it
    // again. The location carries both a file URI and the plain path.
    PackageLocation Location(const PackageSpec& description) {
        const std::string path = WritePackage(description, scratch_.path());
        return {u"file://" + Utf16(path), path};
    }
    std::vector<PackageLocation> Locations(const std::vector<PackageSpec>& descriptions) {
        std::vector<PackageLocation> locations;
        for (const auto& description : descriptions) locations.push_back(Location(description));
        return locations;
    }
    // `dependencies` are packages handed over with the request. They are separate from
    // description.dependencies, which the manifest declares; a test may set either one without the
    // other.
    DeploymentOutcome Install(const PackageSpec& description,
                              const std::vector<PackageSpec>& dependencies = {}) {
        return AddPackage(Location(description), Locations(dependencies), false, CurrentUser());
    }
    // Takes no user: the package is put on the machine but registered for nobody. Several tests
    // below rest on this difference from Install.
    DeploymentOutcome Stage(const PackageSpec& description,
                            const std::vector<PackageSpec>& dependencies = {}) {
        return StagePackage(Location(description), Locations(dependencies));
    }

    // The locations point at files in this directory, so it has to outlive each deployment of the
    // test. gtest builds a new fixture object for each test, which gives each one its own
    // directory.
    ScratchDirectory scratch_;
};

// x86 runs on x64; an arm64 machine also runs x64 (from Windows 11 on), x86 and 32-bit arm
// (until Windows 11 24H2); x86 and arm machines only their own. Staging checks as an add does.
TEST_F(Applicability, APackageForAnArchitectureTheMachineCannotRunIsRefused) {
    constexpr std::uint32_t x86 = PROCESSOR_ARCHITECTURE_INTEL, x64 = PROCESSOR_ARCHITECTURE_AMD64,
                            arm = PROCESSOR_ARCHITECTURE_ARM, arm64 = PROCESSOR_ARCHITECTURE_ARM64;
    // The default version, 10.0.22631.4602. Two arm64 rows move away from it in opposite
    // directions: at build 26100 32-bit arm is no longer run, and at build 19045 x64 is not run
    // yet.
    const std::uint64_t windows11 = control::MachineSettings{}.osVersion;
    const struct {
        std::uint32_t machine;
        std::uint64_t osVersion;
        const char* package;
        // Only the middle of the message; the loop puts the opening words before it and the period
        // after it.
        const char* refusal;  // null: it runs
    } cases[] = {
        {x64, windows11, "x64", nullptr},
        {x64, windows11, "x86", nullptr},
        {x64, windows11, "neutral", nullptr},
        {x64, windows11, "arm64",
         "requires architecture ARM64, but this computer has architecture x64"},
        {x64, windows11, "arm",
         "requires architecture ARM, but this computer has architecture x64"},
        {x64, windows11, "x86a64",
         "requires architecture x86a64, but this computer has architecture x64"},
        {arm64, windows11, "arm64", nullptr},
        {arm64, windows11, "x64", nullptr},
        {arm64, windows11, "x86", nullptr},
        {arm64, windows11, "x86a64", nullptr},
        {arm64, windows11, "arm", nullptr},
        {arm64, Version(10, 0, 26100, 1), "arm",
         "requires architecture ARM, but this computer has architecture ARM64"},
        {arm64, Version(10, 0, 19045, 0), "x64",
         "requires architecture x64, but this computer has architecture ARM64"},
        {x86, windows11, "x86", nullptr},
        {x86, windows11, "x64",
         "requires architecture x64, but this computer has architecture x86"},
        {arm, windows11, "arm", nullptr},
        {arm, windows11, "x86",
         "requires architecture x86, but this computer has architecture ARM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.package) + " package on machine " + std::to_string(c.machine));
        // An accepted row leaves Contoso.App behind, which would affect the next row and its check
        // for an empty machine. The reset also restores the machine settings, so it has to come
        // before SetMachine.
        FreshPlatform();
        SetMachine(c.machine, c.osVersion);
        PackageSpec app = App(c.package);
        app.deviceFamilies = {};  // an OS version below the builder's own device family
        // The same package is staged and then installed. In an accepted row the install therefore
        // meets a package already staged; in a refused row neither call may leave anything, which
        // the check after both confirms.
        const DeploymentOutcome staged = Stage(app);
        const DeploymentOutcome installed = Install(app);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(staged.Succeeded()) << Utf8(staged.errorText);
            EXPECT_TRUE(installed.Succeeded()) << Utf8(installed.errorText);
            continue;
        }
        // This refusal gives the package's plain name, while the other refusals tested in this
        // file give its full name.
        const std::string text =
            std::string("Windows cannot install package Contoso.App because the package ") +
            c.refusal + ".";
        ExpectOutcome(staged, kWrongArchitecture, text);
        ExpectOutcome(installed, kWrongArchitecture, text);
        EXPECT_TRUE(AllPackages().empty());
    }
}

// Windows.Universal and the machine's own family apply; one that applies at the machine's OS
// version is enough. Otherwise the text names the families, or the applying family whose
// MinVersion is nearest.
TEST_F(Applicability, TargetDeviceFamiliesAreMetByTheMachinesFamilyAndOsVersion) {
    // The last part of a full name is derived from the publisher, so another default publisher in
    // the builder would change this text. The two underscores before it enclose an empty resource
    // id.
    const std::string refused =
        "Windows cannot install package Contoso.App_1.0.0.0_neutral__tbz3402trp7yy because this "
        "package is not compatible with the device. ";
    // The family names follow in the order the package lists them, not sorted: one row expects
    // Windows.Xbox before Windows.Mobile.
    const std::string onlyOn = refused +
                               "The package can only be installed on the following device "
                               "families: ";
    // The current version is spelled out in the text, so it has to change together with the
    // default osVersion of MachineSettings.
    const auto needsOs = [&](const std::string& version, const std::string& family) {
        return refused + "The package requires OS version " + version + " or higher on the " +
               family +
               " device family. The device is currently running OS version 10.0.22631.4602.";
    };
    // Lies below the machine's 10.0.22631.4602, and yet rows using it are applicable, so this
    // version is not an upper limit for deployment.
    const std::string max = "10.0.22621.0";
    // Rows in pairs fix the edges. A MinVersion of 10.0.22631.4602 equals the machine's version
    // and applies, while 10.0.22631.4603 is refused. With Windows.Universal at 26200 and
    // Windows.Desktop at 26100 both are too high, and the text names 26100, the nearer one. The
    // lower-case row shows that the case of a family name does not matter.
    const struct {
        std::vector<DeviceFamilySpec> families;
        std::string deviceFamily;
        std::string refusal;  // empty: applicable
    } cases[] = {
        {{{"Windows.Desktop", "10.0.17763.0", max}}, "Windows.Desktop", ""},
        {{{"Windows.Universal", "10.0.10240.0", max}}, "Windows.Desktop", ""},
        {{{"windows.desktop", "10.0.22631.4602", max}}, "Windows.Desktop", ""},
        {{}, "Windows.Desktop", ""},
        {{{"Windows.Desktop", "10.0.26100.0", max}},
         "Windows.Desktop",
         needsOs("10.0.26100.0", "Windows.Desktop")},
        {{{"Windows.Desktop", "10.0.22631.4603", max}},
         "Windows.Desktop",
         needsOs("10.0.22631.4603", "Windows.Desktop")},
        {{{"Windows.Xbox", "10.0.14393.0", max}}, "Windows.Desktop", onlyOn + "Windows.Xbox"},
        {{{"Linux.All", "1.0.0.0", "1.0.0.0"}}, "Windows.Desktop", onlyOn + "Linux.All"},
        {{{"Google.Android.All", "1.0.0.0", "1.0.0.0"}, {"Windows.Mobile", "10.0.10240.0", max}},
         "Windows.Desktop",
         onlyOn + "Google.Android.All, Windows.Mobile"},
        {{{"Windows.Xbox", "10.0.14393.0", max}, {"Windows.Mobile", "10.0.10240.0", max}},
         "Windows.Desktop",
         onlyOn + "Windows.Xbox, Windows.Mobile"},
        {{{"Windows.Xbox", "10.0.14393.0", max}, {"Windows.Desktop", "10.0.26100.0", max}},
         "Windows.Desktop",
         needsOs("10.0.26100.0", "Windows.Desktop")},
        {{{"Windows.Universal", "10.0.26200.0", max}, {"Windows.Desktop", "10.0.26100.0", max}},
         "Windows.Desktop",
         needsOs("10.0.26100.0", "Windows.Desktop")},
        {{{"Windows.Universal", "10.0.22000.0", max}, {"Windows.Desktop", "10.0.26100.0", max}},
         "Windows.Desktop",
         ""},
        {{{"Windows.Desktop", "10.0.17763.0", max}}, "Windows.Xbox", onlyOn + "Windows.Desktop"},
        {{{"Windows.Xbox", "10.0.14393.0", max}}, "Windows.Xbox", ""},
        {{{"Windows.Universal", "10.0.10240.0", max}}, "Windows.Xbox", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceFamily +
                     " machine: " + (c.refusal.empty() ? "applicable" : c.refusal));
        FreshPlatform();
        // An x64 machine runs the neutral App, so the architecture rule cannot decide any row; the
        // OS version stays at the one needsOs writes out.
        SetMachine(PROCESSOR_ARCHITECTURE_AMD64, control::MachineSettings{}.osVersion,
                   c.deviceFamily);
        PackageSpec app = App();
        app.deviceFamilies = c.families;
        const DeploymentOutcome staged = Stage(app);
        const DeploymentOutcome installed = Install(app);
        if (c.refusal.empty()) {
            EXPECT_TRUE(staged.Succeeded()) << Utf8(staged.errorText);
            EXPECT_TRUE(installed.Succeeded()) << Utf8(installed.errorText);
            continue;
        }
        ExpectOutcome(staged, kPrerequisiteFailed, c.refusal);
        ExpectOutcome(installed, kPrerequisiteFailed, c.refusal);
        EXPECT_TRUE(AllPackages().empty());
    }
}

// The refused package appears with its resource id in the full name, but the main package only by
// name and publisher, since no particular version or architecture of it is required.
const char kGermanMissingMain[] =
    "Windows cannot install package Contoso.App_1.0.0.0_neutral_split.language-de_tbz3402trp7yy "
    "because the main package of this resource package could not be found. Provide the main "
    "package \"Contoso.App\" published by \"CN=Dave\" along with this package to install, or "
    "install it first.";

// For an add the main package is the user's or comes with the request; for staging it may be
// anywhere on the machine. Another resource package of the family is no main package.
TEST_F(Applicability, AResourcePackageNeedsItsMainPackage) {
    ExpectOutcome(Install(German()), kResolveDependencyFailed, kGermanMissingMain);
    ExpectOutcome(Stage(German()), kResolveDependencyFailed, kGermanMissingMain);

    // A copy that differs only in its resource id, so it is another package of the same family and
    // can be installed without touching the German one.
    PackageSpec french = German();
    french.resourceId = "split.language-fr";
    ASSERT_TRUE(Install(french, {App()}).Succeeded()) << "the main package given with it";
    // An empty resource id in the full name selects the main package alone. Removing it for the
    // user makes the following install fail again, although the French package was installed
    // before.
    ASSERT_TRUE(
        RemoveForUser(u"Contoso.App_1.0.0.0_neutral__tbz3402trp7yy", CurrentUser()).Succeeded());
    ExpectOutcome(Install(German()), kResolveDependencyFailed, kGermanMissingMain);

    // From here the machine's state is the same for both calls: Install finds no main package
    // among the user's own, while Stage accepts the one that is merely staged.
    ASSERT_TRUE(Stage(App()).Succeeded());
    ExpectOutcome(Install(German()), kResolveDependencyFailed, kGermanMissingMain);
    EXPECT_TRUE(Stage(German()).Succeeded()) << "staged beside a staged main package";
}

// A resource package sits beside its main package: it neither replaces it nor is it measured
// against the main package's version.
TEST_F(Applicability, AResourcePackageIsRegisteredBesideItsMainPackage) {
    PackageSpec main = App("x64");
    // Higher than the German package's 1.0.0.0. If the two were measured against each other, the
    // install below would count as a downgrade. The architectures differ as well, x64 against
    // neutral, and that is no obstacle either.
    main.version = "2.0.0.0";
    ASSERT_TRUE(Install(main).Succeeded());

    const DeploymentOutcome installed = Install(German());

    EXPECT_TRUE(installed.Succeeded()) << Utf8(installed.errorText);
    const std::string user = CurrentUser();
    // Both names are checked because a resource package that replaced its main package would still
    // report success and be registered itself.
    EXPECT_TRUE(IsRegistered(u"Contoso.App_2.0.0.0_x64__tbz3402trp7yy", user));
    EXPECT_TRUE(IsRegistered(u"Contoso.App_1.0.0.0_neutral_split.language-de_tbz3402trp7yy", user));
}

// The main package is MainPackageDependency's Name with its Publisher, else the optional
// package's own publisher.
TEST_F(Applicability, AnOptionalPackageNeedsItsMainPackage) {
    // Only the publisher of the main package varies between the expected texts; staging gives the
    // same wording as an add.
    const auto missing = [](const std::string& publisher) {
        return "Windows cannot install package Contoso.App.Extras_1.0.0.0_neutral__tbz3402trp7yy "
               "because this optional package requires its main package \"Contoso.App\" "
               "published by \"" +
               publisher +
               "\", which is not installed. Install the main package first and try "
               "again.";
    };
    ExpectOutcome(Install(Optional()), kOptionalNeedsMain, missing("CN=Dave"));
    ExpectOutcome(Stage(Optional()), kOptionalNeedsMain, missing("CN=Dave"));

    ASSERT_TRUE(Install(App()).Succeeded());
    EXPECT_TRUE(Install(Optional()).Succeeded());
    // Contoso.App is installed by now, but under the other publisher. A matching name alone is not
    // enough.
    ExpectOutcome(Install(Optional("CN=Fabrikam")), kOptionalNeedsMain, missing("CN=Fabrikam"));

    // The same name under another publisher is a different package family, so this app is added
    // beside the one installed above instead of updating it.
    PackageSpec fabrikamApp = App();
    fabrikamApp.publisher = "CN=Fabrikam";
    PackageSpec update = Optional("CN=Fabrikam");
    update.version = "1.1.0.0";  // not a rebuild of the version installed above
    // The main package comes with the request here, which counts as much as one already installed.
    const DeploymentOutcome withMain = Install(update, {fabrikamApp});
    EXPECT_TRUE(withMain.Succeeded()) << Utf8(withMain.errorText);
}

// The package's manifest, then its applicability, then what it depends on.
TEST_F(Applicability, TheRulesAreCheckedInThePlatformsOrder) {
    // Breaks three rules at once: wrong architecture, no main package and no framework. The code
    // returned shows which rule was checked first.
    PackageSpec armGerman = German();
    armGerman.architecture = "arm64";
    armGerman.dependencies = {{"Contoso.Runtime", "CN=Dave", "1.0.0.0"}};
    EXPECT_EQ(Install(armGerman).errorCode, kWrongArchitecture);

    // Breaks two rules, the device family and the main package, and the device family is reported.
    PackageSpec xboxGerman = German();
    xboxGerman.deviceFamilies = {{"Windows.Xbox", "10.0.14393.0", "10.0.22621.0"}};
    EXPECT_EQ(Install(xboxGerman).errorCode, kPrerequisiteFailed);

    PackageSpec german = German();
    german.dependencies = {{"Contoso.Runtime", "CN=Dave", "1.0.0.0"}};
    // A missing main package and a missing framework give the same code, so only the text can show
    // that the main package was looked for first.
    ExpectOutcome(Install(german), kResolveDependencyFailed, kGermanMissingMain);

    SCOPED_TRACE("a package given with it is checked too, after the package asked for");
    // App does not need this framework, as other tests install it alone; being handed over with
    // the request is enough for a package to be checked.
    PackageSpec armRuntime;
    armRuntime.name = "Contoso.Runtime";
    armRuntime.isFramework = true;
    armRuntime.architecture = "arm64";
    ExpectOutcome(Install(App(), {armRuntime}), kWrongArchitecture,
                  "Windows cannot install package Contoso.Runtime because the package requires "
                  "architecture ARM64, but this computer has architecture x64.");
    EXPECT_EQ(Install(App("arm64"), {armRuntime}).errorCode, kWrongArchitecture);
}

// A neutral package runs as the machine's architecture, so its frameworks must be neutral or of
// that architecture.
TEST_F(Applicability, ANeutralPackageDependsOnFrameworksOfTheMachinesArchitecture) {
    SetMachine(PROCESSOR_ARCHITECTURE_ARM64, control::MachineSettings{}.osVersion);
    PackageSpec runtime;
    runtime.name = "Contoso.Runtime";
    runtime.isFramework = true;
    runtime.architecture = "x64";
    // Succeeds because an arm64 machine can run x64 packages. The refusal below therefore comes
    // from matching the framework to the app, not from the framework's own applicability.
    ASSERT_TRUE(Stage(runtime).Succeeded());
    PackageSpec app = App();
    app.dependencies = {{"Contoso.Runtime", "CN=Dave", "1.0.0.0"}};

    // The list at the end of the text names the staged x64 framework, so it was found and passed
    // over for its architecture.
    ExpectOutcome(Install(app), kResolveDependencyFailed,
                  "Windows cannot install package Contoso.App_1.0.0.0_neutral__tbz3402trp7yy "
                  "because this package depends on a framework that could not be found. Provide "
                  "the framework \"Contoso.Runtime\" published by \"CN=Dave\", with neutral or "
                  "arm64 processor architecture and minimum version 1.0.0.0, along with this "
                  "package to install. The frameworks with name \"Contoso.Runtime\" currently "
                  "installed are: {Contoso.Runtime_1.0.0.0_x64__tbz3402trp7yy}");
    // The same name and version, now in the machine's architecture and given with the request,
    // resolves the dependency.
    runtime.architecture = "arm64";
    EXPECT_TRUE(Install(app, {runtime}).Succeeded());
}

// An optional framework dependency (uap6:Optional) refuses nothing when it is missing, and is
// registered with the package when it is there, also by a registration by full name.
TEST_F(Applicability, AnOptionalFrameworkIsUsedWhenThereAndNeverNeeded) {
    PackageSpec runtime;
    runtime.name = "Contoso.Runtime";
    runtime.isFramework = true;
    PackageSpec app = App();
    // The fourth value marks the dependency as optional; the other tests leave it out and get a
    // required one.
    app.dependencies = {{"Contoso.Runtime", "CN=Dave", "1.0.0.0", true}};
    const std::string user = CurrentUser();

    const DeploymentOutcome alone = Install(app);
    ASSERT_TRUE(alone.Succeeded()) << Utf8(alone.errorText);
    EXPECT_EQ(AllPackages().size(), 1u);
    // The flag has to be kept with the deployed package, because a later registration by full name
    // has no request to read it from.
    ASSERT_TRUE(FindPackage(AllPackages().front().fullName)->dependencies.front().optional);

    // Clears the app installed alone, so that the second half starts with neither package on the
    // machine.
    FreshPlatform();
    ASSERT_TRUE(Stage(app, {runtime}).Succeeded());
    // Builds the full name from the identity instead of spelling it out. Name, publisher, version
    // and architecture must equal what the builder wrote, or the registration would look for a
    // different package.
    const std::u16string appName = MakePackage(u"Contoso.App", u"CN=Dave", Version(1, 0, 0, 0),
                                               PROCESSOR_ARCHITECTURE_NEUTRAL, u"")
                                       ->fullName;
    ASSERT_TRUE(RegisterByFullName(appName, {}, false, user).Succeeded());
    // The app and the framework: only the app's name was passed, so the framework was registered
    // through the optional dependency.
    EXPECT_EQ(PackagesOfUser(user).size(), 2u);
}

TEST_F(Applicability, MachineSettingsAreKeptUntilAResetAndCheckedWhenSet) {
    const control::MachineSettings defaults;
    // Tests that never call SetMachine run on these defaults, and several expected texts name x64
    // as the computer's architecture.
    EXPECT_EQ(defaults.architecture, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_EQ(defaults.languages, std::vector<std::string>{"en-US"});
    EXPECT_EQ(defaults.osVersion, Version(10, 0, 22631, 4602));
    EXPECT_EQ(defaults.deviceFamily, "Windows.Desktop");

    // Each field gets a value unlike its default, so neither the comparison after SetMachine nor
    // the one after Reset can pass by accident.
    control::MachineSettings arm;
    arm.architecture = PROCESSOR_ARCHITECTURE_ARM64;
    arm.languages = {"de-DE", "en-GB", "zh-Hans-CN"};
    arm.osVersion = Version(10, 0, 26100, 2605);
    arm.deviceFamily = "Windows.Team";
    ASSERT_TRUE(control::SetMachine(arm));
    const control::MachineSettings read = control::Machine();
    EXPECT_EQ(read.architecture, arm.architecture);
    EXPECT_EQ(read.languages, arm.languages);
    EXPECT_EQ(read.osVersion, arm.osVersion);
    EXPECT_EQ(read.deviceFamily, arm.deviceFamily);

    const struct {
        const char* what;
        // Spoils one field of otherwise valid defaults, so a refusal can only come from that
        // field. In "en-abcdefghi" the second subtag has nine letters, one more than language tags
        // allow.
        void (*spoil)(control::MachineSettings&);
    } refused[] = {
        {"a neutral machine",
         [](control::MachineSettings& m) { m.architecture = PROCESSOR_ARCHITECTURE_NEUTRAL; }},
        {"x86 on arm64",
         [](control::MachineSettings& m) {
             // An architecture that packages may have, x86a64 in the table above, but not one a
             // machine can be set to.
             m.architecture = PROCESSOR_ARCHITECTURE_IA32_ON_ARM64;
         }},
        {"no language", [](control::MachineSettings& m) { m.languages.clear(); }},
        {"an empty language",
         [](control::MachineSettings& m) {
             // The first entry is valid, so this is refused only if the later entries are checked
             // too.
             m.languages = {"en-US", ""};
         }},
        {"a language with a comma", [](control::MachineSettings& m) { m.languages = {"en,US"}; }},
        {"a language with a space", [](control::MachineSettings& m) { m.languages = {"en US"}; }},
        {"a subtag of nine", [](control::MachineSettings& m) { m.languages = {"en-abcdefghi"}; }},
        {"a one-letter language", [](control::MachineSettings& m) { m.languages = {"e-US"}; }},
        {"OS version 0",
         [](control::MachineSettings& m) { m.osVersion = Version(0, 0, 22631, 0); }},
        {"no device family", [](control::MachineSettings& m) { m.deviceFamily.clear(); }},
        {"a device family with a space",
         [](control::MachineSettings& m) { m.deviceFamily = "Windows Desktop"; }},
    };
    for (const auto& c : refused) {
        control::MachineSettings spoiled;
        c.spoil(spoiled);
        EXPECT_FALSE(control::SetMachine(spoiled)) << c.what;
        // The refused settings carry Windows.Desktop or a spoiled family, so any of them being
        // stored would show here as something other than Windows.Team.
        EXPECT_EQ(control::Machine().deviceFamily, "Windows.Team") << c.what << ": unchanged";
    }

    control::Reset();
    const control::MachineSettings fresh = control::Machine();
    EXPECT_EQ(fresh.architecture, defaults.architecture);
    EXPECT_EQ(fresh.languages, defaults.languages);
    EXPECT_EQ(fresh.osVersion, defaults.osVersion);
    EXPECT_EQ(fresh.deviceFamily, defaults.deviceFamily);
}

}  // namespace
}  // namespace standin::repository
