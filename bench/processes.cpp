// Many kelvo processes on one repository file: 1, 8 and 64 loops, each starting one kelvo
// process after another for a fixed time (install its own package, check it, list its users,
// launch its scheme, uninstall it), and the operations per minute that they reach together.
// Every failed run is counted, and those that failed for contention (a busy repository) apart;
// afterwards the file is checked as another program reads it.
//
//   kelvo_bench_processes [--short] [--seconds=N] [--kelvo=PATH] [--benchmark_* flags]
//
// --kelvo runs another build of the tool (an older one, for a before/after comparison).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/package_builder.h"
#include "support/test_certificates.h"

// The parent's environment block, which RunTool copies for each child except for the three
// variables it sets itself.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// This and secondsPerRun are plain globals read by the loop threads without a lock. That holds
// because main sets them only while parsing arguments, before a benchmark starts.
std::string kelvoTool = KELVO_TOOL_BINARY;
double secondsPerRun = 20;
std::unique_ptr<kelvo::testing::ScratchDirectory> scratch;

// A tool that could not be started at all is returned as {true, -1, reason}, so Loop counts it
// both as failed and as crashed.
struct Run {
    bool signaled = false;
    int exitCode = 0;
    // ForContention searches this text and JsonField reads from it, so an error message is found
    // whichever stream it was printed to.
    std::string output;  // stdout and stderr together
};

// Starts the tool with `arguments` and the repository file, and waits for it.
Run RunTool(const std::vector<std::string>& arguments, const std::string& repository) {
    int ends[2];
    // Loops spawn at the same time, so both ends must be close-on-exec from the moment they exist.
    // Otherwise a child of another thread could inherit this write end and hold back the end of
    // file that the read loop below waits for. The dup2 actions give the child copies 1 and 2
    // without that flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) return {true, -1, "pipe failed"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    // The argv pointers aim into these strings, so the list is complete before the first pointer
    // is taken; a later insertion could reallocate it and leave them dangling. The environment
    // below is built in the same order.
    std::vector<std::string> words{kelvoTool};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The packages are signed by certificates the test root issued, which the tool trusts.
    std::vector<std::string> environment{"KELVO_STANDIN_REPOSITORY=" + repository,
                                         "HOME=" + scratch->path(),
                                         "KELVO_STANDIN_TRUST=" + scratch->File("test-root.cer")};
    // Inherited entries of the same three names are dropped, so that each name occurs once and the
    // child cannot pick up the caller's repository, home or trust file. The compared lengths
    // include the equals sign, so a longer name with the same beginning is kept.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "KELVO_STANDIN_REPOSITORY=", 25) != 0 &&
            std::strncmp(*entry, "HOME=", 5) != 0 &&
            std::strncmp(*entry, "KELVO_STANDIN_TRUST=", 20) != 0)
            environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, kelvoTool.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    Run run;
    // posix_spawn returns the error number instead of setting errno, which is why strerror gets
    // `spawned`.
    if (spawned != 0) {
        ::close(ends[0]);
        return {true, -1, std::string("cannot start ") + kelvoTool + ": " + std::strerror(spawned)};
    }
    char buffer[4096];
    // Reads until end of file, which comes only because the parent has closed its own copy of the
    // write end. The pipe is drained before waitpid: a child that fills it would block on writing
    // and never exit.
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            run.output.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) break;
    run.signaled = WIFSIGNALED(status);
    // Follows the shell's convention: a child killed by signal 9 gives 128 + 9 = 137, so a signal
    // can't be mistaken for success.
    run.exitCode = run.signaled ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return run;
}

// What the tool printed for one text field: "fullName":"..." of --json output.
std::string JsonField(const std::string& output, const std::string& field) {
    // The key includes the value's opening quote. In {"fullName":"A_1"} it starts at 1 and is 12
    // long, so the value starts at 13; the closing quote is at 16, and 16 - 1 - 12 = 3 characters
    // are returned. A missing field gives an empty string.
    const std::string key = "\"" + field + "\":\"";
    const std::size_t start = output.find(key);
    if (start == std::string::npos) return {};
    const std::size_t end = output.find('"', start + key.size());
    return output.substr(start + key.size(), end - start - key.size());
}

struct Package {
    std::string file;
    std::string fullName;
    std::string scheme;
};
// Kept from one run to the next and extended only by WritePackages, before the threads start, so
// the references the loops hold stay valid.
std::vector<Package> packages;  // one per loop

bool WritePackages(int count) {
    // Written before the first RunTool call, whose environment names this file as the trusted
    // certificate.
    kelvo::testing::WriteFile(
        scratch->File("test-root.cer"),
        kelvo::testing::CertificateDer(*kelvo::testing::TestRootCertificate()));
    // Adds only the packages still lacking: after the run with 1 loop, the run with 8 writes
    // numbers 1 to 7.
    for (int i = static_cast<int>(packages.size()); i < count; ++i) {
        kelvo::testing::PackageSpec description;
        description.name = "Contoso.Process" + std::to_string(i);
        description.protocols = {"contoso-process" + std::to_string(i)};
        // The tool composes the full name itself, on a repository file of its own, so the measured
        // one is not touched. Version, architecture and publisher must agree with what
        // `description` yields, since later commands find the installed package by this name.
        const Run named = RunTool({"--json", "full-name", "--name", description.name, "--version",
                                   "1.0.0.0", "--arch", "neutral", "--publisher", "CN=Dave"},
                                  scratch->File("names.sqlite"));
        const std::string fullName = JsonField(named.output, "fullName");
        if (fullName.empty()) {
            std::fprintf(stderr, "cannot compose a full name with %s: %s\n", kelvoTool.c_str(),
                         named.output.c_str());
            return false;
        }
        packages.push_back({kelvo::testing::WritePackage(description, scratch->path()), fullName,
                            description.protocols[0] + ":go"});
    }
    return true;
}

// A failed run that says the repository was busy or locked.
bool ForContention(const Run& run) {
    return run.output.find("locked") != std::string::npos ||
           run.output.find("busy") != std::string::npos ||
           run.output.find("0x80070021") != std::string::npos;
}

// Shared by all loops of a run, hence atomic. `operations` includes failed runs; `contention` and
// `crashed` are both parts of `failed`, and one run can count in both.
struct Tally {
    std::atomic<long> operations{0};
    std::atomic<long> failed{0};
    std::atomic<long> contention{0};
    std::atomic<long> crashed{0};
    std::atomic<bool> reported{false};
};

void Loop(const Package& own, const std::string& repository, Clock::time_point until,
          Tally& tally) {
    const std::vector<std::vector<std::string>> round{{"install", own.file},
                                                      {"installed", own.fullName},
                                                      {"users", own.fullName},
                                                      {"launch", own.scheme},
                                                      {"uninstall", own.fullName}};
    // The deadline is checked only between rounds, so a round once begun runs all five commands
    // and ends with the uninstall that clears the way for the next install. A failed command does
    // not end the round.
    while (Clock::now() < until) {
        for (const auto& command : round) {
            const Run run = RunTool(command, repository);
            ++tally.operations;
            if (run.exitCode == 0) continue;
            ++tally.failed;
            if (run.signaled || run.exitCode >= 128) ++tally.crashed;
            if (ForContention(run)) ++tally.contention;
            // exchange returns the previous value, so only one thread, the first to get here,
            // prints its failure.
            if (!tally.reported.exchange(true))
                std::fprintf(stderr, "first failure: kelvo %s: exit %d\n%s\n", command[0].c_str(),
                             run.exitCode, run.output.c_str());
        }
    }
}

// PRAGMA integrity_check and the rows of packages that are not there, as another program sees.
void CheckRepository(const std::string& file, benchmark::State& state) {
    sqlite3* database = nullptr;
    bool sound = false;
    // Stays -1 if the file can't be opened or the query fails, so a check that could not be made
    // is reported as inconsistent and not as zero orphans.
    long orphans = -1;
    // Without SQLITE_OPEN_CREATE a missing file is an error, instead of a new empty database that
    // would pass the integrity check.
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            sound = std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                "ok") == 0;
        sqlite3_finalize(statement);
        if (sqlite3_prepare_v2(
                database,
                "SELECT COUNT(*) FROM (SELECT full_name FROM protocols UNION ALL SELECT full_name "
                "FROM dependencies UNION ALL SELECT full_name FROM registrations UNION ALL SELECT "
                "full_name FROM running) WHERE full_name NOT IN (SELECT full_name FROM packages)",
                -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            orphans = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    // Needed after a failed open too, since SQLite usually hands back a connection even then.
    sqlite3_close(database);
    state.counters["integrity_ok"] = sound ? 1 : 0;
    state.counters["orphan_rows"] = static_cast<double>(orphans);
    if (!sound || orphans != 0) state.SkipWithError("the repository is not consistent");
}

void Processes(benchmark::State& state) {
    const int loops = static_cast<int>(state.range(0));
    if (!WritePackages(loops)) {
        state.SkipWithError("cannot write the packages");
        return;
    }
    const std::string repository = scratch->File("processes-" + std::to_string(loops) + ".sqlite");
    Tally tally;
    double elapsed = 0;
    for (auto _ : state) {
        // Resets the repository before the clock starts, so this process is in neither the time
        // nor the tally.
        if (RunTool({"standin", "reset"}, repository).exitCode != 0) {
            state.SkipWithError("kelvo standin reset failed");
            return;
        }
        const auto start = Clock::now();
        const Clock::time_point until = start + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(secondsPerRun));
        std::vector<std::thread> threads;
        for (int i = 0; i < loops; ++i)
            threads.emplace_back(Loop, std::cref(packages[static_cast<std::size_t>(i)]),
                                 std::cref(repository), until, std::ref(tally));
        // The threads hold references to `tally` and `repository`, so they must all end before
        // this function returns. The elapsed time runs to the last join and so includes rounds
        // that overran the deadline.
        for (std::thread& thread : threads) thread.join();
        // Assigned, not summed, while the tally accumulates: the rate below is right only with the
        // single iteration that main registers.
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
    }
    const double minutes = elapsed / 60.0;
    // For example, 600 operations in 20 s are 600 / (20 / 60) = 1800 per minute.
    state.counters["ops_per_min"] = static_cast<double>(tally.operations) / minutes;
    state.counters["operations"] = static_cast<double>(tally.operations);
    state.counters["failed"] = static_cast<double>(tally.failed);
    state.counters["for_contention"] = static_cast<double>(tally.contention);
    state.counters["crashed"] = static_cast<double>(tally.crashed);
    CheckRepository(repository, state);
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first because it removes the benchmark flags it recognises from argv; whatever the
    // loop below does not know is then an error.
    benchmark::Initialize(&argc, argv);
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--short") {
            quick = true;
        } else if (argument.rfind("--seconds=", 0) == 0) {
            secondsPerRun = std::atof(argument.c_str() + 10);
        } else if (argument.rfind("--kelvo=", 0) == 0) {
            kelvoTool = argument.substr(8);
        } else {
            std::fprintf(stderr,
                         "%s: unknown argument %s (besides --benchmark_*: --short, --seconds=N, "
                         "--kelvo=PATH)\n",
                         argv[0], argv[i]);
            return 2;
        }
    }
    // Applied after the loop, so --short wins over --seconds in whichever order they are given.
    if (quick) secondsPerRun = 1;
    scratch = std::make_unique<kelvo::testing::ScratchDirectory>();
    std::printf("tool: %s, %.0f s per run\n", kelvoTool.c_str(), secondsPerRun);
    benchmark::RegisterBenchmark("processes", Processes)
        ->ArgName("loops")
        ->Arg(1)
        ->Arg(8)
        ->Arg(64)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scratch.reset();
    return 0;
}
