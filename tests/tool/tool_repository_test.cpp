// The stand-in's repository file: which one the tool uses, and that one run sees the last.
#include <filesystem>

#include "tool_test.h"

namespace kelvo::testing {
namespace {

namespace fs = std::filesystem;

class ToolRepositoryTest : public ToolTest {};

TEST_F(ToolRepositoryTest, EachRunSeesWhatTheLastOneDidUntilAReset) {
    const std::string fullName = SampleFullName();
    EXPECT_EQ(Run({"install", SamplePackage(), "--dependency", SampleFramework()}).exitCode, 0);
    EXPECT_TRUE(RunJson({"installed", fullName})["installed"].Boolean());
    EXPECT_TRUE(fs::exists(Repository()));

    const JsonValue reset = RunJson({"standin", "reset"});
    EXPECT_EQ(reset["repository"].String(), Repository());
    EXPECT_FALSE(RunJson({"installed", fullName})["installed"].Boolean());
}

TEST_F(ToolRepositoryTest, LaunchesAreRecordedWithTheirHandler) {
    Run({"install", SamplePackage(), "--dependency", SampleFramework()});
    EXPECT_EQ(Run({"launch", "contoso-notes:open"}).exitCode, 0);
    EXPECT_EQ(Run({"launch", "unclaimed-scheme:x"}).exitCode, 0);

    const JsonValue recorded = RunJson({"standin", "launches"});
    const auto& launches = recorded["launches"].Items();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0]["uri"].String(), "contoso-notes:open");
    EXPECT_EQ(launches[0]["handler"].String(), SampleFullName());
    EXPECT_EQ(launches[1]["handler"].String(), "");
}

TEST_F(ToolRepositoryTest, TheFileIsChosenByOptionThenEnvironmentThenStateDirectories) {
    const std::string home = Scratch().File("home");
    const std::string state = Scratch().File("state");
    struct Case {
        std::string what;
        std::vector<std::string> arguments;
        std::map<std::string, std::optional<std::string>> environment;
        std::string file;
    };
    const Case cases[] = {
        {"--repository wins",
         {"--repository", Scratch().File("option.sqlite")},
         {{"KELVO_STANDIN_REPOSITORY", Scratch().File("environment.sqlite")},
          {"XDG_STATE_HOME", state}},
         Scratch().File("option.sqlite")},
        {"--repository after the command, relative to the working directory",
         {"--repository=rel/given.sqlite"},
         {},
         Scratch().File("rel/given.sqlite")},
        {"then KELVO_STANDIN_REPOSITORY",
         {},
         {{"KELVO_STANDIN_REPOSITORY", Scratch().File("environment.sqlite")},
          {"XDG_STATE_HOME", state}},
         Scratch().File("environment.sqlite")},
        {"then XDG_STATE_HOME",
         {},
         {{"KELVO_STANDIN_REPOSITORY", ""}, {"XDG_STATE_HOME", state}},
         state + "/kelvo/standin.sqlite"},
        {"a relative XDG_STATE_HOME is ignored",
         {},
         {{"KELVO_STANDIN_REPOSITORY", std::nullopt}, {"XDG_STATE_HOME", "relative/state"}},
         home + "/.local/state/kelvo/standin.sqlite"},
        {"then the home directory",
         {},
         {{"KELVO_STANDIN_REPOSITORY", std::nullopt}},
         home + "/.local/state/kelvo/standin.sqlite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments{"--json", "standin", "reset"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = Run(ToolCall{arguments, c.environment, Scratch().path()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(JsonValue::Parse(run.out)["repository"].String(), c.file);
        EXPECT_TRUE(fs::is_regular_file(c.file));
    }
}

TEST_F(ToolRepositoryTest, WithoutAnyPlaceForTheFileTheToolSaysSo) {
    const ToolRun run = Run(ToolCall{{"standin", "reset"},
                                     {{"KELVO_STANDIN_REPOSITORY", std::nullopt},
                                      {"XDG_STATE_HOME", std::nullopt},
                                      {"HOME", std::nullopt}},
                                     {}});
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_NE(run.err.find("--repository"), std::string::npos) << run.err;
}

TEST_F(ToolRepositoryTest, ComposingNamesTouchesNoRepository) {
    const std::string home = Scratch().File("home");
    const ToolRun run = Run(ToolCall{
        {"family-name", "--name", "Contoso.Notes", "--arch", "x64", "--publisher", "CN=Dave"},
        {{"KELVO_STANDIN_REPOSITORY", std::nullopt}},
        {}});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(fs::exists(home + "/.local/state"));
}

TEST_F(ToolRepositoryTest, ARepositoryThatCannotBeCreatedEndsTheRunWith70) {
    WriteFile(Scratch().File("blocker"), "a file where a directory should be");
    const ToolRun run =
        Run({"--repository", Scratch().File("blocker/standin.sqlite"), "standin", "reset"});
    EXPECT_EQ(run.exitCode, 70);
    EXPECT_NE(run.err.find("cannot create the directory"), std::string::npos) << run.err;
}

// A file that is no repository: every request fails as the platform fails, with a code and a
// text, and the process ends normally (before, the first request threw through the platform and
// the run ended on a signal, or answered "Catastrophic failure").
TEST_F(ToolRepositoryTest, ARepositoryFileThatIsNoRepositoryFailsEveryRequestWithItsText) {
    WriteFile(Repository(), std::string(8192, 'x'));
    const std::vector<std::string> requests[] = {
        {"install", SamplePackage(), "--dependency", SampleFramework()},
        {"installed", SampleFullName()},
        {"users", SampleFullName()},
        {"uninstall", SampleFullName()},
        {"launch", "contoso-notes:open"},
    };
    for (const auto& request : requests) {
        SCOPED_TRACE(request.front());
        int exitCode = -1;
        const JsonValue answer = RunJson(request, &exitCode);
        EXPECT_EQ(exitCode, 1);
        EXPECT_EQ(answer["statusName"].String(), "KELVO_FAILURE");
        EXPECT_NE(answer["errorCode"].String(), "0x8000FFFF");  // never "Catastrophic failure"
        if (request.front() != "launch") {  // a failed launch carries no text
            EXPECT_NE(answer["errorText"].String(), "");
        }
    }
}

}  // namespace
}  // namespace kelvo::testing
