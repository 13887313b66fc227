// What the tool prints, as lines and as JSON, and its exit codes: the status numbers.
#include "tool_test.h"

namespace kelvo::testing {
namespace {

class ToolOutputTest : public ToolTest {
protected:
    // Gives the arguments only and runs nothing, so a test can pass them to Run or to RunJson.
    std::vector<std::string> InstallSample() {
        return {"install", SamplePackage(), "--dependency", SampleFramework()};
    }
};

TEST_F(ToolOutputTest, JsonOfADeploymentHoldsTheRequestAndTheOutcome) {
    // Starts at a value no expected status has, so a run that sets no exit code cannot pass for a
    // success.
    int exitCode = -1;
    const JsonValue install = RunJson(InstallSample(), &exitCode);
    EXPECT_EQ(exitCode, 0);
    // The keys are compared as a list, so a missing key, an extra key or another order fails the
    // test. A script that reads the output may depend on any of these.
    EXPECT_EQ(install.Keys(), (std::vector<std::string>{"function", "packageUri", "dependencyUris",
                                                        "forceAppShutdown", "status", "statusName",
                                                        "errorCode", "errorText"}));
    EXPECT_EQ(install["function"].String(), "kelvoInstallPackage");
    EXPECT_EQ(install["packageUri"].String(), FileUri(SamplePackage()));
    EXPECT_EQ(install["dependencyUris"].Strings(),
              std::vector<std::string>{FileUri(SampleFramework())});
    EXPECT_FALSE(install["forceAppShutdown"].Boolean());
    EXPECT_EQ(install["status"].Number(), 0);
    EXPECT_EQ(install["statusName"].String(), "KELVO_SUCCESS");
    EXPECT_EQ(install["errorCode"].String(), "0x00000000");
    // After a success the key is still there and holds null, so a reader need not test for its
    // presence first.
    EXPECT_TRUE(install["errorText"].IsNull());
}

TEST_F(ToolOutputTest, QueriesAnswerInJsonAndInLines) {
    // The queries below need the package, and no test here relies on one installed by another
    // test.
    Run(InstallSample());
    const std::string fullName = SampleFullName();

    // With --any-user the same command answers through another library function, which the next
    // check tells apart by its name.
    const JsonValue installed = RunJson({"installed", fullName, "--any-user"});
    EXPECT_EQ(installed["function"].String(), "kelvoIsPackageInstalledForAnyUser");
    EXPECT_EQ(installed["packageFullName"].String(), fullName);
    EXPECT_TRUE(installed["installed"].Boolean());

    const JsonValue users = RunJson({"users", fullName});
    EXPECT_EQ(users["users"].Strings(),
              std::vector<std::string>{"S-1-5-21-3623811015-3361044348-30300820-1001"});

    // The same query without --json. Labels are padded so that the values start in one column, and
    // a list shows its count first, then one indented entry per line.
    const ToolRun lines = Run({"users", fullName});
    EXPECT_EQ(lines.exitCode, 0);
    EXPECT_NE(lines.out.find("function:       kelvoGetInstalledPackageUsers\n"), std::string::npos);
    EXPECT_NE(lines.out.find("status:         KELVO_SUCCESS (0)\n"), std::string::npos);
    EXPECT_NE(lines.out.find("error code:     0x00000000\n"), std::string::npos);
    EXPECT_NE(lines.out.find("users:          1\n  S-1-5-21-3623811015-3361044348-30300820-1001\n"),
              std::string::npos)
        << lines.out;
    EXPECT_EQ(lines.out.find("error text"), std::string::npos) << "null is not shown";

    // No package of this family was installed. That is an answer and not a failure, so it is
    // printed as "no" with its number.
    const ToolRun family = Run({"installed", "--family", "Contoso.Notes_none"});
    EXPECT_NE(family.out.find("installed:      no (0)\n"), std::string::npos) << family.out;
}

// One call that composes a name: `key` is the JSON key the answer stands under, which differs
// between full-name and family-name, and `name` is the exact text expected there.
struct NameCase {
    std::vector<std::string> arguments;
    std::string key;
    std::string name;
};

// Publisher ids as the platform computes them (the second needs the UTF-8 to UTF-16 conversion).
const NameCase kNameCases[] = {
    {{"full-name", "--name", "Contoso.Notes", "--version", "1.4.0.0", "--arch", "x64",
      "--publisher", "CN=Dave"},
     "fullName",
     "Contoso.Notes_1.4.0.0_x64__tbz3402trp7yy"},
    {{"full-name", "--name", "Contoso.Notes", "--version", "1.4.0.0", "--arch", "neutral",
      "--publisher",
      "CN=J\xC3\xBCrgen M\xC3\xBCller, O=B\xC3\xA4"
      "ckerei Z\xC3\xBCrich, C=CH",
      "--resource-id", "de-ch"},
     "fullName",
     "Contoso.Notes_1.4.0.0_neutral_de-ch_j90cdhp8cvp0e"},
    {{"family-name", "--name", "Contoso.Notes", "--arch", "x64", "--publisher", "CN=Dave"},
     "familyName",
     "Contoso.Notes_tbz3402trp7yy"},
};

// In the first two cases a full name joins name, version, architecture, resource id and publisher
// id by underscores. Without a resource id its place stays empty, hence the double underscore in
// the first case. The family name in the third case holds only the name and the publisher id, the
// same id as in the first case because the publisher is the same.
TEST_F(ToolOutputTest, NamesAreComposedFromTheGivenFields) {
    for (const NameCase& named : kNameCases) {
        SCOPED_TRACE(named.name);
        int exitCode = -1;
        const JsonValue json = RunJson(named.arguments, &exitCode);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(json[named.key].String(), named.name);
        EXPECT_FALSE(json.Has("errorCode")) << "the name functions have no error outputs";
    }
}

TEST_F(ToolOutputTest, TextsReachJsonExactlyAndLinesOnOneLineEach) {
    // Quotes, a backslash, control characters and a character beyond the 16-bit range.
    const std::string publisher = "CN=\"Q\\uote\"\t\n\x01 \xF0\x9F\x98\x80";
    const std::vector<std::string> arguments{
        "family-name", "--name", "Contoso.Notes", "--arch", "x64", "--publisher", publisher};
    // Parsing undoes the JSON escapes, so equality here shows that the text survived both ways,
    // byte for byte.
    const JsonValue json = RunJson(arguments);
    EXPECT_EQ(json["publisher"].String(), publisher);
    EXPECT_EQ(json["status"].Number(), 0);

    // In line output the tab, the line feed and the byte 1 are written as visible escapes, so the
    // value cannot break its line. Quotes, the backslash and the character outside the 16-bit
    // range stay as they are.
    const ToolRun lines = Run(arguments);
    EXPECT_NE(lines.out.find("publisher:      CN=\"Q\\uote\"\\t\\n\\x01 \xF0\x9F\x98\x80\n"),
              std::string::npos)
        << lines.out;
}

// The exit code is the status number, and JSON names the same status.
TEST_F(ToolOutputTest, TheExitCodeIsTheStatus) {
    // These packages get a directory of their own, apart from the fixture's scratch directory.
    ScratchDirectory packages;
    PackageSpec older;
    older.name = "Contoso.Notes";
    older.publisher = kSamplePublisher;
    older.version = "1.3.0.0";
    older.architecture = "x64";
    // A copy that keeps name, publisher and architecture, so only the version and the build mark
    // set below differ from the older package.
    PackageSpec rebuilt = older;
    rebuilt.version = "1.4.0.0";
    rebuilt.buildMark = "another build of the same identity";
    const std::string olderFile = WritePackage(older, packages.path());
    const std::string rebuiltFile = WritePackage(rebuilt, packages.path());

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string name;
    };
    // The order matters: the first case installs the sample that the downgrade and the rebuilt
    // package then collide with. Every case also runs twice, once with JSON and once without, so a
    // refused install has to leave the repository such that the same request gets the same status
    // again.
    const Case cases[] = {
        {InstallSample(), 0, "KELVO_SUCCESS"},
        {InstallSample(), 0, "KELVO_SUCCESS"},  // the same package again changes nothing
        {{"install", olderFile}, 8, "KELVO_PACKAGE_DOWNGRADE"},
        {{"install", rebuiltFile, "--dependency", SampleFramework()},
         11,
         "KELVO_PACKAGE_ALREADY_EXISTS"},
        {{"install", packages.File("absent.msix")}, 1, "KELVO_FAILURE"},
        {{"full-name", "--name", "N.ame", "--version", "1.2.3", "--arch", "x64", "--publisher",
          "CN=Dave"},
         1,
         "KELVO_FAILURE"},
    };
    for (const Case& c : cases) {
        // Uses the first two arguments as the label, so a case needs at least two.
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments[1]);
        int exitCode = -1;
        const JsonValue json = RunJson(c.arguments, &exitCode);
        EXPECT_EQ(exitCode, c.status);
        EXPECT_EQ(json["status"].Number(), c.status);
        EXPECT_EQ(json["statusName"].String(), c.name);
        // The guard is for the last case: a name function fails with a status but has no error
        // code or text to check.
        if (c.status != 0 && json.Has("errorCode")) {
            EXPECT_NE(json["errorCode"].String(), "0x00000000");
            EXPECT_FALSE(json["errorText"].IsNull());
        }
        EXPECT_EQ(Run(c.arguments).exitCode, c.status) << "the same without --json";
    }
}

TEST_F(ToolOutputTest, AFailureShowsTheErrorCodeAndTextAndNoAnswer) {
    // Nothing was installed in this test, so there is no package to remove and the request fails
    // with a platform code.
    const ToolRun run = Run({"uninstall-all-users", SampleFullName()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("status:         KELVO_FAILURE (1)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("error code:     0x80073CF1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("error text:     "), std::string::npos) << run.out;

    // An answer only comes with a success.
    const std::vector<std::string> badVersion{"full-name", "--name",      "Contoso.Notes",
                                              "--version", "1.4.0",       "--arch",
                                              "x64",       "--publisher", "CN=Dave"};
    // The version has three parts where the other cases give four, so no name can be composed and
    // the key is left out altogether.
    EXPECT_FALSE(RunJson(badVersion).Has("fullName"));
    // The line form must leave the answer out too, while still showing the status.
    const ToolRun lines = Run(badVersion);
    EXPECT_NE(lines.out.find("status:         KELVO_FAILURE (1)\n"), std::string::npos);
    EXPECT_EQ(lines.out.find("full name:"), std::string::npos) << lines.out;
}

}  // namespace
}  // namespace kelvo::testing
