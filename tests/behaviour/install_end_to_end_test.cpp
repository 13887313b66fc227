// kelvoInstallPackage with real package files on the stand-in's repository: the platform's
// outcomes for dependencies, repeats, rebuilds, downgrades, updates of running apps and files
// that are not there or not packages.
#include <string>

#include "support/package_builder.h"
#include "support/platform_test.h"

namespace kelvo::testing {
namespace {

using standin::control::IsOnMachine;
using standin::control::RegisteredUsers;

class InstallEndToEndTest : public PlatformTest {
protected:
    void TearDown() override {
        // Releases the last call's text before the base class tears down.
        FreeText(errorText);
        PlatformTest::TearDown();
    }

    static PackageSpec Framework(const std::string& version = "2.1.0.0") {
        PackageSpec description;
        description.name = "Contoso.Runtime";
        description.publisher = "CN=Contoso";
        description.version = version;
        description.isFramework = true;
        return description;
    }

    static PackageSpec App(const std::string& version = "1.4.0.0") {
        PackageSpec description;
        description.name = "Contoso.Notes";
        description.publisher = "CN=Contoso";
        description.version = version;
        description.architecture = "x64";
        // Name and publisher must match those in Framework(), otherwise the framework would not
        // count as this dependency.
        description.dependencies.push_back({"Contoso.Runtime", "CN=Contoso", "2.0.0.0"});
        return description;
    }

    // The full name as the platform composes it, through the public API.
    static std::u16string FullName(const PackageSpec& description) {
        // Zeroed, so a failed call yields an empty name next to the reported failure instead of
        // random characters.
        kelvoChar name[128] = {};
        std::uint32_t length = 128;
        const std::u16string architecture = U16(description.architecture.value_or("neutral"));
        EXPECT_EQ(kelvoGetPackageFullName(U16(description.name).c_str(), U16(description.version).c_str(),
                                          architecture.c_str(), U16(description.publisher).c_str(),
                                          nullptr, name, &length),
                  KELVO_SUCCESS);
        return name;
    }

    // Returns the file's URI, not its path, because that is what the install function takes.
    std::u16string Write(const PackageSpec& description) {
        return U16(FileUri(WritePackage(description, directory.path())));
    }

    // An empty dependency makes the first entry null, which gives an empty list, so one helper
    // serves calls with and without a framework. The previous text is released first because the
    // call overwrites the pointer.
    kelvoResult Install(const std::u16string& uri, const std::u16string& dependency = {},
                        std::int32_t options = 0) {
        FreeText(errorText);
        const kelvoChar* dependencies[] = {dependency.empty() ? nullptr : dependency.c_str(),
                                           nullptr};
        return kelvoInstallPackage(uri.c_str(), dependencies, options, &errorCode, &errorText);
    }

    ScratchDirectory directory;
    // Shared by all calls of a test: after a second Install() these describe the second call.
    std::uint32_t errorCode = 0;
    kelvoChar* errorText = nullptr;
};

TEST_F(InstallEndToEndTest, PackageWithItsDependencyIsInstalledForTheCallingUser) {
    const auto app = Write(App());
    const auto framework = Write(Framework());

    // The app is named first and its framework goes in the list; one call installs both.
    ASSERT_EQ(Install(app, framework), KELVO_SUCCESS) << U8(errorText);
    EXPECT_EQ(errorCode, 0u);
    EXPECT_EQ(errorText, nullptr);

    const std::vector<std::string> caller = {standin::control::CurrentUser()};
    EXPECT_EQ(RegisteredUsers(FullName(App())), caller);
    // The framework is registered for the caller as well, not merely placed on the machine.
    EXPECT_EQ(RegisteredUsers(FullName(Framework())), caller);
    ExpectNothingLeftBehind();
}

TEST_F(InstallEndToEndTest, DependencyAlreadyOnTheMachineNeedNotBeGiven) {
    ASSERT_EQ(Install(Write(Framework())), KELVO_SUCCESS) << U8(errorText);
    // No dependency is passed; the framework installed by the line above fulfils the requirement.
    EXPECT_EQ(Install(Write(App())), KELVO_SUCCESS) << U8(errorText);
}

TEST_F(InstallEndToEndTest, MissingDependencyIsRefusedNamingTheFramework) {
    EXPECT_EQ(Install(Write(App())), KELVO_FAILURE);
    EXPECT_EQ(errorCode, 0x80073CF3u);
    // The text must tell the user which framework to supply, so name and publisher are both looked
    // for.
    EXPECT_NE(U8(errorText).find("Provide the framework \"Contoso.Runtime\" published by "
                                 "\"CN=Contoso\""),
              std::string::npos)
        << U8(errorText);
    // A refused install must leave no trace of the app.
    EXPECT_FALSE(IsOnMachine(FullName(App())));
}

TEST_F(InstallEndToEndTest, TooOldDependencyDoesNotSatisfy) {
    EXPECT_EQ(Install(Write(App()), Write(Framework("1.9.0.0"))), KELVO_FAILURE);
    EXPECT_EQ(errorCode, 0x80073CF3u);
}

TEST_F(InstallEndToEndTest, SamePackageAgainIsANoOpSuccess) {
    const auto app = Write(App());
    const auto framework = Write(Framework());
    ASSERT_EQ(Install(app, framework), KELVO_SUCCESS);
    EXPECT_EQ(Install(app, framework), KELVO_SUCCESS);
    // The repeat must not register the user a second time.
    EXPECT_EQ(RegisteredUsers(FullName(App())).size(), 1u);
}

TEST_F(InstallEndToEndTest, RebuiltPackageUnderTheSameIdentityIsRefused) {
    ASSERT_EQ(Install(Write(App()), Write(Framework())), KELVO_SUCCESS);
    PackageSpec rebuilt = App();
    // Changes the package's content while name, version, architecture and publisher, and with them
    // the full name, stay equal.
    rebuilt.buildMark = "rebuilt";
    // A second directory keeps the rebuilt file apart from the first, which has the same identity.
    ScratchDirectory other;
    const auto uri = U16(FileUri(WritePackage(rebuilt, other.path())));

    // No framework is passed because the first install already brought it.
    EXPECT_EQ(Install(uri), KELVO_PACKAGE_ALREADY_EXISTS);
    EXPECT_EQ(errorCode, 0x80073CFBu);
    EXPECT_NE(errorText, nullptr);
}

TEST_F(InstallEndToEndTest, LowerVersionThanTheInstalledOneIsADowngrade) {
    const auto framework = Write(Framework());
    ASSERT_EQ(Install(Write(App("2.0.0.0")), framework), KELVO_SUCCESS);

    EXPECT_EQ(Install(Write(App("1.0.0.0")), framework), KELVO_PACKAGE_DOWNGRADE);
    EXPECT_EQ(errorCode, 0x80073D06u);
    // The expected text is put together from the composed full name, so it follows the names in
    // App() if they change.
    EXPECT_EQ(U8(errorText), "Windows cannot install package " + U8(FullName(App("1.0.0.0")).c_str()) +
                                 " because it has version 1.0.0.0. A higher version 2.0.0.0 of "
                                 "this package is already installed.");
}

TEST_F(InstallEndToEndTest, UpdateOfRunningAppsNeedsForcedShutdown) {
    const auto framework = Write(Framework());
    ASSERT_EQ(Install(Write(App("1.0.0.0")), framework), KELVO_SUCCESS);
    standin::control::SetAppsRunning(FullName(App("1.0.0.0")), true);
    const auto update = Write(App("1.1.0.0"));

    EXPECT_EQ(Install(update, framework), KELVO_PACKAGES_IN_USE);
    EXPECT_EQ(errorCode, 0x80073D02u);
    // The refusal must leave the old version in place, or the user would have neither.
    EXPECT_TRUE(IsOnMachine(FullName(App("1.0.0.0"))));

    // Same file and same dependency as the refused call; option 1 is the one difference, so it
    // alone accounts for the success.
    EXPECT_EQ(Install(update, framework, 1), KELVO_SUCCESS) << U8(errorText);
    // An update replaces: the old full name is gone and the user is registered for the new one.
    EXPECT_FALSE(IsOnMachine(FullName(App("1.0.0.0"))));
    EXPECT_EQ(RegisteredUsers(FullName(App("1.1.0.0"))).size(), 1u);
}

TEST_F(InstallEndToEndTest, FileThatIsNotThereCannotBeOpened) {
    // File() gives a path in the scratch directory, and nothing has been written there.
    EXPECT_EQ(Install(U16(FileUri(directory.File("absent.msix")))), KELVO_FAILURE);
    EXPECT_EQ(errorCode, 0x80073CF0u);
    EXPECT_NE(U8(errorText).find("absent.msix"), std::string::npos) << U8(errorText);
}

TEST_F(InstallEndToEndTest, FileThatIsNotAPackageCannotBeOpened) {
    // Carries the package extension, so it is the content that is refused. The code is the same as
    // for a missing file.
    const std::string path = directory.File("notes.msix");
    WriteFile(path, "just some text");

    EXPECT_EQ(Install(U16(FileUri(path))), KELVO_FAILURE);
    EXPECT_EQ(errorCode, 0x80073CF0u);
    EXPECT_NE(errorText, nullptr);
}

}  // namespace
}  // namespace kelvo::testing
