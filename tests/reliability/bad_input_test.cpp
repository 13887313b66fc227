// Hostile and odd input through the public functions: texts that end at an embedded NUL,
// unpaired surrogates, texts of a mebibyte, ten thousand dependencies, identities with quotes
// and SQL in them, and file URIs with dot segments and odd characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/package_builder.h"
#include "support/platform_test.h"

namespace kelvo::testing {
namespace {

using standin::control::CallsOf;
using standin::control::OperationPlan;
using standin::control::Outcome;
using standin::control::PlanOperation;

// Counts UTF-16 units, not bytes: 1 << 20 is 1,048,576 characters, so a text of this length takes
// two mebibytes of memory.
constexpr std::size_t kMebibyte = std::size_t{1} << 20;
// The tests also spell this id out in literals such as App_tbz3402trp7yy, so a change of publisher
// has to be made in both forms.
constexpr char16_t kDavePublisherId[] = u"tbz3402trp7yy";  // of CN=Dave

// Has to run before the request that starts `operation`. A function that starts two operations
// needs a plan for each. The tests that install real package files make no plan, so there the
// outcome depends on the file.
void PlanCompletion(const std::string& operation) {
    OperationPlan plan;
    plan.outcome = Outcome::Complete;
    PlanOperation(operation, plan);
}

// What the caller got back from one deployment, launch or query call.
struct Reply {
    kelvoResult result = KELVO_FAILURE;
    std::uint32_t errorCode = 0;
    // Kept apart from `text` because a null error text and an empty one both leave `text` empty,
    // and the tests need to know whether the caller got a text at all.
    bool hasText = false;
    std::u16string text;
    // 0xAA is neither 0 nor 1, so a flag that a query never wrote cannot pass for an answer.
    std::uint8_t installed = 0xAA;
    std::vector<std::u16string> users;
};

using Request = std::function<kelvoResult(std::uint32_t*, kelvoChar**)>;

// Makes the request and takes over what the caller receives.
Reply Call(const Request& request) {
    // Starts as neither 0 nor a code these tests expect, so an output that the function leaves
    // alone does not read as either.
    std::uint32_t errorCode = 0xFFFFFFFF;
    kelvoChar* errorText = nullptr;
    Reply reply;
    reply.result = request(&errorCode, &errorText);
    reply.errorCode = errorCode;
    reply.hasText = errorText != nullptr;
    // The copy has to come before the free, since the caller owns the returned text and releases
    // it with std::free. A null text skips the copy, and freeing null does nothing.
    if (errorText != nullptr) reply.text = errorText;
    std::free(errorText);
    return reply;
}

// `dependencies` is a list that ends in a null pointer; the default null pointer means there is no
// list at all.
Reply Install(const kelvoChar* uri, const kelvoChar* const* dependencies = nullptr) {
    return Call([&](std::uint32_t* code, kelvoChar** text) {
        return kelvoInstallPackage(uri, dependencies, 0, code, text);
    });
}

// The installed queries share one signature, so the function to ask is passed in. The flag is an
// output that `Call` does not know about: the lambda captures it by reference, and it is copied
// into the reply once the call has returned.
Reply Installed(kelvoResult (*check)(const kelvoChar*, std::uint8_t*, std::uint32_t*, kelvoChar**),
                const kelvoChar* name) {
    std::uint8_t installed = 0xAA;
    Reply reply = Call(
        [&](std::uint32_t* code, kelvoChar** text) { return check(name, &installed, code, text); });
    reply.installed = installed;
    return reply;
}

Reply Users(const kelvoChar* name) {
    kelvoChar** users = nullptr;
    Reply reply = Call([&](std::uint32_t* code, kelvoChar** text) {
        return kelvoGetInstalledPackageUsers(name, &users, code, text);
    });
    // The array ends at its first null slot, and a null array skips the loop. Each text is a
    // separate allocation from the array, so the texts are copied and freed first and the array
    // last; freeing the array earlier would lose the pointers still to be released.
    for (kelvoChar** slot = users; slot != nullptr && *slot != nullptr; ++slot) {
        reply.users.emplace_back(*slot);
        std::free(*slot);
    }
    std::free(users);
    return reply;
}

// The composed name, or the result when there is none.
struct Composed {
    kelvoResult result = KELVO_FAILURE;
    std::u16string name;
};

Composed FullName(const std::u16string& name, const std::u16string& version,
                  const std::u16string& architecture, const std::u16string& publisher) {
    // 200 units are more than the 128, NUL included, of the longest full name, so a refusal comes
    // from the identity and not from a short buffer. The filler is not NUL, so the end of the name
    // has to be written by the function.
    std::u16string buffer(200, u'#');
    std::uint32_t length = 200;
    Composed composed;
    composed.result = kelvoGetPackageFullName(name.c_str(), version.c_str(), architecture.c_str(),
                                              publisher.c_str(), u"", buffer.data(), &length);
    // Assigning from the pointer stops at the first NUL and so drops the rest of the filler;
    // assigning `buffer` itself would keep all 200 units.
    if (composed.result == KELVO_SUCCESS) composed.name = buffer.c_str();
    return composed;
}

// The architecture is required by the function but is not part of a family name, which is only
// Name_PublisherId, so a fixed x64 serves every caller.
Composed FamilyName(const std::u16string& name, const std::u16string& publisher) {
    std::u16string buffer(200, u'#');
    std::uint32_t length = 200;
    Composed composed;
    composed.result = kelvoGetPackageFamilyName(name.c_str(), u"x64", publisher.c_str(), u"",
                                                buffer.data(), &length);
    if (composed.result == KELVO_SUCCESS) composed.name = buffer.c_str();
    return composed;
}

// The arguments of the one logged call of `operation`.
std::vector<std::string> ArgumentsOf(const std::string& operation) {
    const auto calls = CallsOf(operation);
    // No call and several calls both give an empty list, so callers check the size before they
    // index. Where an operation is started more than once in a test, the log has to be cleared in
    // between.
    return calls.size() == 1 ? calls.front().arguments : std::vector<std::string>{};
}

class BadInput : public PlatformTest {};

// Each text reaches the platform with the characters before its first NUL, and nothing after.
TEST_F(BadInput, TextsEndAtTheirFirstNul) {
    // "visible\0hidden" as a caller's buffer: what follows the NUL is never read.
    const auto withHiddenTail = [](std::u16string visible) {
        // Adding u'\0' as a character puts a real NUL inside the string, and its size still counts
        // the tail. c_str() passes on no length, so the first NUL is the only end the callee can
        // see.
        return visible + u'\0' + u"hidden tail";
    };
    const std::u16string uri = withHiddenTail(u"file:///opt/packages/app.msix");
    const std::u16string fullName = withHiddenTail(u"App_1.0.0.0_neutral__tbz3402trp7yy");
    const std::u16string family = withHiddenTail(u"App_tbz3402trp7yy");
    // These lists hold pointers into the strings above, and the lambdas below capture both by
    // reference, so all of them have to stay alive and unchanged until the last case has run.
    const kelvoChar* dependencyUris[] = {uri.c_str(), nullptr};
    const kelvoChar* dependencyNames[] = {fullName.c_str(), nullptr};
    // One row makes one call and then looks at one argument: `plan` is completed beforehand,
    // `call` runs the function, and the argument with index `argument` in the log entry of
    // `operation` must equal `expected`.
    struct Case {
        std::string what;
        std::string plan;  // empty: a query, nothing to plan
        std::function<void()> call;
        std::string operation;
        std::size_t argument;
        // Written as the log writes it, which is not always the caller's spelling: the
        // architecture x64 is logged as 9, the value of PROCESSOR_ARCHITECTURE_AMD64.
        std::string expected;
    } cases[] = {
        {"package URI", "AddPackageAsync", [&] { Install(uri.c_str()); },
         "IPackageManager.AddPackageAsync", 0, "file:///opt/packages/app.msix"},
        {"dependency URI", "AddPackageAsync",
         [&] { Install(u"file:///opt/packages/main.msix", dependencyUris); },
         "IPackageManager.AddPackageAsync", 1, "file:///opt/packages/app.msix"},
        {"full name to remove", "RemovePackageAsync",
         [&] {
             Call([&](std::uint32_t* code, kelvoChar** text) {
                 return kelvoUninstallPackage(fullName.c_str(), code, text);
             });
         },
         "IPackageManager.RemovePackageAsync", 0, "App_1.0.0.0_neutral__tbz3402trp7yy"},
        {"family to deprovision", "DeprovisionPackageForAllUsersAsync",
         [&] {
             // Uninstalling for all users deprovisions the family and then removes the package.
             // The row's `plan` covers only the first of the two operations, so the second is
             // planned here.
             PlanCompletion("RemovePackageWithOptionsAsync");
             Call([&](std::uint32_t* code, kelvoChar** text) {
                 return kelvoUninstallPackageForAllUsers(fullName.c_str(), code, text,
                                                         family.c_str());
             });
         },
         "IPackageManager8.DeprovisionPackageForAllUsersAsync", 0, "App_tbz3402trp7yy"},
        {"family to provision", "StagePackageAsync",
         [&] {
             // Staging comes first and is planned by the row; the checked operation is the
             // provisioning that follows it, so both have to complete. The last argument, 1, goes
             // with that second step; the dependency test below passes 0 and plans staging alone.
             PlanCompletion("ProvisionPackageForAllUsersAsync");
             Call([&](std::uint32_t* code, kelvoChar** text) {
                 return kelvoInstallPackageForAllUsers(uri.c_str(), nullptr, code, text,
                                                       family.c_str(), 1);
             });
         },
         "IPackageManager6.ProvisionPackageForAllUsersAsync", 0, "App_tbz3402trp7yy"},
        {"dependency full name", "RegisterPackageByFullNameAsync",
         [&] {
             Call([&](std::uint32_t* code, kelvoChar** text) {
                 return kelvoRegisterPackage(fullName.c_str(), dependencyNames, 0, code, text);
             });
         },
         "IPackageManager2.RegisterPackageByFullNameAsync", 1,
         "App_1.0.0.0_neutral__tbz3402trp7yy"},
        {"launch URI", "LaunchUriAsync",
         [&] {
             Call([&](std::uint32_t* code, kelvoChar** text) {
                 return kelvoLaunchPackage(uri.c_str(), nullptr, code, text);
             });
         },
         "ILauncherStatics.LaunchUriAsync", 0, "file:///opt/packages/app.msix"},
        {"full name asked about", "",
         [&] { Installed(kelvoIsPackageInstalledForCurrentUser, fullName.c_str()); },
         "IPackageManager.FindPackageByUserSecurityIdPackageFullName", 1,
         "App_1.0.0.0_neutral__tbz3402trp7yy"},
        {"family asked about", "",
         [&] { Installed(kelvoIsPackageWithFamilyNameInstalledForCurrentUser, family.c_str()); },
         "IPackageManager.FindPackagesByUserSecurityIdPackageFamilyName", 1, "App_tbz3402trp7yy"},
        {"users asked about", "", [&] { Users(fullName.c_str()); }, "IPackageManager.FindUsers", 0,
         "App_1.0.0.0_neutral__tbz3402trp7yy"},
        {"name to compose", "",
         [&] { FullName(withHiddenTail(u"Contoso.Notes"), u"1.2.3.4", u"x64", u"CN=Dave"); },
         "PackageFullNameFromId", 0, "Contoso.Notes"},
        {"version to parse", "",
         [&] {
             // The extra .5 comes after the NUL as well, so the version that gets parsed still has
             // four parts.
             FullName(u"Contoso.Notes", withHiddenTail(u"1.2.3.4") + u".5", u"x64", u"CN=Dave");
         },
         "PackageFullNameFromId", 1, "1.2.3.4"},
        {"architecture to parse", "",
         [&] { FullName(u"Contoso.Notes", u"1.2.3.4", withHiddenTail(u"x64"), u"CN=Dave"); },
         "PackageFullNameFromId", 2, "9"},
        {"publisher to compose", "",
         [&] { FullName(u"Contoso.Notes", u"1.2.3.4", u"x64", withHiddenTail(u"CN=Dave")); },
         "PackageFullNameFromId", 3, "CN=Dave"},
    };
    for (const Case& c : cases) {
        // Several rows log the same operation, for example both AddPackageAsync rows, and
        // `ArgumentsOf` gives nothing unless it finds exactly one call.
        standin::control::ClearCalls();
        if (!c.plan.empty()) PlanCompletion(c.plan);
        c.call();
        const std::vector<std::string> arguments = ArgumentsOf(c.operation);
        // Has to be a fatal check, because the next line indexes the list, which is empty if the
        // operation was not called exactly once.
        ASSERT_GT(arguments.size(), c.argument) << c.what;
        EXPECT_EQ(arguments[c.argument], c.expected) << c.what;
        standin::control::WaitForIdle();
    }
    ExpectNothingLeftBehind();
}

// The library converts nothing: unpaired surrogates travel as the 16-bit units they are.
TEST_F(BadInput, UnpairedSurrogatesTravelUnchanged) {
    // The publisher id hashes the publisher's UTF-16 units as they are: two lone surrogates
    // that a conversion would both turn into U+FFFD give two different families.
    const Composed high = FamilyName(u"Contoso.Notes", u"CN=\xD800 Dave");
    // The space after the escape is needed: a hex escape takes in every hex digit that follows, so
    // the D and a of Dave would become part of the number.
    const Composed low = FamilyName(u"Contoso.Notes", u"CN=\xDC00 Dave");
    const Composed replaced = FamilyName(u"Contoso.Notes", u"CN=\xFFFD Dave");
    ASSERT_EQ(high.result, KELVO_SUCCESS);
    ASSERT_EQ(low.result, KELVO_SUCCESS);
    ASSERT_EQ(replaced.result, KELVO_SUCCESS);
    // All three names begin with Contoso.Notes_, so any difference between them lies in the
    // publisher id.
    EXPECT_NE(high.name, low.name);
    EXPECT_NE(high.name, replaced.name);
    // A name may hold only letters, digits, dots and dashes.
    EXPECT_EQ(FullName(u"Contoso.\xD800", u"1.2.3.4", u"x64", u"CN=Dave").result, KELVO_FAILURE);

    // The platform's error text reaches the caller unit for unit.
    const std::u16string platformText = u"broken \xD800 text \xDFFF\xDFFF end";
    OperationPlan failing;
    failing.outcome = Outcome::Fail;
    failing.errorCode = static_cast<HRESULT>(0x80073CF9);
    failing.errorText = platformText;
    PlanOperation("AddPackageAsync", failing);
    const Reply failed = Install(u"file:///opt/packages/app.msix");
    EXPECT_EQ(failed.result, KELVO_FAILURE);
    EXPECT_EQ(failed.text, platformText);

    // Asked about, such names are simply not there.
    const std::u16string lone = u"App_1.0.0.0_neutral__\xD800";
    const Reply check = Installed(kelvoIsPackageInstalledForAnyUser, lone.c_str());
    // Not being installed is an answer and not an error: the call succeeds, and the flag is
    // written as 0 over its starting value.
    EXPECT_EQ(check.result, KELVO_SUCCESS);
    EXPECT_EQ(check.installed, 0);
    const Reply users = Users(lone.c_str());
    EXPECT_EQ(users.result, KELVO_SUCCESS);
    EXPECT_TRUE(users.users.empty());

    // As a URI the platform's parser decides; either way the caller gets a whole answer.
    for (const std::u16string& uri :
         {std::u16string(u"file:///opt/\xD800.msix"), std::u16string(u"contoso-notes:\xDC00")}) {
        PlanCompletion("AddPackageAsync");
        const Reply reply = Install(uri.c_str());
        EXPECT_TRUE(reply.result == KELVO_SUCCESS || reply.result == KELVO_FAILURE);
        // The two sides have to agree: a success brings no error text, and a failure always brings
        // one.
        EXPECT_EQ(reply.result == KELVO_SUCCESS, !reply.hasText);
    }
    standin::control::WaitForIdle();
    ExpectNothingLeftBehind();
}

TEST_F(BadInput, MebibyteTextsArePassedWholeOrRefusedByTheirRules) {
    const std::u16string path(kMebibyte, u'a');
    const std::u16string uri = u"file:///opt/" + path + u".msix";

    PlanCompletion("AddPackageAsync");
    EXPECT_EQ(Install(uri.c_str()).result, KELVO_SUCCESS);
    const auto arguments = ArgumentsOf("IPackageManager.AddPackageAsync");
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ(arguments[0].size(), uri.size());

    // A mebibyte of the platform's words comes back whole.
    OperationPlan failing;
    failing.outcome = Outcome::Fail;
    failing.errorCode = static_cast<HRESULT>(0x80073CF9);
    failing.errorText = path;
    PlanOperation("AddPackageAsync", failing);
    EXPECT_EQ(Install(u"file:///opt/packages/app.msix").text, path);

    const Reply check = Installed(kelvoIsPackageInstalledForCurrentUser, path.c_str());
    EXPECT_EQ(check.result, KELVO_SUCCESS);
    EXPECT_EQ(check.installed, 0);
    const Reply users = Users(path.c_str());
    EXPECT_EQ(users.result, KELVO_SUCCESS);
    EXPECT_TRUE(users.users.empty());

    // Identity fields: too long a name or publisher is refused by the platform; a version
    // part of a mebibyte of digits saturates; a mebibyte of separators is no version.
    EXPECT_EQ(FullName(path, u"1.2.3.4", u"x64", u"CN=Dave").result, KELVO_FAILURE);
    EXPECT_EQ(FullName(u"Contoso.Notes", u"1.2.3.4", u"x64", u"CN=" + path).result, KELVO_FAILURE);
    // Saturating means the last part stops at 65535, the most that 16 bits hold, instead of
    // wrapping or failing. The two underscores after x64 enclose the empty resource id that
    // `FullName` passes.
    EXPECT_EQ(
        FullName(u"Contoso.Notes", u"1.2.3." + std::u16string(kMebibyte, u'9'), u"x64", u"CN=Dave")
            .name,
        u"Contoso.Notes_1.2.3.65535_x64__" + std::u16string(kDavePublisherId));
    EXPECT_EQ(
        FullName(u"Contoso.Notes", u"1." + std::u16string(kMebibyte, u'.'), u"x64", u"CN=Dave")
            .result,
        KELVO_FAILURE);
    // Here the mebibyte stands behind a NUL, so the architecture is still x64 and the identity is
    // accepted.
    EXPECT_EQ(
        FullName(u"Contoso.Notes", u"1.2.3.4", std::u16string(u"x64") + u'\0' + path, u"CN=Dave")
            .result,
        KELVO_SUCCESS);

    PlanCompletion("LaunchUriAsync");
    const std::u16string launch = u"contoso-notes:" + path;
    EXPECT_EQ(Call([&](std::uint32_t* code, kelvoChar** text) {
                  return kelvoLaunchPackage(launch.c_str(), nullptr, code, text);
              }).result,
              KELVO_SUCCESS);
    standin::control::WaitForIdle();
    ExpectNothingLeftBehind();
}

TEST_F(BadInput, TenThousandDependenciesReachThePlatformInOrder) {
    constexpr std::size_t kCount = 10000;
    std::vector<std::u16string> uris;
    std::vector<std::u16string> names;
    // The index makes each text different, so a check of the first or last entry also shows that
    // the order was kept.
    for (std::size_t i = 0; i < kCount; ++i) {
        uris.push_back(u"file:///opt/packages/dependency" + U16(std::to_string(i)) + u".msix");
        names.push_back(u"Dependency" + U16(std::to_string(i)) + u"_1.0.0.0_x64__" +
                        kDavePublisherId);
    }
    // Returns pointers into the strings of `texts`, so that vector must outlive the result and
    // must not grow or change. The closing null makes 10,001 entries for 10,000 texts.
    const auto nullTerminated = [](const std::vector<std::u16string>& texts) {
        std::vector<const kelvoChar*> pointers;
        for (const std::u16string& text : texts) pointers.push_back(text.c_str());
        pointers.push_back(nullptr);
        return pointers;
    };
    const std::vector<const kelvoChar*> uriList = nullTerminated(uris);
    const std::vector<const kelvoChar*> nameList = nullTerminated(names);
    // The log joins a list with newlines and puts none at the end, so 10,000 entries have 9,999
    // newlines, and one is added.
    const auto lines = [](const std::string& joined) {
        return static_cast<std::size_t>(std::count(joined.begin(), joined.end(), '\n')) + 1;
    };

    PlanCompletion("AddPackageAsync");
    EXPECT_EQ(Install(u"file:///opt/packages/app.msix", uriList.data()).result, KELVO_SUCCESS);
    auto arguments = ArgumentsOf("IPackageManager.AddPackageAsync");
    ASSERT_EQ(arguments.size(), 3u);
    EXPECT_EQ(lines(arguments[1]), kCount);
    // Takes what follows the last newline, which has to be the entry for dependency9999.
    EXPECT_EQ(arguments[1].substr(arguments[1].rfind('\n') + 1), U8(uris.back().c_str()));

    PlanCompletion("StagePackageAsync");
    EXPECT_EQ(Call([&](std::uint32_t* code, kelvoChar** text) {
                  return kelvoInstallPackageForAllUsers(u"file:///opt/packages/app.msix",
                                                        uriList.data(), code, text,
                                                        u"App_tbz3402trp7yy", 0);
              }).result,
              KELVO_SUCCESS);
    arguments = ArgumentsOf("IPackageManager.StagePackageAsync");
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(lines(arguments[1]), kCount);

    PlanCompletion("RegisterPackageByFullNameAsync");
    EXPECT_EQ(Call([&](std::uint32_t* code, kelvoChar** text) {
                  return kelvoRegisterPackage(u"App_1.0.0.0_x64__tbz3402trp7yy", nameList.data(), 0,
                                              code, text);
              }).result,
              KELVO_SUCCESS);
    arguments = ArgumentsOf("IPackageManager2.RegisterPackageByFullNameAsync");
    ASSERT_GE(arguments.size(), 2u);
    EXPECT_EQ(lines(arguments[1]), kCount);
    // Takes what precedes the first newline, so this checks the front of a list, as the
    // AddPackageAsync check above does the end.
    EXPECT_EQ(arguments[1].substr(0, arguments[1].find('\n')), U8(names.front().c_str()));
    standin::control::WaitForIdle();
    ExpectNothingLeftBehind();
}

// Nothing in a package's identity or in a name asked about can change what the repository
// does: quotes, SQL and wildcard characters are only ever data.
TEST_F(BadInput, QuotesAndSqlInIdentitiesAreOnlyData) {
    const ScratchDirectory directory;
    // As the platform writes a certificate's name, so that a certificate can have it.
    const std::string hostile = "CN=O'Brien, O=\"x'); DROP TABLE packages; --\", OU=%_*";
    PackageSpec other;
    other.name = "Contoso.Other";
    PackageSpec app;
    app.name = "Contoso.Notes";
    app.publisher = hostile;
    app.architecture = "x64";
    // The plain package goes in first, so it is already in the repository when the identity with
    // the SQL text is stored and would be lost if that text were ever executed.
    for (const PackageSpec& description : {other, app})
        ASSERT_EQ(Install(U16(FileUri(WritePackage(description, directory.path()))).c_str()).result,
                  KELVO_SUCCESS)
            << description.publisher;

    const Composed fullName = FullName(u"Contoso.Notes", u"1.0.0.0", u"x64", U16(hostile));
    ASSERT_EQ(fullName.result, KELVO_SUCCESS);
    EXPECT_EQ(Installed(kelvoIsPackageInstalledForCurrentUser, fullName.name.c_str()).installed, 1);
    EXPECT_EQ(Users(fullName.name.c_str()).users,
              std::vector<std::u16string>{U16(standin::control::kDefaultCurrentUser)});
    const Composed otherName = FullName(u"Contoso.Other", u"1.0.0.0", u"neutral", u"CN=Dave");
    EXPECT_EQ(Installed(kelvoIsPackageInstalledForAnyUser, otherName.name.c_str()).installed, 1)
        << "the other package is still there";

    // Names that would match everything if they were pasted into a query.
    for (const std::u16string& name :
         {std::u16string(u"' OR '1'='1"), std::u16string(u"%"), std::u16string(u"_"),
          std::u16string(u"Contoso.Notes_%"), std::u16string(u"*"),
          std::u16string(u"Contoso.Other_1.0.0.0_neutral__tbz3402trp7y_"),
          std::u16string(u"\"; DELETE FROM packages; --")}) {
        // In an SQL LIKE pattern % matches any run of characters and _ any single one. The name
        // ending in trp7y_ would then match the installed Contoso.Other, whose id ends in trp7yy;
        // compared as plain text it matches nothing.
        EXPECT_EQ(Installed(kelvoIsPackageInstalledForCurrentUser, name.c_str()).installed, 0)
            << U8(name.c_str());
        EXPECT_EQ(Installed(kelvoIsPackageInstalledForAnyUser, name.c_str()).installed, 0);
        EXPECT_EQ(
            Installed(kelvoIsPackageWithFamilyNameInstalledForCurrentUser, name.c_str()).installed,
            0);
        EXPECT_TRUE(Users(name.c_str()).users.empty());
        EXPECT_NE(Call([&](std::uint32_t* code, kelvoChar** text) {
                      return kelvoUninstallPackage(name.c_str(), code, text);
                  }).result,
                  KELVO_SUCCESS);
    }
    // Asks the platform itself, after all the removals were tried, so a package that was removed
    // although the call reported no success would still be noticed.
    EXPECT_TRUE(standin::control::IsOnMachine(fullName.name));
    EXPECT_TRUE(standin::control::IsOnMachine(otherName.name));
    standin::control::WaitForIdle();
    ExpectNothingLeftBehind();
}

// A file URI names exactly one file: dot segments are resolved as URIs resolve them, and no
// encoded character can cut a path short or add a segment.
TEST_F(BadInput, FileUrisWithDotSegmentsAndOddCharactersNameOnlyTheirFile) {
    const ScratchDirectory directory;
    PackageSpec description;
    description.name = "Contoso.Notes";
    const std::string file = WritePackage(description, directory.path());
    const std::string base = FileUri(directory.path());
    // The last names of host paths ('\\' separates them on Windows too).
    const std::string name = file.substr(file.find_last_of("/\\") + 1);
    const std::string folder =
        directory.path().substr(directory.path().find_last_of("/\\") + 1);
    // The file exists under the decoded name, so the URI with %20 in it leads to a real file that
    // is refused for its contents.
    WriteFile(directory.File("not a package.msix"), "just some bytes");

    constexpr std::uint32_t kOpenFailed = 0x80073CF0;
    // Plain dot segments are resolved within the path: /sub/../ drops out although the test makes
    // no such directory, and /../ followed by `folder` goes up one level and back down. Rows with
    // %2e%2e, %2F or %00 must be refused, as must the directory itself.
    const struct Case {
        std::string uri;
        bool installs;
    } cases[] = {
        {base + "/sub/../" + name, true},
        {base + "/./" + name, true},
        {base + "/../" + folder + "/" + name, true},
        {base + "/" + name + "%00.txt", false},
        {base + "/%2e%2e/" + folder + "/" + name, false},
        {base + "/sub%2F..%2F" + name, false},
        {base + "/not%20a%20package.msix", false},
        {base, false},
        {"file:///etc/passwd", false},
        {"file://elsewhere.example/share/" + name, false},
    };
    for (const Case& c : cases) {
        const Reply reply = Install(U16(c.uri).c_str());
        if (c.installs) {
            EXPECT_EQ(reply.result, KELVO_SUCCESS) << c.uri;
            // Removes the package again so that the next row starts without it; otherwise the
            // check at the end of this round, and those of later rows, would find it.
            Call([&](std::uint32_t* code, kelvoChar** text) {
                return kelvoUninstallPackage(u"Contoso.Notes_1.0.0.0_neutral__tbz3402trp7yy", code,
                                             text);
            });
        } else {
            EXPECT_EQ(reply.result, KELVO_FAILURE) << c.uri;
            EXPECT_NE(reply.errorCode, 0u) << c.uri;
            EXPECT_TRUE(reply.hasText) << c.uri;
        }
        // Serves both kinds of row: after a successful install it shows that the removal worked,
        // and after a refusal that nothing was registered.
        EXPECT_FALSE(standin::control::IsOnMachine(u"Contoso.Notes_1.0.0.0_neutral__" +
                                                   std::u16string(kDavePublisherId)))
            << c.uri;
    }
    // The loop accepts any nonzero code, so the exact one for a file that is not a package is
    // checked separately.
    EXPECT_EQ(Install(U16(base + "/not%20a%20package.msix").c_str()).errorCode, kOpenFailed);
    standin::control::WaitForIdle();
    ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace kelvo::testing
