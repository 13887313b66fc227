// The library's functions on a signed bundle: its packages for this machine installed for the
// caller or provisioned for every user, found by the application package's full name, and
// removed by the bundle's name, as an installer that ships a bundle calls them.
#include <cstdlib>
#include <string>
#include <vector>

#include "support/bundle_builder.h"
#include "support/platform_test.h"

namespace kelvo::testing {
namespace {

using standin::control::IsOnMachine;
using standin::control::RegisteredUsers;

// Builds a four-payload bundle on disk, hands its file URI to the library and then asks the
// machine's state which packages arrived. The fixture computes the full names before a test body
// runs, so both tests compare against the same x64, English and bundle names. Each test goes the
// whole way: write the bundle, install or provision it, check the registrations, remove it by the
// bundle's own name and check that its packages are gone.
constexpr char kPublisher[] = "CN=Contoso";

BundlePayloadSpec Application(const char* architecture) {
    return ApplicationPayload(kPublisher, "3.1.0.0", architecture);
}

BundlePayloadSpec Language(const char* language) {
    return LanguagePayload(kPublisher, "3.1.0.0", language);
}

class BundleEndToEndTest : public PlatformTest {
protected:
    void TearDown() override {
        // Releases the text of the last library call; earlier ones are freed before the next call
        // overwrites the pointer.
        FreeText(errorText);
        PlatformTest::TearDown();
    }

    std::u16string WriteContosoBundle() {
        BundleSpec bundle;
        bundle.name = "Contoso.Paint";
        bundle.publisher = kPublisher;
        bundle.version = "3.1.0.0";
        // Two architectures and two languages, so that an install has something to leave out: of
        // these four only x64 and en-US are expected to arrive.
        bundle.payloads = {Application("x86"), Application("x64"), Language("de-DE"),
                           Language("en-US")};
        return U16(FileUri(WriteBundle(bundle, directory.path()).path));
    }

    static std::u16string FullName(const char* architecture, const kelvoChar* resourceId) {
        kelvoChar name[160] = {};
        // Passed in as the buffer's capacity in characters, which must match the array above.
        std::uint32_t length = 160;
        EXPECT_EQ(kelvoGetPackageFullName(u"Contoso.Paint", u"3.1.0.0", U16(architecture).c_str(),
                                          U16(kPublisher).c_str(), resourceId, name, &length),
                  KELVO_SUCCESS);
        return name;
    }
    static std::u16string Family() {
        kelvoChar name[160] = {};
        std::uint32_t length = 160;
        EXPECT_EQ(kelvoGetPackageFamilyName(u"Contoso.Paint", u"x64", U16(kPublisher).c_str(),
                                            nullptr, name, &length),
                  KELVO_SUCCESS);
        return name;
    }
    bool InstalledForCaller(const std::u16string& fullName) {
        FreeText(errorText);
        // 2 is neither yes nor no, so an output that the call left unwritten does not count as
        // installed.
        std::uint8_t installed = 2;
        EXPECT_EQ(kelvoIsPackageInstalledForCurrentUser(fullName.c_str(), &installed, &errorCode,
                                                        &errorText),
                  KELVO_SUCCESS);
        return installed == 1;
    }

    const std::u16string x64 = FullName("x64", nullptr);
    const std::u16string english = FullName("neutral", u"split.language-en-US");
    // The resource id "~" makes this the name of the bundle itself, not of one of its payloads.
    const std::u16string bundleName = FullName("neutral", u"~");
    ScratchDirectory directory;
    std::uint32_t errorCode = 0;
    kelvoChar* errorText = nullptr;
};

TEST_F(BundleEndToEndTest, ABundleIsInstalledForTheCallerAndUninstalledByItsName) {
    const std::u16string uri = WriteContosoBundle();
    const kelvoChar* noDependencies[] = {nullptr};
    ASSERT_EQ(kelvoInstallPackage(uri.c_str(), noDependencies, 0, &errorCode, &errorText),
              KELVO_SUCCESS)
        << U8(errorText);
    EXPECT_TRUE(InstalledForCaller(x64));
    EXPECT_TRUE(InstalledForCaller(english));
    EXPECT_FALSE(InstalledForCaller(FullName("x86", nullptr)));
    EXPECT_FALSE(InstalledForCaller(FullName("neutral", u"split.language-de-DE")));
    // The bundle's name is not reported as an installed package, although the uninstall below
    // accepts it.
    EXPECT_FALSE(InstalledForCaller(bundleName));

    kelvoChar** users = nullptr;
    ASSERT_EQ(kelvoGetInstalledPackageUsers(x64.c_str(), &users, &errorCode, &errorText),
              KELVO_SUCCESS);
    ASSERT_NE(users, nullptr);
    // The result is an array ended by a null pointer: one user, then the end.
    EXPECT_EQ(U8(users[0]), standin::control::CurrentUser());
    EXPECT_EQ(users[1], nullptr);
    // Each name is an allocation of its own, so the names go first and the array that holds them
    // last.
    for (kelvoChar** user = users; *user != nullptr; ++user) std::free(*user);
    std::free(users);

    ASSERT_EQ(kelvoUninstallPackage(bundleName.c_str(), &errorCode, &errorText), KELVO_SUCCESS)
        << U8(errorText);
    // Asks about the whole machine, not just the caller, so a package left registered for someone
    // else would show.
    EXPECT_FALSE(IsOnMachine(x64));
    EXPECT_FALSE(IsOnMachine(english));
}

TEST_F(BundleEndToEndTest, ABundleIsProvisionedForEveryUserAndRemovedForAllByItsName) {
    const std::u16string uri = WriteContosoBundle();
    const std::u16string family = Family();
    const kelvoChar* noDependencies[] = {nullptr};
    ASSERT_EQ(kelvoInstallPackageForAllUsers(uri.c_str(), noDependencies, &errorCode, &errorText,
                                             family.c_str(), 1),
              KELVO_SUCCESS)
        << U8(errorText);
    const std::vector<std::string> everyone = standin::control::Users();
    // Compares whole lists: a user left out or an extra one fails the test.
    EXPECT_EQ(RegisteredUsers(x64), everyone);
    EXPECT_EQ(RegisteredUsers(english), everyone);

    // The next call stores its own text in the same variable, so this one is released first.
    FreeText(errorText);
    ASSERT_EQ(kelvoUninstallPackageForAllUsers(bundleName.c_str(), &errorCode, &errorText,
                                               family.c_str()),
              KELVO_SUCCESS)
        << U8(errorText);
    EXPECT_FALSE(IsOnMachine(x64));
    EXPECT_FALSE(IsOnMachine(english));
    // Removing the packages is not enough: the family must also lose its provisioning.
    EXPECT_FALSE(standin::control::IsProvisioned(family));
}

}  // namespace
}  // namespace kelvo::testing
