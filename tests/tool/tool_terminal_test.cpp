// The note while a call blocks: on a terminal, once the call has waited a while, naming what it
// waits for. The call is held up for real: the test holds the stand-in's repository write lock,
// which an install then waits for (readers do not), and lets go as soon as the note has come (or
// the stand-in gives up).
#include <sqlite3.h>

#include "tool_test.h"

namespace kelvo::testing {
namespace {

constexpr char kNote[] =
    "kelvo: waiting for the deployment service to add the package (at most ten minutes)...";

// Holds the repository's write lock from construction until Release().
class RepositoryLock {
public:
    explicit RepositoryLock(const std::string& file) {
        if (sqlite3_open(file.c_str(), &database_) != SQLITE_OK ||
            sqlite3_exec(database_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot lock " << file << ": " << sqlite3_errmsg(database_);
    }
    RepositoryLock(const RepositoryLock&) = delete;
    RepositoryLock& operator=(const RepositoryLock&) = delete;
    ~RepositoryLock() {
        Release();
        sqlite3_close(database_);
    }
    void Release() {
        if (held_) sqlite3_exec(database_, "COMMIT", nullptr, nullptr, nullptr);
        held_ = false;
    }

private:
    sqlite3* database_ = nullptr;
    bool held_ = true;
};

class ToolTerminalTest : public ToolTest {};

TEST_F(ToolTerminalTest, ABlockedCallIsNotedOnTheTerminal) {
    ASSERT_EQ(Run({"standin", "reset"}).exitCode, 0);  // the repository exists, to be locked
    RepositoryLock lock(Repository());
    ToolCall call{{"install", SamplePackage(), "--dependency", SampleFramework()}, {}, {}};
    call.errorOnTerminal = true;
    call.onError = [&lock](const std::string& err) {
        if (err.find(kNote) != std::string::npos) lock.Release();
    };
    const ToolRun run = Run(call);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, std::string(kNote) + "\r\n");
    EXPECT_NE(run.out.find("KELVO_SUCCESS"), std::string::npos) << run.out;
}

TEST_F(ToolTerminalTest, AQuickCallSaysNothingOnTheTerminal) {
    ToolCall call{{"installed", "Contoso.Notes_1.4.0.0_x64__es6m0kbsra3kr"}, {}, {}};
    call.errorOnTerminal = true;
    const ToolRun run = Run(call);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace kelvo::testing
