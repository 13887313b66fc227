// Every required pointer of every entry point: a null one gives InvalidArgument before anything
// happens: nothing written, no thread initialised, no platform call.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/platform_test.h"

namespace kelvo::testing {
namespace {

// The caller's variables, preset to values the library must leave alone.
struct CallerState {
    // Stands in for URIs, full names and family names alike in the rows below. Its content does
    // not matter: it has to be non-null so that the pointer under test is the one reason for
    // refusal.
    kelvoChar text[8] = u"fam";
    // Dependency lists end with a null entry, so this is a valid list of one text.
    const kelvoChar* list[2] = {u"x", nullptr};
    // Deliberately not 0. A call that gets past the argument checks writes 0 here even when it
    // then fails early, so a library that cleared its outputs before checking them would be caught
    // by this preset.
    std::uint32_t errorCode = 0xDEADBEEF;
    kelvoChar sentinelText[2] = u"!";
    // Points into this same object, as users does below. A copied CallerState would still point at
    // the original's arrays, so build it in place and pass it by reference.
    kelvoChar* errorText = sentinelText;
    // Neither 0 nor 1, so a stored "no" shows up just as a stored "yes" would.
    std::uint8_t installed = 0x5A;
    kelvoChar sentinelUser[2] = u"?";
    // Has the null-terminated shape of a real user list, so code that walked it by mistake would
    // still find an end.
    kelvoChar* sentinelUsers[2] = {sentinelUser, nullptr};
    kelvoChar** users = sentinelUsers;
    kelvoChar buffer[4] = u"buf";
    std::uint32_t length = 4;
};

// One row of the table: the name becomes part of the test's name, and the callable makes a single
// library call with one required pointer left null.
struct NullArgumentCase {
    std::string name;
    // Takes the state by reference, so whatever the library writes through the other pointers can
    // be seen by the test afterwards.
    std::function<kelvoResult(CallerState&)> call;
};

// Printed by name: the callable inside is no value to show.
void PrintTo(const NullArgumentCase& nullCase, std::ostream* out) { *out << nullCase.name; }

// Every row nulls one required pointer and keeps the other required ones valid; with two of them
// null, a row could pass although one check had been dropped. Optional pointers may be null as
// well, such as the second argument of the Launch rows. A new entry point needs one row per
// required pointer, and names must stay distinct once '/' has become '_'.
std::vector<NullArgumentCase> Cases() {
    using S = CallerState;
    return {
        {"Install/packageUri",
         [](S& s) { return kelvoInstallPackage(nullptr, s.list, 0, &s.errorCode, &s.errorText); }},
        {"Install/errorCode",
         [](S& s) { return kelvoInstallPackage(s.text, s.list, 0, nullptr, &s.errorText); }},
        {"Install/errorText",
         [](S& s) { return kelvoInstallPackage(s.text, s.list, 0, &s.errorCode, nullptr); }},
        {"InstallAll/packageUri",
         [](S& s) {
             return kelvoInstallPackageForAllUsers(nullptr, s.list, &s.errorCode, &s.errorText,
                                                   s.text, 1);
         }},
        {"InstallAll/errorCode",
         [](S& s) {
             return kelvoInstallPackageForAllUsers(s.text, s.list, nullptr, &s.errorText, s.text,
                                                   1);
         }},
        {"InstallAll/errorText",
         [](S& s) {
             return kelvoInstallPackageForAllUsers(s.text, s.list, &s.errorCode, nullptr, s.text,
                                                   1);
         }},
        {"InstallAll/familyName",
         [](S& s) {
             return kelvoInstallPackageForAllUsers(s.text, s.list, &s.errorCode, &s.errorText,
                                                   nullptr, 1);
         }},
        {"InstallAll/familyNameNoProvision",
         [](S& s) {
             // Same null family name as the row above, but with 0 as the last argument: the name
             // is required whichever value that flag has.
             return kelvoInstallPackageForAllUsers(s.text, s.list, &s.errorCode, &s.errorText,
                                                   nullptr, 0);
         }},
        {"Uninstall/fullName",
         [](S& s) { return kelvoUninstallPackage(nullptr, &s.errorCode, &s.errorText); }},
        {"Uninstall/errorCode",
         [](S& s) { return kelvoUninstallPackage(s.text, nullptr, &s.errorText); }},
        {"Uninstall/errorText",
         [](S& s) { return kelvoUninstallPackage(s.text, &s.errorCode, nullptr); }},
        {"UninstallAll/fullName",
         [](S& s) {
             return kelvoUninstallPackageForAllUsers(nullptr, &s.errorCode, &s.errorText, s.text);
         }},
        {"UninstallAll/errorCode",
         [](S& s) {
             return kelvoUninstallPackageForAllUsers(s.text, nullptr, &s.errorText, s.text);
         }},
        {"UninstallAll/errorText",
         [](S& s) {
             return kelvoUninstallPackageForAllUsers(s.text, &s.errorCode, nullptr, s.text);
         }},
        {"InstalledCurrent/fullName",
         [](S& s) {
             return kelvoIsPackageInstalledForCurrentUser(nullptr, &s.installed, &s.errorCode,
                                                          &s.errorText);
         }},
        {"InstalledCurrent/installed",
         [](S& s) {
             // The answer itself has nowhere to go here, so the call is refused even though both
             // error outputs are usable.
             return kelvoIsPackageInstalledForCurrentUser(s.text, nullptr, &s.errorCode,
                                                          &s.errorText);
         }},
        {"InstalledCurrent/errorCode",
         [](S& s) {
             return kelvoIsPackageInstalledForCurrentUser(s.text, &s.installed, nullptr,
                                                          &s.errorText);
         }},
        {"InstalledCurrent/errorText",
         [](S& s) {
             return kelvoIsPackageInstalledForCurrentUser(s.text, &s.installed, &s.errorCode,
                                                          nullptr);
         }},
        {"InstalledFamily/familyName",
         [](S& s) {
             return kelvoIsPackageWithFamilyNameInstalledForCurrentUser(nullptr, &s.installed,
                                                                        &s.errorCode, &s.errorText);
         }},
        {"InstalledFamily/installed",
         [](S& s) {
             return kelvoIsPackageWithFamilyNameInstalledForCurrentUser(s.text, nullptr,
                                                                        &s.errorCode, &s.errorText);
         }},
        {"InstalledFamily/errorCode",
         [](S& s) {
             return kelvoIsPackageWithFamilyNameInstalledForCurrentUser(s.text, &s.installed,
                                                                        nullptr, &s.errorText);
         }},
        {"InstalledFamily/errorText",
         [](S& s) {
             return kelvoIsPackageWithFamilyNameInstalledForCurrentUser(s.text, &s.installed,
                                                                        &s.errorCode, nullptr);
         }},
        {"InstalledAny/fullName",
         [](S& s) {
             return kelvoIsPackageInstalledForAnyUser(nullptr, &s.installed, &s.errorCode,
                                                      &s.errorText);
         }},
        {"InstalledAny/installed",
         [](S& s) {
             return kelvoIsPackageInstalledForAnyUser(s.text, nullptr, &s.errorCode, &s.errorText);
         }},
        {"InstalledAny/errorCode",
         [](S& s) {
             return kelvoIsPackageInstalledForAnyUser(s.text, &s.installed, nullptr, &s.errorText);
         }},
        {"InstalledAny/errorText",
         [](S& s) {
             return kelvoIsPackageInstalledForAnyUser(s.text, &s.installed, &s.errorCode, nullptr);
         }},
        {"Users/users",
         [](S& s) {
             return kelvoGetInstalledPackageUsers(s.text, nullptr, &s.errorCode, &s.errorText);
         }},
        {"Users/errorCode",
         [](S& s) {
             return kelvoGetInstalledPackageUsers(s.text, &s.users, nullptr, &s.errorText);
         }},
        {"Users/errorText",
         [](S& s) {
             return kelvoGetInstalledPackageUsers(s.text, &s.users, &s.errorCode, nullptr);
         }},
        {"Launch/launchUri",
         [](S& s) { return kelvoLaunchPackage(nullptr, nullptr, &s.errorCode, &s.errorText); }},
        {"Launch/errorCode",
         [](S& s) { return kelvoLaunchPackage(s.text, nullptr, nullptr, &s.errorText); }},
        {"Launch/errorText",
         [](S& s) { return kelvoLaunchPackage(s.text, nullptr, &s.errorCode, nullptr); }},
        {"FullName/length",
         [](S& s) {
             // The four texts are well formed and the buffer is real, which leaves the null length
             // as the reason to refuse. The null before the buffer is the resource id, which
             // callers may omit.
             return kelvoGetPackageFullName(u"Name", u"1.0.0.0", u"x64", u"CN=A", nullptr, s.buffer,
                                            nullptr);
         }},
        {"FamilyName/length",
         [](S& s) {
             return kelvoGetPackageFamilyName(u"Name", u"x64", u"CN=A", nullptr, s.buffer, nullptr);
         }},
        {"Register/fullName",
         [](S& s) { return kelvoRegisterPackage(nullptr, s.list, 0, &s.errorCode, &s.errorText); }},
        {"Register/errorCode",
         [](S& s) { return kelvoRegisterPackage(s.text, s.list, 0, nullptr, &s.errorText); }},
        {"Register/errorText",
         [](S& s) { return kelvoRegisterPackage(s.text, s.list, 0, &s.errorCode, nullptr); }},
    };
}

// Takes the platform setup from PlatformTest and the row from WithParamInterface, so the one test
// body below runs once per row of Cases().
class NullArgumentTest : public PlatformTest,
                         public ::testing::WithParamInterface<NullArgumentCase> {};

TEST_P(NullArgumentTest, IsRefusedBeforeAnythingHappens) {
    CallerState state;
    // Drops whatever the setup has logged, so that the empty log expected at the end speaks about
    // this one call.
    standin::control::ClearCalls();

    EXPECT_EQ(GetParam().call(state), KELVO_INVALID_ARGUMENT);

    // The same checks run for every row. Where the row passed null for an output, its check holds
    // trivially; the outputs that were passed are the ones being tested.
    EXPECT_EQ(state.errorCode, 0xDEADBEEFu);
    // Compares addresses, not characters: even a new empty text stored here would be a change, and
    // one the caller would then have to free.
    EXPECT_EQ(state.errorText, state.sentinelText);
    EXPECT_EQ(state.installed, 0x5A);
    EXPECT_EQ(state.users, state.sentinelUsers);
    EXPECT_EQ(U8(state.buffer), "buf");
    EXPECT_EQ(state.length, 4u);
    EXPECT_TRUE(standin::control::Calls().empty()) << "the platform was called";
}

// ValuesIn copies the rows out of the temporary vector, so nothing has to keep Cases() alive.
INSTANTIATE_TEST_SUITE_P(EveryRequiredPointer, NullArgumentTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                             // The parameter is const, so the name is changed in a copy.
                             std::string name = info.param.name;
                             // GoogleTest accepts letters, digits and underscores in a parameter
                             // name. "Install/packageUri" therefore becomes "Install_packageUri".
                             for (char& c : name)
                                 if (c == '/') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace kelvo::testing
