// The stand-in's repository file: which one the tool uses, and that one run sees the last.
#include <filesystem>

#include "repository_check.h"
#include "tool_test.h"

namespace kelvo::testing {
namespace {

namespace fs = std::filesystem;

class ToolRepositoryTest : public ToolTest {};

// Each Run starts a new process, so the repository file is what carries the installed package from
// one to the next.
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
    // A scheme that no package claims still counts as a successful launch and is recorded, with an
    // empty handler.
    EXPECT_EQ(Run({"launch", "unclaimed-scheme:x"}).exitCode, 0);

    // Kept in a variable because launches refers to an array inside it; taken from a temporary,
    // the reference would dangle.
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
    // Cases go from the strongest source to the weakest, and the first and third also set weaker
    // ones, so the result shows which wins. An empty KELVO_STANDIN_REPOSITORY counts as not set:
    // the fourth case then gets its file from XDG_STATE_HOME.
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
        // The case's arguments follow the command, so the second case runs --json standin reset
        // --repository=rel/given.sqlite and shows that the option is taken there too.
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // The run starts in the scratch directory, against which rel/given.sqlite resolves to the
        // expected path.
        const ToolRun run = Run(ToolCall{arguments, c.environment, Scratch().path()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(JsonValue::Parse(run.out)["repository"].String(), c.file);
        EXPECT_TRUE(fs::is_regular_file(c.file));
    }
}

TEST_F(ToolRepositoryTest, WithoutAnyPlaceForTheFileTheToolSaysSo) {
    // With all three variables removed and no option given, no rule yields a path.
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
    // Without the variable, a repository would be made under the home directory, as the last case
    // of the table above shows, so a missing .local/state there proves that none was made.
    const ToolRun run = Run(ToolCall{
        {"family-name", "--name", "Contoso.Notes", "--arch", "x64", "--publisher", "CN=Dave"},
        {{"KELVO_STANDIN_REPOSITORY", std::nullopt}},
        {}});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(fs::exists(home + "/.local/state"));
}

TEST_F(ToolRepositoryTest, ARepositoryThatCannotBeCreatedEndsTheRunWith70) {
    // A plain file in the parent's place makes creating the directory fail whatever rights the
    // test runs with.
    WriteFile(Scratch().File("blocker"), "a file where a directory should be");
    const ToolRun run =
        Run({"--repository", Scratch().File("blocker/standin.sqlite"), "standin", "reset"});
    // Not the 64 of a run that finds no place for the file: here the place is known but unusable.
    EXPECT_EQ(run.exitCode, 70);
    EXPECT_NE(run.err.find("cannot create the directory"), std::string::npos) << run.err;
}

TEST_F(ToolRepositoryTest, QueriesAnswerWhileAnotherProgramHoldsTheWriteLock) {
    const std::string fullName = SampleFullName();
    ASSERT_EQ(Run({"install", SamplePackage(), "--dependency", SampleFramework()}).exitCode, 0);
    // Taken only after the install, which needs the write lock itself, and held until the test
    // ends. Readers of a write-ahead log see the last commit, so they need not wait.
    const HeldWriteLock lock(Repository());
    // Any wait for the lock would end in a failure at once.
    const std::map<std::string, std::optional<std::string>> noWait{
        {"KELVO_STANDIN_BUSY_WAIT_MS", "1"}};
    const ToolRun installed = Run(ToolCall{{"--json", "installed", fullName}, noWait, {}});
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    EXPECT_TRUE(JsonValue::Parse(installed.out)["installed"].Boolean());
    const ToolRun users = Run(ToolCall{{"--json", "users", fullName}, noWait, {}});
    ASSERT_EQ(users.exitCode, 0) << users.out << users.err;
    EXPECT_EQ(JsonValue::Parse(users.out)["users"].Items().size(), 1u) << users.out;
}

TEST_F(ToolRepositoryTest, AFileOfTheFirstLayoutKeepsItsPackagesAndGetsTheLaterIndexes) {
    const std::string fullName = SampleFullName();
    ASSERT_EQ(Run({"install", SamplePackage(), "--dependency", SampleFramework()}).exitCode, 0);
    // The first layout: the same tables, without the layout number and the later indexes.
    constexpr char kIndexes[] =
        "SELECT 'index ' || name FROM sqlite_master WHERE name IN ('protocols_by_package', "
        "'dependencies_by_package', 'registrations_by_user') ORDER BY name";
    // Shows that a current file has all three indexes, so that their return after the drops is the
    // upgrade's work.
    ASSERT_EQ(QueryRepository(Repository(), kIndexes),
              "index dependencies_by_package\nindex protocols_by_package\n"
              "index registrations_by_user\n");
    // 0 is also what SQLite gives a file whose user_version was never set, hence a file without a
    // layout number.
    QueryRepository(Repository(),
                    "DROP INDEX protocols_by_package; DROP INDEX dependencies_by_package; "
                    "DROP INDEX registrations_by_user; PRAGMA user_version = 0");
    // QueryRepository returns the outcome of its last statement alone, so this is what tells
    // whether the drops worked.
    ASSERT_EQ(QueryRepository(Repository(), kIndexes), "");

    // A mere query is enough to bring the file up to date.
    EXPECT_TRUE(RunJson({"installed", fullName})["installed"].Boolean());
    EXPECT_EQ(QueryRepository(Repository(), kIndexes),
              "index dependencies_by_package\nindex protocols_by_package\n"
              "index registrations_by_user\n");
}

TEST_F(ToolRepositoryTest, AFileWhoseRegistrationsLackTheirUsersPositionsGetsThemInUserOrder) {
    const std::string fullName = SampleFullName();
    ASSERT_EQ(Run({"install", SamplePackage(), "--dependency", SampleFramework()}).exitCode, 0);
    // Read before the file is changed, since a run of the tool afterwards would upgrade it too
    // early.
    const std::string current = RunJson({"standin", "users"})["currentUser"].String();
    // Layout 1: registrations without their user's position and its index. Beside the caller, a
    // user added later whose SID sorts first, and one the repository does not know, sorting last.
    const std::string addedLater = "S-1-5-21-1-1";
    const std::string unknown = "S-1-5-21-9-9";
    // One statement per call, so that an error in each is seen. SQLite drops no column that an
    // index uses, so the index goes first, and the two-column inserts fit only once user_position
    // is gone. The last insert copies just the rows of addedLater: with the caller's rows
    // included, the unknown user would get each registration twice.
    for (const std::string& statement : std::vector<std::string>{
             "DROP INDEX registrations_in_user_order",
             "ALTER TABLE registrations DROP COLUMN user_position",
             "INSERT INTO users (sid) VALUES ('" + addedLater + "')",
             "INSERT INTO registrations SELECT full_name, '" + addedLater + "' FROM registrations",
             "INSERT INTO registrations SELECT full_name, '" + unknown +
                 "' FROM registrations WHERE sid = '" + addedLater + "'",
             "PRAGMA user_version = 1",
         })
        ASSERT_EQ(QueryRepository(Repository(), statement), "") << statement;
    const auto users = [&] {
        const JsonValue answer = RunJson({"users", fullName});
        std::vector<std::string> sids;
        for (const auto& sid : answer["users"].Items()) sids.push_back(sid.String());
        return sids;
    };

    // The SID missing from the users comes first, then the known users in the order they were
    // added. By SID alone, addedLater would lead and unknown would end the list.
    EXPECT_EQ(users(), (std::vector<std::string>{unknown, current, addedLater}));
    // The upgrade goes on to layout 4 rather than stopping at 2. The digit comes with the line end
    // that each row gets.
    EXPECT_EQ(QueryRepository(Repository(), "PRAGMA user_version"), "4\n");
    EXPECT_EQ(QueryRepository(Repository(),
                              "SELECT name FROM sqlite_master WHERE name = "
                              "'registrations_in_user_order'"),
              "registrations_in_user_order\n");
    // Once added, the unknown user is the last of the users, and its registration moves from the
    // front of the list to the end.
    ASSERT_EQ(Run({"standin", "users", "add", unknown}).exitCode, 0);
    EXPECT_EQ(users(), (std::vector<std::string>{current, addedLater, unknown}));
}

TEST_F(ToolRepositoryTest, AFileWithoutTheTrustStoreKeepsItsPackagesAndGetsAnEmptyStore) {
    const std::string fullName = SampleFullName();
    ASSERT_EQ(Run({"install", SamplePackage(), "--dependency", SampleFramework()}).exitCode, 0);
    // Layout 2: everything but the trusted certificates.
    ASSERT_EQ(
        QueryRepository(Repository(), "DROP TABLE trusted_certificates; PRAGMA user_version = 2"),
        "");

    // The query upgrades the file from layout 2, and the package must outlast that.
    EXPECT_TRUE(RunJson({"installed", fullName})["installed"].Boolean());
    EXPECT_EQ(QueryRepository(Repository(), "PRAGMA user_version"), "4\n");
    // A missing table would give an error text here, so 0 shows both that the store exists and
    // that it is empty.
    EXPECT_EQ(QueryRepository(Repository(), "SELECT COUNT(*) FROM trusted_certificates"), "0\n");
}

TEST_F(ToolRepositoryTest, AFileWithoutBundlesGetsTheirTablesAndTellsResourcePackagesApart) {
    const std::string fullName = SampleFullName();
    ASSERT_EQ(Run({"install", SamplePackage(), "--dependency", SampleFramework()}).exitCode, 0);
    // Layout 3: no bundles, and packages without their kind; a row with a resource id stands for
    // a resource package of that layout.
    for (const std::string& statement : std::vector<std::string>{
             "DROP TABLE bundles", "DROP TABLE bundle_packages",
             "DROP INDEX IF EXISTS bundle_packages_by_package",
             "ALTER TABLE packages DROP COLUMN is_resource",
             "ALTER TABLE packages DROP COLUMN main_name",
             "ALTER TABLE packages DROP COLUMN main_publisher",
             "ALTER TABLE dependencies DROP COLUMN optional",
             "INSERT INTO packages SELECT 'resource', family_name, name, publisher, version, "
             "architecture, CAST('split.scale-200' AS BLOB), is_framework, content_hash FROM "
             "packages LIMIT 1",
             "PRAGMA user_version = 3"})
        ASSERT_EQ(QueryRepository(Repository(), statement), "") << statement;

    EXPECT_TRUE(RunJson({"installed", fullName})["installed"].Boolean());
    EXPECT_EQ(QueryRepository(Repository(), "PRAGMA user_version"), "4\n");
    // The condition takes in both the rows marked as resources and the added row, so a single line
    // proves that this row was marked and that no other package was.
    EXPECT_EQ(QueryRepository(Repository(),
                              "SELECT CAST(full_name AS TEXT), is_resource FROM packages WHERE "
                              "is_resource OR full_name = 'resource'"),
              "resource|1\n");
    EXPECT_EQ(QueryRepository(Repository(), "SELECT COUNT(*) FROM bundles"), "0\n");
    // The dependencies recorded before the upgrade must not turn optional when the dropped column
    // comes back.
    EXPECT_EQ(QueryRepository(Repository(), "SELECT COUNT(*) FROM dependencies WHERE optional"),
              "0\n");
}

// A file that is no repository: every request fails as the platform fails, with a code and a
// text, and the process ends normally (before, the first request threw through the platform and
// the run ended on a signal, or answered "Catastrophic failure").
TEST_F(ToolRepositoryTest, ARepositoryFileThatIsNoRepositoryFailsEveryRequestWithItsText) {
    // The content matters: an empty file would pass as a new SQLite database, whereas 8192 bytes
    // without SQLite's header do not.
    WriteFile(Repository(), std::string(8192, 'x'));
    // Changes and queries alike, since each must open the repository and meets the same failure.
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
        // An ordinary failure code: a run ended by a signal would give 128 plus the signal.
        EXPECT_EQ(exitCode, 1);
        EXPECT_EQ(answer["statusName"].String(), "KELVO_FAILURE");
        // ERROR_PACKAGE_REPOSITORY_CORRUPTED, never "Catastrophic failure".
        EXPECT_EQ(answer["errorCode"].String(), "0x80073CFE");
        EXPECT_NE(answer["errorText"].String().find(Repository() + " is not a package repository"),
                  std::string::npos)
            << answer["errorText"].String();
    }
}

// A change meets another program's write lock: it waits a bounded time, then fails with the
// lock's code and a text naming the file, the process ends normally, and nothing is changed.
TEST_F(ToolRepositoryTest, AChangeThatMeetsAHeldWriteLockFailsWithTheLockAndItsText) {
    // HeldWriteLock creates no file and deletes from launches, so the repository and its tables
    // must exist before it.
    ASSERT_EQ(Run({"standin", "reset"}).exitCode, 0);
    const std::map<std::string, std::optional<std::string>> shortWait{
        {"KELVO_STANDIN_BUSY_WAIT_MS", "50"}};
    {
        // The inner block ends the lock before the last two runs, one of which has to write.
        const HeldWriteLock lock(Repository());
        const ToolRun install =
            Run(ToolCall{{"--json", "install", SamplePackage(), "--dependency", SampleFramework()},
                         shortWait,
                         {}});
        EXPECT_EQ(install.exitCode, 1) << install.out << install.err;
        const JsonValue answer = JsonValue::Parse(install.out);
        EXPECT_EQ(answer["errorCode"].String(), "0x80070021");  // ERROR_LOCK_VIOLATION
        EXPECT_NE(answer["errorText"].String().find(Repository()), std::string::npos)
            << answer["errorText"].String();
    }
    // The failed install left no package behind, and the same request succeeds once the lock is
    // gone.
    EXPECT_FALSE(RunJson({"installed", SampleFullName()})["installed"].Boolean());
    EXPECT_EQ(Run({"install", SamplePackage(), "--dependency", SampleFramework()}).exitCode, 0);
}

}  // namespace
}  // namespace kelvo::testing
