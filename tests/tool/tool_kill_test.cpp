// Every change of the repository is atomic. Each kind of request is run again and again, killed
// before its first SQL statement, then before its second, and so on until it runs whole; after
// every kill the file must be sound, hold no row of a package that is not there, be as before
// the request or as after one of its steps, and the next request must work on it.
#include <signal.h>

#include <iostream>
#include <set>

#include "repository_check.h"
#include "tool_test.h"

namespace kelvo::testing {
namespace {

using Command = std::vector<std::string>;

class ToolKillTest : public ToolTest {
protected:
    ToolRun RunKilledAt(const Command& command, long statement) {
        return RunTool(ToolCall{command,
                                {{"KELVO_STANDIN_REPOSITORY", Repository()},
                                 {"HOME", Scratch().File("home")},
                                 {"XDG_STATE_HOME", std::nullopt},
                                 {"KELVO_STANDIN_TRUST", TrustVariable()},
                                 {"KELVO_STANDIN_KILL_AT_STATEMENT", std::to_string(statement)}},
                                {}});
    }
};

TEST_F(ToolKillTest, ARequestKilledAtAnyStatementLeavesTheRepositoryAsBeforeOrAsAfterAStep) {
    const std::string fullName = SampleFullName();
    const std::string family = RunJson({"family-name", "--name", "Contoso.Notes", "--arch", "x64",
                                        "--publisher", kSamplePublisher})["familyName"]
                                   .String();
    const Command install{"install", SamplePackage(), "--dependency", SampleFramework()};
    const Command installForAll{"install-all-users", SamplePackage(),   "--family",   family,
                                "--dependency",      SampleFramework(), "--provision"};
    const struct {
        const char* what;
        std::vector<Command> before;
        Command request;
        std::size_t steps;  // the library's requests to the platform
    } requests[] = {
        {"install: add and register", {}, install, 1},
        {"uninstall: removal", {install}, {"uninstall", fullName}, 1},
        {"install for all users: staging, provisioning", {}, installForAll, 2},
        {"uninstall for all users: deprovisioning, removal",
         {installForAll},
         {"uninstall-all-users", fullName, "--family", family},
         2},
        {"register a staged package",
         {installForAll, {"uninstall", fullName}},
         {"register", fullName},
         1},
        {"launch record", {install}, {"launch", "contoso-notes:open"}, 1},
    };
    const std::string baseline = Scratch().File("baseline.sqlite");
    const std::string snapshot = Scratch().File("snapshot.sqlite");
    long points = 0;
    for (const auto& request : requests) {
        SCOPED_TRACE(request.what);
        ASSERT_EQ(Run({"standin", "reset"}).exitCode, 0);
        for (const Command& command : request.before) ASSERT_EQ(Run(command).exitCode, 0);
        CopyRepository(Repository(), baseline);
        const std::string before = ReadRepository(baseline).contents;
        ASSERT_EQ(Run(request.request).exitCode, 0);
        const std::string after = ReadRepository(Repository()).contents;
        const int againExitCode = Run(request.request).exitCode;
        const std::string afterAgain = ReadRepository(Repository()).contents;
        ASSERT_NE(before, after);

        const long pointsBefore = points;
        std::vector<std::string> seen{before};  // the states the kills left, in order
        for (long statement = 1;; ++statement) {
            ASSERT_LT(statement, 2000) << "the request never ran whole";
            CopyRepository(baseline, Repository());
            const ToolRun killed = RunKilledAt(request.request, statement);
            if (!killed.signaled) {
                EXPECT_EQ(killed.exitCode, 0) << killed.out << killed.err;
                EXPECT_EQ(ReadRepository(Repository()).contents, after);
                break;
            }
            SCOPED_TRACE("killed before statement " + std::to_string(statement));
            ASSERT_EQ(killed.exitCode, 128 + SIGKILL);
            ++points;
            CopyRepository(Repository(), snapshot);
            const RepositoryState left = ReadRepository(snapshot);
            EXPECT_EQ(left.integrity, "ok");
            EXPECT_EQ(left.orphans, 0);
            if (left.contents != seen.back()) seen.push_back(left.contents);

            const bool done = left.contents == after;
            const ToolRun next = Run(request.request);
            EXPECT_EQ(next.exitCode, done ? againExitCode : 0) << next.out << next.err;
            EXPECT_EQ(ReadRepository(Repository()).contents, done ? afterAgain : after);
        }
        std::cout << "[ kill points ] " << request.what << ": " << points - pointsBefore << '\n';
        // Each step's commit is the one point where the state moves on, and never back.
        EXPECT_LE(seen.size(), request.steps + 1);
        EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size());
    }
    RecordProperty("kill_points", static_cast<int>(points));
    std::cout << "[ kill points ] all: " << points << '\n';
}

}  // namespace
}  // namespace kelvo::testing
