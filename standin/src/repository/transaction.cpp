#include "repository/transaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "repository/repository_failure.h"
#include "repository/schema.h"
#include "runtime/trace.h"

namespace standin::repository {
namespace {

struct Location {
    std::string file;  // empty: in memory
    bool operator==(const Location&) const = default;

    static Location FromEnvironment() {
#ifdef _WIN32
        // SQLite takes file names as UTF-8; the variable's ANSI form cannot hold every path.
        const wchar_t* file = _wgetenv(L"KELVO_STANDIN_REPOSITORY");
        return {file != nullptr ? Utf8(reinterpret_cast<const char16_t*>(file)) : std::string()};
#else
        const char* file = std::getenv("KELVO_STANDIN_REPOSITORY");
        return {file != nullptr ? std::string(file) : std::string()};
#endif
    }
};

bool WaitForWriter(std::chrono::steady_clock::time_point until);

class Pool {
public:
    struct Taken {
        std::unique_ptr<Connection> connection;
        std::uint64_t generation = 0;
        bool writer = false;  // given back as the writers' connection
    };

    // Writers take turns, so the one connection they share is never wanted twice at once, and
    // its page cache stays valid from one change to the next: no other connection writes.
    Taken Take(bool writer) {
        std::unique_lock lock(mutex_);
        if (writer && writers_) return {std::move(writers_), generation_, true};
        if (!idle_.empty()) {
            Taken taken{std::move(idle_.back()), generation_, writer};
            idle_.pop_back();
            return taken;
        }
        const Location location = location_;
        const std::uint64_t generation = generation_;
        // A database in memory lives while one of its connections is open: the pool keeps one.
        if (location.file.empty() && !keeper_) keeper_ = Open(location, generation);
        lock.unlock();
        return {Open(location, generation), generation, writer};
    }

    void Give(Taken taken) {
        std::unique_lock lock(mutex_);
        if (taken.generation != generation_) return;  // the connection closes outside
        if (taken.writer && !writers_) {
            writers_ = std::move(taken.connection);
        } else {
            idle_.push_back(std::move(taken.connection));
        }
    }

    std::string Name() {
        std::lock_guard lock(mutex_);
        return location_.file.empty() ? std::string("in memory") : location_.file;
    }

    // Follows the environment: a repository that is no longer named closes with its connections.
    void Refresh() {
        std::vector<std::unique_ptr<Connection>> closing;
        std::unique_ptr<Connection> keeper;
        std::unique_ptr<Connection> writers;
        {
            std::lock_guard lock(mutex_);
            const Location now = Location::FromEnvironment();
            if (now == location_) return;
            location_ = now;
            ++generation_;
            closing.swap(idle_);
            keeper.swap(keeper_);
            writers.swap(writers_);
        }
    }

private:
    static std::unique_ptr<Connection> Open(const Location& location, std::uint64_t generation) {
        const bool inMemory = location.file.empty();
        auto connection = std::make_unique<Connection>(
            inMemory ? "file:/kelvo-standin-" + std::to_string(generation) + "?vfs=memdb"
                     : location.file,
            inMemory ? std::string("in memory") : location.file);
        if (inMemory) connection->WaitForWriterWith(&WaitForWriter);
        PrepareConnection(*connection, inMemory);
        return connection;
    }

    std::mutex mutex_;
    Location location_ = Location::FromEnvironment();
    std::uint64_t generation_ = 0;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::unique_ptr<Connection> writers_;  // idle
    std::unique_ptr<Connection> keeper_;
};

Pool& ThePool() {
    static Pool pool = [] {
        // SQLite's memory statistics take one process-wide mutex on every allocation, which
        // every connection then waits on; nothing here reads them. Refused (harmlessly) when
        // another part of the process has started SQLite already.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return Pool();
    }();
    return pool;
}

thread_local Transaction* current = nullptr;

// The writers of this process take their turns here, so that they hand the repository on at
// once instead of each polling SQLite's lock; the wait is bounded as SQLite's is. On a database
// in memory a writer's lock keeps every reader out, so a reader that finds it held waits here
// for the writer to give its turn back, rather than sleeping and retrying.
class WritersQueue {
public:
    void Take(const std::string& repositoryName) {
        std::unique_lock lock(mutex_);
        const auto wait = BusyWait();
        if (!free_.wait_for(lock, wait, [this] { return !taken_; }))
            throw RepositoryFailure(SQLITE_BUSY, repositoryName, "begin",
                                    "this process's other writers kept it busy; waited " +
                                        std::to_string(wait.count()) + " ms");
        taken_ = true;
    }

    void Give() {
        bool readersWait = false;
        {
            std::lock_guard lock(mutex_);
            taken_ = false;
            ++turnsGiven_;
            readersWait = readersWaiting_ > 0;
        }
        free_.notify_one();  // after the lock, so the woken thread finds it free
        if (readersWait) given_.notify_all();
    }

    // Returns once the writer holding the turn now has given it back, or at `until`; false at
    // once when no writer holds it.
    bool WaitForWriter(std::chrono::steady_clock::time_point until) {
        std::unique_lock lock(mutex_);
        if (!taken_) return false;
        const std::uint64_t turn = turnsGiven_;
        ++readersWaiting_;
        given_.wait_until(lock, until, [this, turn] { return turnsGiven_ != turn; });
        --readersWaiting_;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable free_;   // the turn is free
    std::condition_variable given_;  // a turn was given back: for readers of a database in memory
    bool taken_ = false;
    std::uint64_t turnsGiven_ = 0;
    int readersWaiting_ = 0;
};

WritersQueue& TheWriters() {
    static WritersQueue writers;
    return writers;
}

bool WaitForWriter(std::chrono::steady_clock::time_point until) {
    return TheWriters().WaitForWriter(until);
}

const char* BeginOf(Access access) {
    return access == Access::Write ? "BEGIN IMMEDIATE" : "BEGIN";
}

}  // namespace

struct Transaction::Lease {
    explicit Lease(bool writer) : taken(ThePool().Take(writer)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    Pool::Taken taken;
    Transaction* outer = nullptr;  // none: this is the outermost

    ~Lease() {
        taken.connection->SetWriting(false);
        // A connection left inside a transaction (a rollback that failed) is not given back.
        if (!taken.connection->InTransaction()) ThePool().Give(std::move(taken));
    }
};

Transaction::Transaction(Access access) : connection_(nullptr) {
    if (current != nullptr) {
        connection_ = &current->Database();
        return;
    }
    if (access == Access::Write) {
        TheWriters().Take(ThePool().Name());
        turn_.held = true;
    }
    lease_ = std::make_unique<Lease>(turn_.held);
    connection_ = lease_->taken.connection.get();
    connection_->SetWriting(turn_.held);
    if (access != Access::Single) {
        connection_->Prepare(BeginOf(access)).Run();
        open_ = true;
    }
    current = this;
}

Transaction::WritersTurn::~WritersTurn() {
    if (held) TheWriters().Give();
}

Transaction::~Transaction() {
    if (!lease_) return;
    current = nullptr;
    if (open_) {
        try {
            connection_->Prepare("ROLLBACK").Run();
        } catch (...) {
            // SQLite may have rolled back already (a full disk, say); the lease then sees
            // whether the connection is still usable.
        }
    }
}

void Transaction::Commit() {
    if (!lease_ || !open_) return;
    connection_->Prepare("COMMIT").Run();
    open_ = false;
}

void ResetRepository() {
    ThePool().Refresh();
    Transaction reset(Access::Write);
    ClearTables(reset.Database());
    reset.Commit();
}

}  // namespace standin::repository
