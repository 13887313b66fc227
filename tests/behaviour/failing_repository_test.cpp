// A repository that fails inside the platform's work (its file busy, locked or corrupt): every
// request ends as the platform fails, with the repository's code and text, and the caller's
// process goes on. The repository's failure is planned where each request starts on it.
#include <functional>
#include <string>

#include "kelvo.h"
#include "support/platform_test.h"
#include "support/wine.h"

namespace kelvo::testing {
namespace {

using standin::control::FailRepository;
using standin::control::RepositoryFailure;

constexpr std::uint32_t kBusy = 0x80070020;  // HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)
constexpr char16_t kBusyText[] =
    u"The package repository /var/lib/kelvo/standin.sqlite is busy: another program holds its "
    u"write lock.";
constexpr kelvoChar kPackageUri[] = u"file:///C:/packages/Contoso.Notes.msix";
constexpr kelvoChar kFullName[] = u"Contoso.Notes_1.4.0.0_x64__8wekyb3d8bbwe";
constexpr kelvoChar kFamilyName[] = u"Contoso.Notes_8wekyb3d8bbwe";

class FailingRepositoryTest : public PlatformTest {
protected:
    void TearDown() override {
        FreeText(errorText);
        PlatformTest::TearDown();
    }

    std::uint32_t errorCode = 0;
    kelvoChar* errorText = nullptr;
};

// Each request, the place where the repository fails for it, and the call that makes it.
struct Case {
    const char* what;
    const char* request;
    // The text travels in the operation's result, else in the call's error information
    // (which Wine 8 does not keep) or not at all (a launch reports no text).
    enum class Text { InResult, InErrorInformation, None } text;
    std::function<kelvoResult(std::uint32_t*, kelvoChar**)> call;
};

const Case kCases[] = {
    {"the package manager's activation", "PackageManager", Case::Text::InErrorInformation,
     [](std::uint32_t* code, kelvoChar** text) {
         return kelvoUninstallPackage(kFullName, code, text);
     }},
    {"an install's work", "AddPackageAsync", Case::Text::InResult,
     [](std::uint32_t* code, kelvoChar** text) {
         return kelvoInstallPackage(kPackageUri, nullptr, 0, code, text);
     }},
    {"the provisioning of an install for all users", "ProvisionPackageForAllUsersAsync",
     Case::Text::InResult,
     [](std::uint32_t* code, kelvoChar** text) {
         return kelvoInstallPackageForAllUsers(kPackageUri, nullptr, code, text, kFamilyName, 1);
     }},
    {"a registration's work", "RegisterPackageByFullNameAsync", Case::Text::InResult,
     [](std::uint32_t* code, kelvoChar** text) {
         return kelvoRegisterPackage(kFullName, nullptr, 0, code, text);
     }},
    {"a removal's work", "RemovePackageAsync", Case::Text::InResult,
     [](std::uint32_t* code, kelvoChar** text) {
         return kelvoUninstallPackage(kFullName, code, text);
     }},
    {"the removal of an uninstall for all users", "RemovePackageWithOptionsAsync",
     Case::Text::InResult,
     [](std::uint32_t* code, kelvoChar** text) {
         return kelvoUninstallPackageForAllUsers(kFullName, code, text, kFamilyName);
     }},
    {"the query for the caller", "FindPackageByUserSecurityIdPackageFullName",
     Case::Text::InErrorInformation,
     [](std::uint32_t* code, kelvoChar** text) {
         uint8_t installed = 2;
         return kelvoIsPackageInstalledForCurrentUser(kFullName, &installed, code, text);
     }},
    {"the query for any user", "FindPackageByPackageFullName", Case::Text::InErrorInformation,
     [](std::uint32_t* code, kelvoChar** text) {
         uint8_t installed = 2;
         return kelvoIsPackageInstalledForAnyUser(kFullName, &installed, code, text);
     }},
    {"the query of a family", "FindPackagesByUserSecurityIdPackageFamilyName",
     Case::Text::InErrorInformation,
     [](std::uint32_t* code, kelvoChar** text) {
         uint8_t installed = 2;
         return kelvoIsPackageWithFamilyNameInstalledForCurrentUser(kFamilyName, &installed, code,
                                                                    text);
     }},
    {"the query of the users", "FindUsers", Case::Text::InErrorInformation,
     [](std::uint32_t* code, kelvoChar** text) {
         kelvoChar** users = nullptr;
         return kelvoGetInstalledPackageUsers(kFullName, &users, code, text);
     }},
    {"a launch's work", "LaunchUriAsync", Case::Text::None,
     [](std::uint32_t* code, kelvoChar** text) {
         return kelvoLaunchPackage(u"contoso-notes:open", nullptr, code, text);
     }},
};

TEST_F(FailingRepositoryTest, EveryRequestFailsWithTheRepositorysCodeAndText) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        standin::control::Reset();
        FailRepository(c.request, RepositoryFailure{static_cast<HRESULT>(kBusy), kBusyText});
        FreeText(errorText);
        errorCode = 0;

        EXPECT_EQ(c.call(&errorCode, &errorText), KELVO_FAILURE);

        EXPECT_EQ(errorCode, kBusy);
        switch (c.text) {
            case Case::Text::InResult:
                EXPECT_EQ(U8(errorText), U8(kBusyText));
                break;
            case Case::Text::InErrorInformation:
#ifndef _WIN32
                EXPECT_EQ(U8(errorText), U8(kBusyText));
#endif
                break;
            case Case::Text::None:
                break;
        }
        ExpectNothingLeftBehind();
    }
}

// The failure belongs to the request it was planned for: the others still work, and a request
// after the failed one is answered as before.
TEST_F(FailingRepositoryTest, OtherRequestsGoOn) {
    FailRepository("FindUsers", RepositoryFailure{static_cast<HRESULT>(kBusy), kBusyText});
    kelvoChar** users = nullptr;
    ASSERT_EQ(kelvoGetInstalledPackageUsers(kFullName, &users, &errorCode, &errorText),
              KELVO_FAILURE);
    FreeText(errorText);

    uint8_t installed = 2;
    EXPECT_EQ(kelvoIsPackageInstalledForCurrentUser(kFullName, &installed, &errorCode, &errorText),
              KELVO_SUCCESS);
    EXPECT_EQ(installed, 0);
    EXPECT_EQ(kelvoLaunchPackage(u"contoso-notes:open", nullptr, &errorCode, &errorText),
              KELVO_SUCCESS);
    ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace kelvo::testing
