// Command lines the tool cannot run, and its help.
#include <filesystem>

#include "tool_test.h"

namespace kelvo::testing {
namespace {

class ToolUsageTest : public ToolTest {};

// The arguments leave out the program's name. The complaint is a fragment that must occur
// somewhere in the message, not the whole message.
struct UsageCase {
    std::vector<std::string> arguments;
    std::string complaint;
};

const UsageCase kUsageCases[] = {
    {{"--repository", "x.sqlite"}, "missing command"},
    {{"instal", "app.msix"}, "unknown command 'instal'"},
    {{"--bogus", "users", "X"}, "unknown option --bogus"},
    {{"install"}, "missing <uri>"},
    {{"install", "app.msix", "other.msix"}, "unexpected argument 'other.msix'"},
    {{"install", "app.msix", "--dependency"}, "--dependency needs a value"},
    {{"install", "app.msix", "--force"}, "unknown option --force"},
    {{"install", "app.msix", "--force-app-shutdown=yes"}, "--force-app-shutdown takes no value"},
    {{"install-all-users", "app.msix"}, "missing --family <name>"},
    {{"install-all-users", "app.msix", "--family", "F", "--family=G"},
     "--family is given more than once"},
    {{"register"}, "missing <full-name>"},
    {{"uninstall", "A", "B"}, "unexpected argument 'B'"},
    {{"uninstall-all-users", "A", "--provision"}, "unknown option --provision"},
    {{"installed"}, "missing <full-name> (or --family <name>)"},
    {{"installed", "A_1.0.0.0_x64__id", "--family", "A_id"}, "not both"},
    {{"installed", "--family", "A_id", "--any-user"}, "current user only"},
    {{"users"}, "missing <full-name>"},
    {{"full-name", "--name", "A", "--version", "1.0.0.0", "--arch", "x64"},
     "missing --publisher <publisher>"},
    {{"family-name", "--name", "A", "--arch", "x64", "--publisher", "P", "--version", "1.0.0.0"},
     "unknown option --version"},
    {{"launch"}, "missing <uri>"},
    {{"users", "\xff\xfe"}, "<full-name> is not valid UTF-8"},
    {{"launch", "contoso-notes:\xc3"}, "<uri> is not valid UTF-8"},
    // A surrogate's code in UTF-8 form. (A path may hold any bytes: they are percent-encoded.)
    {{"install", "app.msix", "--dependency", "file:///\xed\xa0\x80.msix"},
     "--dependency is not valid UTF-8"},
    {{"standin"}, "missing <control>"},
    {{"standin", "wipe"}, "unknown stand-in control 'wipe'"},
    {{"standin", "reset", "now"}, "usage: kelvo standin reset"},
    {{"standin", "caller", "root"}, "'elevated' or 'standard', not 'root'"},
    {{"standin", "users", "add"}, "usage: kelvo standin users"},
    {{"standin", "users", "add", "bob"}, "'bob' is not a SID"},
    {{"standin", "users", "remove", "S-1-5-21-1-2-3-1003"}, "usage: kelvo standin users"},
    {{"standin", "apps", "run", "A B"}, "without spaces"},
    {{"standin", "apps", "start", "A_1.0.0.0_x64__id"}, "usage: kelvo standin apps"},
    {{"--repository", "", "standin", "reset"}, "--repository needs a file name"},
    {{"standin", "machine", "x64"}, "usage: kelvo standin machine"},
    {{"standin", "machine", "--architecture", "neutral"}, "x86, x64, arm or arm64, not 'neutral'"},
    {{"standin", "machine", "--os-version", "10.0.22631"}, "four parts of 0 to 65535"},
    {{"standin", "machine", "--os-version", "10.0.65536.0"}, "four parts of 0 to 65535"},
    {{"standin", "machine", "--os-version", "0.0.22631.0"}, "a major version above 0"},
    {{"standin", "machine", "--languages", "de-DE,"}, "a list of language tags"},
    {{"standin", "machine", "--device-family", ""}, "a name such as Windows.Desktop"},
    {{"standin", "users", "--architecture", "x86"}, "an option of 'kelvo standin machine'"},
    {{"--repository", "a.sqlite", "users", "X", "--repository", "b.sqlite"},
     "--repository is given more than once"},
};

TEST_F(ToolUsageTest, ABadCommandLineExits64WithAMessageAndDoesNothing) {
    for (const UsageCase& usage : kUsageCases) {
        std::string line;
        // The joined line serves only the failure message. An empty argument shows up there as a
        // doubled space, as in the case that gives --repository an empty name.
        for (const std::string& word : usage.arguments) line += " " + word;
        SCOPED_TRACE("kelvo" + line);
        const ToolRun run = Run(usage.arguments);
        EXPECT_EQ(run.exitCode, 64);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(usage.complaint), std::string::npos) << run.err;
        // rfind with position 0 can match only at the very start, so this asks whether the message
        // begins with the program's name.
        EXPECT_EQ(run.err.rfind("kelvo", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << "points to the help: " << run.err;
    }
    // No request reached the platform, so it never opened a repository.
    EXPECT_FALSE(std::filesystem::exists(Repository()));
}

// With --json, a usage error is one JSON object on standard output, like every other outcome.
TEST_F(ToolUsageTest, WithJsonABadCommandLineIsAJsonObjectToo) {
    for (const UsageCase& usage : kUsageCases) {
        // The option goes in front of the case's own words. Behind the case that ends in
        // --dependency it could be taken for the missing value, and the complaint would change.
        std::vector<std::string> words{"--json"};
        words.insert(words.end(), usage.arguments.begin(), usage.arguments.end());
        std::string line;
        for (const std::string& word : words) line += " " + word;
        SCOPED_TRACE("kelvo" + line);
        const ToolRun run = Run(words);
        EXPECT_EQ(run.exitCode, 64);
        // The streams swap roles compared with the plain form: there standard output stays empty,
        // here standard error does.
        EXPECT_EQ(run.err, "");
        const JsonValue error = JsonValue::Parse(run.out);
        EXPECT_EQ(error["error"].String(), "usage");
        EXPECT_NE(error["message"].String().find(usage.complaint), std::string::npos) << run.out;
        // The object repeats the exit status, so the two must agree.
        EXPECT_EQ(error["exitCode"].Number(), 64);
    }
    // Here --json comes last and still takes effect. As the command was recognised, the object
    // names it and carries its synopsis.
    const JsonValue known = JsonValue::Parse(Run({"install-all-users", "app.msix", "--json"}).out);
    EXPECT_EQ(known["command"].String(), "install-all-users");
    EXPECT_EQ(known["usage"].String().rfind("kelvo install-all-users <uri> --family <name>", 0),
              0u);
    // A misspelled command leaves nothing to name, so the member is null and does not echo the
    // word.
    const JsonValue unknown = JsonValue::Parse(Run({"--json", "instal"}).out);
    EXPECT_TRUE(unknown["command"].IsNull());
    EXPECT_FALSE(std::filesystem::exists(Repository()));
}

TEST_F(ToolUsageTest, WithoutArgumentsTheUsageIsShown) {
    // The vector type is written out because an empty pair of braces could stand for a ToolCall
    // just as well, and the overload would be ambiguous.
    const ToolRun run = Run(std::vector<std::string>{});
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, Run({"--help"}).out) << "the program's help, on standard error";
}

TEST_F(ToolUsageTest, DashHIsHelp) {
    EXPECT_EQ(Run({"-h"}).out, Run({"--help"}).out);
    // The install line has no package, which by itself would end in 64; asking for help comes
    // first. The option may stand before or behind the command, with the same text as the result.
    const ToolRun asked = Run({"install", "-h"});
    EXPECT_EQ(asked.exitCode, 0);
    EXPECT_EQ(asked.out, Run({"install", "--help"}).out);
    EXPECT_EQ(Run({"-h", "install"}).out, asked.out);
}

TEST_F(ToolUsageTest, WithJsonHelpAndVersionAreJsonToo) {
    // The JSON member must decode to exactly the plain output, line breaks included.
    EXPECT_EQ(RunJson({"--help"})["help"].String(), Run({"--help"}).out);
    EXPECT_EQ(RunJson({"users", "--help"})["help"].String(), Run({"users", "--help"}).out);
    // The JSON form holds the bare version. The program's name and the line break are put back
    // here to rebuild the plain line.
    EXPECT_EQ("kelvo " + RunJson({"--version"})["version"].String() + "\n", Run({"--version"}).out);
}

// The plain counterpart of the usage member that the JSON test checks.
TEST_F(ToolUsageTest, AnErrorInAKnownCommandShowsItsSynopsis) {
    const ToolRun run = Run({"install-all-users", "app.msix"});
    EXPECT_NE(run.err.find("usage: kelvo install-all-users <uri> --family <name>"),
              std::string::npos)
        << run.err;
}

// This list is kept by hand: the two help tests below look only for the names in it, so a new
// command goes unchecked until it is added.
const char* const kCommands[] = {"install",
                                 "install-all-users",
                                 "register",
                                 "uninstall",
                                 "uninstall-all-users",
                                 "installed",
                                 "users",
                                 "full-name",
                                 "family-name",
                                 "launch",
                                 "standin"};

TEST_F(ToolUsageTest, TheProgramsHelpListsEveryCommand) {
    // The vectors are spelled out because a loop over a braced list needs elements of one known
    // type.
    for (const std::vector<std::string>& asked :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"help"}}) {
        const ToolRun run = Run(asked);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        // The line break and two spaces in front, and the space behind, tie the match to a whole
        // name at the start of an entry. Otherwise the entry for install-all-users would also
        // satisfy the search for install.
        for (const char* command : kCommands)
            EXPECT_NE(run.out.find(std::string("\n  ") + command + " "), std::string::npos)
                << command;
        EXPECT_NE(run.out.find("Exit status"), std::string::npos);
    }
}

TEST_F(ToolUsageTest, EveryCommandHasItsHelpEvenWithAnIncompleteCommandLine) {
    for (const char* command : kCommands) {
        SCOPED_TRACE(command);
        const ToolRun asked = Run({command, "--help"});
        EXPECT_EQ(asked.exitCode, 0);
        // The space behind the name again keeps install apart from install-all-users.
        EXPECT_EQ(asked.out.rfind(std::string("usage: kelvo ") + command + " ", 0), 0u)
            << asked.out;
        EXPECT_NE(asked.out.find("--json"), std::string::npos);
        // All three ways to ask must give the same text, whichever side of the command the request
        // stands on.
        EXPECT_EQ(Run({"help", command}).out, asked.out);
        EXPECT_EQ(Run({"--help", command}).out, asked.out);
    }
    EXPECT_FALSE(std::filesystem::exists(Repository()));
}

TEST_F(ToolUsageTest, VersionNamesTheProject) {
    const ToolRun run = Run({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    // Only the start is checked, so the test holds for any version number.
    EXPECT_EQ(run.out.rfind("kelvo ", 0), 0u) << run.out;
}

}  // namespace
}  // namespace kelvo::testing
