// The conformance suite: the library through kelvo.h alone, as an installer uses it, with the
// sample package and its framework read from the folder given on the command line. It uses no
// control of the stand-in, so the same program runs on the stand-in, under Wine and on Windows
// (docs/conformance.md), and it checks only what every platform promises: statuses, codes the
// header names, and answers of the queries, not the texts of errors or whose SIDs they are.
// It leaves the machine as it found it, and skips where the sample is installed already.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvo.h"

namespace {

using Text = std::basic_string<kelvoChar>;

// Set by main before the tests run. Empty means that no folder was given, and the tests of the
// sample package then skip. A relative path is fine, because FileUri makes it absolute.
std::filesystem::path packageFolder;

// Widens each character to one code unit without decoding anything, so it is right for ASCII
// alone. FileUri meets that condition by percent-encoding other bytes first.
Text FromAscii(std::string_view ascii) {
    return Text(ascii.begin(), ascii.end());
}

// Meant for comparisons and messages, not for round trips: each unit from 0x80 up becomes '?'.
// Null turns into "<null>", so a check can tell a missing text from an empty one.
std::string ToAscii(const kelvoChar* text) {
    if (text == nullptr) return "<null>";
    std::string ascii;
    for (; *text != 0; ++text) ascii += *text < 0x80 ? static_cast<char>(*text) : '?';
    return ascii;
}

// A file URI of a file in the package folder: the absolute path with '/' separators (a drive
// letter behind a third '/'), bytes outside the unreserved and path characters percent-encoded.
Text FileUri(const char* fileName) {
    const std::string path = std::filesystem::absolute(packageFolder / fileName).generic_string();
    std::string uri = path.front() == '/' ? "file://" : "file:///";
    // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15. A negative char would
    // index outside the digit table.
    for (const unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') ||
                           std::string_view("-._~/:").find(c) != std::string_view::npos;
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            // High half first: a space, 0x20, becomes %20. A percent sign in a folder name is not
            // among the plain characters either and becomes %25, so it cannot be mistaken for the
            // start of an escape.
            uri += {'%', kHex[c >> 4], kHex[c & 15]};
        }
    }
    return FromAscii(uri);
}

// The sample's identities; the publisher id is the platform's hash of the publisher.
constexpr char kPublisher[] = "CN=Contoso Software, O=Contoso Ltd., C=US";
constexpr char kAppFile[] = "Contoso.Notes_1.4.0.0_x64.msix";
constexpr char kFrameworkFile[] = "Contoso.Runtime_2.1.0.0_neutral.msix";
// Unlike the file name, the full name ends with the publisher id. The two underscores before it
// enclose an empty resource id. App and framework share the id because they have the same
// publisher.
const Text kAppFullName = FromAscii("Contoso.Notes_1.4.0.0_x64__es6m0kbsra3kr");
const Text kAppFamilyName = FromAscii("Contoso.Notes_es6m0kbsra3kr");
const Text kFrameworkFullName = FromAscii("Contoso.Runtime_2.1.0.0_neutral__es6m0kbsra3kr");
const Text kFrameworkFamilyName = FromAscii("Contoso.Runtime_es6m0kbsra3kr");
const Text kProtocolUri = FromAscii("contoso-notes:conformance");

// The one code that CallerIsElevated accepts as a plain refusal; another code there counts as a
// test failure.
constexpr std::uint32_t kAccessDenied = 0x80070005;
constexpr std::uint32_t kPackageNotFound = 0x80073CF1;  // removing what is not installed

// What one call of a deployment, launch or query function reported; the text is freed.
struct Reported {
    kelvoResult status = KELVO_FAILURE;
    std::uint32_t code = 0;
    std::string text;
};

// Runs one library call with fresh out-parameters and takes over the text it returns. The text is
// copied before it is freed. The pointer starts as null, so a call that stores no text is reported
// as "<null>", and freeing null does nothing.
Reported Call(const std::function<kelvoResult(std::uint32_t*, kelvoChar**)>& call) {
    Reported reported;
    kelvoChar* errorText = nullptr;
    reported.status = call(&reported.code, &errorText);
    reported.text = ToAscii(errorText);
    std::free(errorText);
    return reported;
}

std::string Describe(const Reported& reported) {
    // Room enough: "0x", eight digits and the terminator take 11 of the 16 characters.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(reported.code));
    return "status " + std::to_string(reported.status) + ", code " + code + ", text " +
           reported.text;
}

using Check = kelvoResult (*)(const kelvoChar*, std::uint8_t*, std::uint32_t*, kelvoChar**);

// The answer of one installed check: 0 or 1, or -1 when the check failed (its report in
// `failure`).
int Installed(Check check, const Text& name, Reported* failure = nullptr) {
    // Neither of the valid answers. A check that reports success without writing its flag returns
    // 2 and fails a comparison with 0 as well as with 1.
    std::uint8_t installed = 2;
    const Reported reported = Call([&](std::uint32_t* code, kelvoChar** text) {
        return check(name.c_str(), &installed, code, text);
    });
    if (failure != nullptr) *failure = reported;
    // Kept apart from 0, so that a failed query does not pass for "not installed" where a test
    // expects the package to be gone.
    if (reported.status != KELVO_SUCCESS) return -1;
    return installed;
}

// Drops the report of a failed check; a caller that needs the code has to use Installed with its
// third argument.
int ForCurrentUser(const Text& fullName) {
    return Installed(kelvoIsPackageInstalledForCurrentUser, fullName);
}
int FamilyForCurrentUser(const Text& familyName) {
    return Installed(kelvoIsPackageWithFamilyNameInstalledForCurrentUser, familyName);
}

// Whether the caller may ask about every user (the platform refuses a standard user).
bool CallerIsElevated() {
    Reported failure;
    // Finds out by asking instead of inspecting the process. Whether the app is installed does not
    // matter here: 0 and 1 both show that the question was allowed.
    const int answer = Installed(kelvoIsPackageInstalledForAnyUser, kAppFullName, &failure);
    if (answer >= 0) return true;
    // Does not stop the caller: a failure with an unexpected code marks the test as failed, and
    // the test then continues as for a standard user.
    EXPECT_EQ(failure.code, kAccessDenied) << Describe(failure);
    return false;
}

Reported Install(const char* file, const std::vector<Text>& dependencies) {
    const Text uri = FileUri(file);
    // Holds pointers into the caller's strings, which therefore have to live until the call has
    // returned. The closing null ends the list, so without dependencies the library gets a list
    // that consists of the null alone.
    std::vector<const kelvoChar*> list;
    for (const Text& dependency : dependencies) list.push_back(dependency.c_str());
    list.push_back(nullptr);
    return Call([&](std::uint32_t* code, kelvoChar** text) {
        return kelvoInstallPackage(uri.c_str(), list.data(), 0, code, text);
    });
}

Reported Uninstall(const Text& fullName) {
    return Call([&](std::uint32_t* code, kelvoChar** text) {
        return kelvoUninstallPackage(fullName.c_str(), code, text);
    });
}

Reported RemoveForAllUsers(const Text& fullName, const Text& familyName) {
    return Call([&](std::uint32_t* code, kelvoChar** text) {
        return kelvoUninstallPackageForAllUsers(fullName.c_str(), code, text, familyName.c_str());
    });
}

class SamplePackage : public ::testing::Test {
protected:
    void SetUp() override {
        if (packageFolder.empty()) GTEST_SKIP() << "no package folder given";
        for (const Text& name : {kAppFullName, kFrameworkFullName})
            if (ForCurrentUser(name) != 0)
                GTEST_SKIP() << ToAscii(name.c_str()) << " is installed already; remove it first";
    }

    // Whatever a failed step left installed goes again.
    void TearDown() override {
        if (packageFolder.empty()) return;
        const std::pair<const Text&, const Text&> packages[] = {
            {kAppFullName, kAppFamilyName}, {kFrameworkFullName, kFrameworkFamilyName}};
        // The app goes before the framework it depends on; the other way round, the framework
        // would still be in use when its removal is tried.
        for (const auto& [fullName, familyName] : packages) {
            // The question about every user is put only by a caller already known to be elevated,
            // since a standard user would be refused. The current user is asked separately
            // afterwards, so a removal that has already taken effect is not repeated.
            if (elevated_ && Installed(kelvoIsPackageInstalledForAnyUser, fullName) == 1)
                RemoveForAllUsers(fullName, familyName);
            if (ForCurrentUser(fullName) == 1) Uninstall(fullName);
        }
    }

    // False until a test has called CallerIsElevated. A test that stops before that point is
    // cleaned up for the current user alone.
    bool elevated_ = false;
};

// One pass through the life of the package, in an order that matters: the queries and the launch
// need the installed app, and the framework can go only after the app. The steps that later ones
// build on are ASSERTs; the others let the test go on and report more.
TEST_F(SamplePackage, IsInstalledCheckedLaunchedAndUninstalledForTheCallingUser) {
    const Reported installed = Install(kAppFile, {FileUri(kFrameworkFile)});
    ASSERT_EQ(installed.status, KELVO_SUCCESS) << Describe(installed);
    EXPECT_EQ(installed.code, 0u);
    EXPECT_EQ(installed.text, "<null>");

    EXPECT_EQ(ForCurrentUser(kAppFullName), 1);
    EXPECT_EQ(ForCurrentUser(kFrameworkFullName), 1) << "the dependency comes along";
    EXPECT_EQ(FamilyForCurrentUser(kAppFamilyName), 1);
    // Asked only after the installation. If that fails, the flag is still false and TearDown uses
    // the current user's path, the one this test installed by.
    elevated_ = CallerIsElevated();
    if (elevated_) {
        EXPECT_EQ(Installed(kelvoIsPackageInstalledForAnyUser, kAppFullName), 1);
        kelvoChar** users = nullptr;
        const Reported listed = Call([&](std::uint32_t* code, kelvoChar** text) {
            return kelvoGetInstalledPackageUsers(kAppFullName.c_str(), &users, code, text);
        });
        ASSERT_EQ(listed.status, KELVO_SUCCESS) << Describe(listed);
        // Fatal, because the loop below reads the list through this pointer.
        ASSERT_NE(users, nullptr);
        std::size_t count = 0;
        // The list has no separate length; a null entry ends it. Each SID is an allocation of its
        // own and is freed here once it has been checked, and the array follows after the loop.
        for (; users[count] != nullptr; ++count) {
            // Searching backwards from position 0 can match at the very start only, which makes
            // this a prefix test. The string form of a SID begins with "S-1-", and nothing more is
            // checked, because the accounts differ from machine to machine.
            EXPECT_EQ(ToAscii(users[count]).rfind("S-1-", 0), 0u) << ToAscii(users[count]);
            std::free(users[count]);
        }
        std::free(users);
        EXPECT_GE(count, 1u) << "the caller has it";
    }

    // Has to come before the removal, while the app is there. Success means that the launch
    // operation completed; it does not prove that a window opened.
    const Reported launched = Call([&](std::uint32_t* code, kelvoChar** text) {
        return kelvoLaunchPackage(kProtocolUri.c_str(), nullptr, code, text);
    });
    EXPECT_EQ(launched.status, KELVO_SUCCESS) << Describe(launched);

    const Reported removed = Uninstall(kAppFullName);
    ASSERT_EQ(removed.status, KELVO_SUCCESS) << Describe(removed);
    EXPECT_EQ(ForCurrentUser(kAppFullName), 0);
    EXPECT_EQ(FamilyForCurrentUser(kAppFamilyName), 0);
    // The repeated removal is intended. It pins down how a missing package is reported: as a
    // failure with its own code, not as a silent success.
    const Reported again = Uninstall(kAppFullName);
    EXPECT_EQ(again.status, KELVO_FAILURE);
    EXPECT_EQ(again.code, kPackageNotFound) << Describe(again);

    // The removal of the app leaves its dependency installed, so the framework needs a removal of
    // its own, and this one must succeed.
    const Reported frameworkRemoved = Uninstall(kFrameworkFullName);
    EXPECT_EQ(frameworkRemoved.status, KELVO_SUCCESS) << Describe(frameworkRemoved);
    EXPECT_EQ(ForCurrentUser(kFrameworkFullName), 0);
}

// Installs once for the whole machine and checks the removal from both sides: afterwards neither
// the question about any user nor the one about the current user may find the app.
TEST_F(SamplePackage, IsProvisionedForAllUsersAndRemovedForAllWhenTheCallerIsElevated) {
    elevated_ = CallerIsElevated();
    // The flag is stored before the skip, so TearDown sees false and does not ask about other
    // users.
    if (!elevated_) GTEST_SKIP() << "the caller is not elevated";
    // Both URIs are kept in named variables because the calls below receive bare pointers into
    // them; a temporary string would be gone before the call.
    const Text framework = FileUri(kFrameworkFile);
    const Text app = FileUri(kAppFile);
    const kelvoChar* dependencies[] = {framework.c_str(), nullptr};
    const Reported provisioned = Call([&](std::uint32_t* code, kelvoChar** text) {
        return kelvoInstallPackageForAllUsers(app.c_str(), dependencies, code, text,
                                              kAppFamilyName.c_str(), 1);
    });
    ASSERT_EQ(provisioned.status, KELVO_SUCCESS) << Describe(provisioned);
    EXPECT_EQ(Installed(kelvoIsPackageInstalledForAnyUser, kAppFullName), 1);

    const Reported removed = RemoveForAllUsers(kAppFullName, kAppFamilyName);
    ASSERT_EQ(removed.status, KELVO_SUCCESS) << Describe(removed);
    EXPECT_EQ(Installed(kelvoIsPackageInstalledForAnyUser, kAppFullName), 0);
    EXPECT_EQ(ForCurrentUser(kAppFullName), 0);

    // The framework came to the users along with the app; it goes the same way.
    const Reported frameworkRemoved = RemoveForAllUsers(kFrameworkFullName, kFrameworkFamilyName);
    EXPECT_EQ(frameworkRemoved.status, KELVO_SUCCESS) << Describe(frameworkRemoved);
    EXPECT_EQ(Installed(kelvoIsPackageInstalledForAnyUser, kFrameworkFullName), 0);
}

TEST(NameFunctions, ComposeTheSamplesNamesWithTheLengthProtocol) {
    const Text name = FromAscii("Contoso.Notes");
    const Text publisher = FromAscii(kPublisher);
    std::uint32_t length = 0;
    // The first call passes no buffer and merely asks for the size. The answer counts the
    // terminator: the full name has 40 characters, so length becomes 41, and the second call
    // passes the same variable back as the capacity of its buffer.
    ASSERT_EQ(kelvoGetPackageFullName(name.c_str(), FromAscii("1.4.0.0").c_str(),
                                      FromAscii("x64").c_str(), publisher.c_str(), nullptr, nullptr,
                                      &length),
              KELVO_BUFFER_TOO_SMALL);
    ASSERT_EQ(length, kAppFullName.size() + 1);
    std::vector<kelvoChar> fullName(length);
    ASSERT_EQ(kelvoGetPackageFullName(name.c_str(), FromAscii("1.4.0.0").c_str(),
                                      FromAscii("x64").c_str(), publisher.c_str(), nullptr,
                                      fullName.data(), &length),
              KELVO_SUCCESS);
    // Built from the pointer, so the string ends at the terminator and the extra unit of the
    // buffer stays out of the comparison.
    EXPECT_EQ(Text(fullName.data()), kAppFullName);

    // A family name has at most 64 characters, so 65 units with the terminator are enough and the
    // size query can be left out.
    kelvoChar familyName[65] = {};
    std::uint32_t familyLength = 65;
    ASSERT_EQ(kelvoGetPackageFamilyName(name.c_str(), FromAscii("x64").c_str(), publisher.c_str(),
                                        nullptr, familyName, &familyLength),
              KELVO_SUCCESS);
    EXPECT_EQ(Text(familyName), kAppFamilyName);
    // On success the length keeps the capacity that was passed in. The name needs just 28 units
    // with its terminator, and the value does not shrink to that.
    EXPECT_EQ(familyLength, 65u);

    // The version is the one input that differs from the successful call above, so the failure can
    // be put down to it.
    EXPECT_EQ(
        kelvoGetPackageFullName(name.c_str(), FromAscii("1.4.0").c_str(), FromAscii("x64").c_str(),
                                publisher.c_str(), nullptr, fullName.data(), &length),
        KELVO_FAILURE)
        << "three parts are no version";
    EXPECT_EQ(kelvoGetPackageFamilyName(name.c_str(), FromAscii("X64").c_str(), publisher.c_str(),
                                        nullptr, familyName, &familyLength),
              KELVO_FAILURE)
        << "architectures are compared exactly";
}

// Every required pointer left null: KELVO_INVALID_ARGUMENT, and the out-parameters that were
// given keep the caller's values.
TEST(ArgumentErrors, ANullRequiredPointerIsInvalidArgumentAndWritesNothing) {
    // Stands in for every string argument, even where it is no URI or architecture. The missing
    // pointer must be noticed before the contents are judged; otherwise some rows would report
    // KELVO_FAILURE instead.
    const Text text = FromAscii("Contoso.Notes_1.4.0.0_x64__es6m0kbsra3kr");
    const kelvoChar* t = text.c_str();
    std::uint32_t code = 0xC0FFEE;
    kelvoChar untouched = 0;
    // Points at a local variable instead of null, so that storing null and storing a new text
    // would both be noticed.
    kelvoChar* errorText = &untouched;
    std::uint8_t installed = 7;
    kelvoChar** users = nullptr;
    std::uint32_t length = 77;
    // The lambdas share the variables above by reference, so the loop can check all of them after
    // each call, whichever of them the call was given. Each label names the function and the
    // pointer left out.
    const std::vector<std::pair<const char*, std::function<kelvoResult()>>> calls = {
        {"install: uri",
         [&] { return kelvoInstallPackage(nullptr, nullptr, 0, &code, &errorText); }},
        {"install: code", [&] { return kelvoInstallPackage(t, nullptr, 0, nullptr, &errorText); }},
        {"install: text", [&] { return kelvoInstallPackage(t, nullptr, 0, &code, nullptr); }},
        {"all users: family",
         [&] { return kelvoInstallPackageForAllUsers(t, nullptr, &code, &errorText, nullptr, 1); }},
        {"all users: uri",
         [&] { return kelvoInstallPackageForAllUsers(nullptr, nullptr, &code, &errorText, t, 1); }},
        {"uninstall: name", [&] { return kelvoUninstallPackage(nullptr, &code, &errorText); }},
        {"uninstall: text", [&] { return kelvoUninstallPackage(t, &code, nullptr); }},
        {"uninstall all: name",
         [&] { return kelvoUninstallPackageForAllUsers(nullptr, &code, &errorText, t); }},
        {"register: name",
         [&] { return kelvoRegisterPackage(nullptr, nullptr, 0, &code, &errorText); }},
        {"current user: flag",
         [&] { return kelvoIsPackageInstalledForCurrentUser(t, nullptr, &code, &errorText); }},
        {"current user: name",
         [&] {
             return kelvoIsPackageInstalledForCurrentUser(nullptr, &installed, &code, &errorText);
         }},
        {"family: code",
         [&] {
             return kelvoIsPackageWithFamilyNameInstalledForCurrentUser(t, &installed, nullptr,
                                                                        &errorText);
         }},
        {"any user: text",
         [&] { return kelvoIsPackageInstalledForAnyUser(t, &installed, &code, nullptr); }},
        {"users: list",
         [&] { return kelvoGetInstalledPackageUsers(t, nullptr, &code, &errorText); }},
        {"users: code",
         [&] { return kelvoGetInstalledPackageUsers(t, &users, nullptr, &errorText); }},
        {"launch: uri", [&] { return kelvoLaunchPackage(nullptr, nullptr, &code, &errorText); }},
        {"full name: length",
         [&] { return kelvoGetPackageFullName(t, t, t, t, nullptr, nullptr, nullptr); }},
        {"full name: version",
         [&] { return kelvoGetPackageFullName(t, nullptr, t, t, nullptr, nullptr, &length); }},
        {"family name: architecture",
         [&] { return kelvoGetPackageFamilyName(t, nullptr, t, nullptr, nullptr, &length); }},
    };
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        EXPECT_EQ(call(), KELVO_INVALID_ARGUMENT);
        // The same values are expected after each call because none may write. Once a call does,
        // the later rows fail as well, so the first row that is reported is the one to look at.
        EXPECT_EQ(code, 0xC0FFEEu);
        EXPECT_EQ(errorText, &untouched);
        EXPECT_EQ(installed, 7);
        EXPECT_EQ(users, nullptr);
        EXPECT_EQ(length, 77u);
    }
}

}  // namespace

// Usage: kelvo_conformance [GoogleTest flags] <folder with the sample's two .msix files>
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has removed its own flags from argv by now, so a count of 2 means the program
    // name and the folder.
    if (argc == 2) {
        packageFolder = argv[1];
    } else {
        // A missing folder is not fatal. The tests of names and arguments need no package and
        // still run, so the exit code is theirs.
        std::fprintf(stderr,
                     "usage: %s [GoogleTest flags] <folder with %s and %s>\n"
                     "(without it, the tests of the sample package skip)\n",
                     argv[0], kAppFile, kFrameworkFile);
    }
    return RUN_ALL_TESTS();
}
