// Several kelvo processes at once on one repository file: none waits so long that it fails,
// none crashes, and the file holds what they did.
#include <thread>

#include "repository_check.h"
#include "tool_test.h"

namespace kelvo::testing {
namespace {

// State passes between the processes only through the repository file, so every check after the
// join rests on what the file holds.
class ToolManyProcessesTest : public ToolTest {};

TEST_F(ToolManyProcessesTest, ProcessesSharingTheRepositoryAllSucceedAndLeaveItConsistent) {
    constexpr int kProcesses = 8;
    constexpr int kRounds = 4;
    // The list is filled before a thread starts and only read afterwards, so the threads share it
    // without a lock.
    struct Worker {
        std::string file;
        std::string fullName;
    };
    std::vector<Worker> workers;
    // A name and scheme of its own per worker keeps the uninstall of one from removing the package
    // another is using. Worker 3 has Contoso.Worker3 and contoso-worker3.
    for (int i = 0; i < kProcesses; ++i) {
        PackageSpec description;
        description.name = "Contoso.Worker" + std::to_string(i);
        description.protocols = {"contoso-worker" + std::to_string(i)};
        workers.push_back({WritePackage(description, Scratch().path()),
                           RunJson({"full-name", "--name", description.name, "--version", "1.0.0.0",
                                    "--arch", "neutral", "--publisher", "CN=Dave"})["fullName"]
                               .String()});
    }
    ASSERT_EQ(Run({"standin", "reset"}).exitCode, 0);

    // Each process installs, checks, launches and removes its own package, round after round,
    // and installs it once more at the end.
    std::vector<std::thread> threads;
    for (int i = 0; i < kProcesses; ++i) {
        // The index is captured by value because the loop changes it while the threads run; the
        // rest is captured by reference and outlives them, as they are joined below.
        threads.emplace_back([&, i] {
            const Worker& own = workers[static_cast<std::size_t>(i)];
            const std::string scheme = "contoso-worker" + std::to_string(i) + ":go";
            const std::vector<std::vector<std::string>> round{{"install", own.file},
                                                              {"installed", own.fullName},
                                                              {"users", own.fullName},
                                                              {"launch", scheme},
                                                              {"uninstall", own.fullName}};
            // A round ends with an uninstall, so the next install starts without the package
            // again.
            for (int r = 0; r < kRounds; ++r)
                for (const auto& command : round) {
                    const ToolRun run = Run(command);
                    EXPECT_EQ(run.exitCode, 0) << command[0] << "\n" << run.out << run.err;
                }
            // This last install leaves something to find for the check after the join.
            EXPECT_EQ(Run({"install", own.file}).exitCode, 0);
        });
    }
    for (std::thread& thread : threads) thread.join();

    const RepositoryState state = ReadRepository(Repository());
    EXPECT_EQ(state.integrity, "ok");
    EXPECT_EQ(state.orphans, 0);
    for (const Worker& worker : workers)
        EXPECT_TRUE(RunJson({"installed", worker.fullName})["installed"].Boolean())
            << worker.fullName;
    // Copied, since the parsed answer is a temporary that ends with this statement. 8 processes
    // times 4 rounds give 32 launches; the final install adds none.
    const auto launches = RunJson({"standin", "launches"})["launches"].Items();
    EXPECT_EQ(launches.size(), static_cast<std::size_t>(kProcesses * kRounds));
    for (const auto& launch : launches) EXPECT_NE(launch["handler"].String(), "");
}

// The first processes on a file that does not exist yet meet while it is made a repository
// (its write-ahead log turned on, its tables made): each waits for the others as for any change.
TEST_F(ToolManyProcessesTest, ProcessesStartingTogetherOnANewFileAllSucceed) {
    constexpr int kProcesses = 8;
    constexpr int kRounds = 5;
    std::vector<std::string> packages;
    for (int i = 0; i < kProcesses; ++i) {
        PackageSpec description;
        description.name = "Contoso.First" + std::to_string(i);
        packages.push_back(WritePackage(description, Scratch().path()));
    }
    for (int r = 0; r < kRounds; ++r) {
        const std::string file = Scratch().File("new-" + std::to_string(r) + ".sqlite");
        std::vector<std::thread> threads;
        for (int i = 0; i < kProcesses; ++i)
            threads.emplace_back([&, i] {
                const ToolRun run =
                    Run({"--repository", file, "install", packages[static_cast<std::size_t>(i)]});
                EXPECT_EQ(run.exitCode, 0) << "round " << r << "\n" << run.out << run.err;
            });
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(ReadRepository(file).integrity, "ok");
    }
}

}  // namespace
}  // namespace kelvo::testing
