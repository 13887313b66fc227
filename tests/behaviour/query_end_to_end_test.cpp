// The installation queries after real installs of real package files: the checks and the users
// list agree with what the repository holds, for the installing user and for another one.
#include <cstdlib>
#include <string>
#include <vector>

#include "support/package_builder.h"
#include "support/platform_test.h"

namespace kelvo::testing {
namespace {

using standin::control::kDefaultCurrentUser;
using standin::control::kDefaultOtherUser;
using standin::control::RegisteredUsers;

// The library hands out error texts that the fixture has to release. InstallAs, Checks and Users
// free the previous text before passing the address of errorText to the next call, and TearDown
// frees the last one.
class QueryEndToEndTest : public PlatformTest {
protected:
    void TearDown() override {
        FreeText(errorText);
        PlatformTest::TearDown();
    }

    static PackageSpec App() {
        PackageSpec description;
        description.name = "Contoso.Notes";
        description.publisher = "CN=Contoso";
        description.version = "1.4.0.0";
        description.architecture = "x64";
        return description;
    }

    static std::u16string FullName() {
        kelvoChar name[128] = {};
        // Goes in as the capacity of the buffer, counted in characters, so it has to change
        // together with the size of the array.
        std::uint32_t length = 128;
        EXPECT_EQ(kelvoGetPackageFullName(u"Contoso.Notes", u"1.4.0.0", u"x64", u"CN=Contoso",
                                          nullptr, name, &length),
                  KELVO_SUCCESS);
        return name;
    }

    static std::u16string FamilyName() {
        kelvoChar name[65] = {};
        std::uint32_t length = 65;
        EXPECT_EQ(kelvoGetPackageFamilyName(u"Contoso.Notes", u"x64", u"CN=Contoso", nullptr, name,
                                            &length),
                  KELVO_SUCCESS);
        return name;
    }

    // The switch of user outlasts the install, so later calls of Checks and Users ask as this
    // user. A failed ASSERT_EQ leaves only this helper and the test goes on, which is why the test
    // asserts the registered users straight afterwards.
    void InstallAs(const std::string& user, const std::u16string& uri) {
        standin::control::SetCurrentUser(user);
        FreeText(errorText);
        ASSERT_EQ(kelvoInstallPackage(uri.c_str(), nullptr, 0, &errorCode, &errorText),
                  KELVO_SUCCESS)
            << U8(errorText);
    }

    // installed for the current user, for any user, and the family for the current user.
    std::vector<int> Checks() {
        std::vector<int> answers;
        const std::u16string fullName = FullName();
        const std::u16string familyName = FamilyName();
        for (int check = 0; check < 3; ++check) {
            // 0xAA is neither 0 nor 1, so a query that reports success without writing its answer
            // shows up as 170 in the vector.
            std::uint8_t installed = 0xAA;
            FreeText(errorText);
            kelvoResult result = KELVO_FAILURE;
            if (check == 0)
                result = kelvoIsPackageInstalledForCurrentUser(fullName.c_str(), &installed,
                                                               &errorCode, &errorText);
            else if (check == 1)
                result = kelvoIsPackageInstalledForAnyUser(fullName.c_str(), &installed, &errorCode,
                                                           &errorText);
            else
                result = kelvoIsPackageWithFamilyNameInstalledForCurrentUser(
                    familyName.c_str(), &installed, &errorCode, &errorText);
            EXPECT_EQ(result, KELVO_SUCCESS) << check << ": " << U8(errorText);
            answers.push_back(installed);
        }
        return answers;
    }

    // Takes over the list from the library: the strings are read up to the null slot, and the
    // caller frees each of them and then the array.
    std::vector<std::string> Users() {
        kelvoChar** users = nullptr;
        FreeText(errorText);
        EXPECT_EQ(kelvoGetInstalledPackageUsers(FullName().c_str(), &users, &errorCode, &errorText),
                  KELVO_SUCCESS)
            << U8(errorText);
        std::vector<std::string> read;
        // Without a list there is nothing to walk or free; the expectation above has already
        // recorded a failed call.
        if (users == nullptr) return read;
        for (kelvoChar** slot = users; *slot != nullptr; ++slot) {
            read.push_back(U8(*slot));
            std::free(*slot);
        }
        std::free(users);
        return read;
    }

    ScratchDirectory directory;
    std::uint32_t errorCode = 0;
    kelvoChar* errorText = nullptr;
};

TEST_F(QueryEndToEndTest, QueriesAgreeWithTheRepositoryAfterInstallsForOneUserThenAnother) {
    const std::u16string uri = U16(FileUri(WritePackage(App(), directory.path())));
    // The baseline before any install, so the ones that follow can be put down to the installs.
    EXPECT_EQ(Checks(), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(Users().empty());

    InstallAs(kDefaultCurrentUser, uri);
    ASSERT_EQ(RegisteredUsers(FullName()), std::vector<std::string>{kDefaultCurrentUser});
    EXPECT_EQ(Checks(), (std::vector<int>{1, 1, 1}));
    // The list is compared with the registrations that the repository itself holds, not with a
    // second list written into the test.
    EXPECT_EQ(Users(), RegisteredUsers(FullName()));

    // Seen by the other user, before and after it installs the same file.
    standin::control::SetCurrentUser(kDefaultOtherUser);
    // The first user's registration counts for the any-user check alone. The full-name and family
    // checks for the current user both stay at 0 until this user installs too.
    EXPECT_EQ(Checks(), (std::vector<int>{0, 1, 0}));
    InstallAs(kDefaultOtherUser, uri);
    // The second install has to add a registration beside the first; had it replaced it, the list
    // would hold one user.
    ASSERT_EQ(RegisteredUsers(FullName()),
              (std::vector<std::string>{kDefaultCurrentUser, kDefaultOtherUser}));
    EXPECT_EQ(Checks(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(Users(), RegisteredUsers(FullName()));
    ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace kelvo::testing
