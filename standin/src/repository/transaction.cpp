#include "repository/transaction.h"

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "repository/repository_failure.h"
#include "repository/schema.h"

namespace standin::repository {
namespace {

struct Location {
    std::string file;  // empty: in memory
    bool operator==(const Location&) const = default;

    static Location FromEnvironment() {
        const char* file = std::getenv("KELVO_STANDIN_REPOSITORY");
        return {file != nullptr ? std::string(file) : std::string()};
    }
};

class Pool {
public:
    struct Taken {
        std::unique_ptr<Connection> connection;
        std::uint64_t generation = 0;
    };

    Taken Take() {
        std::unique_lock lock(mutex_);
        if (!idle_.empty()) {
            Taken taken{std::move(idle_.back()), generation_};
            idle_.pop_back();
            return taken;
        }
        const Location location = location_;
        const std::uint64_t generation = generation_;
        // A database in memory lives while one of its connections is open: the pool keeps one.
        if (location.file.empty() && !keeper_) keeper_ = Open(location, generation);
        lock.unlock();
        return {Open(location, generation), generation};
    }

    void Give(Taken taken) {
        std::unique_lock lock(mutex_);
        if (taken.generation != generation_) return;  // the connection closes outside
        idle_.push_back(std::move(taken.connection));
    }

    std::string Name() {
        std::lock_guard lock(mutex_);
        return location_.file.empty() ? std::string("in memory") : location_.file;
    }

    // Follows the environment: a repository that is no longer named closes with its connections.
    void Refresh() {
        std::vector<std::unique_ptr<Connection>> closing;
        std::unique_ptr<Connection> keeper;
        {
            std::lock_guard lock(mutex_);
            const Location now = Location::FromEnvironment();
            if (now == location_) return;
            location_ = now;
            ++generation_;
            closing.swap(idle_);
            keeper.swap(keeper_);
        }
    }

private:
    static std::unique_ptr<Connection> Open(const Location& location, std::uint64_t generation) {
        const bool inMemory = location.file.empty();
        auto connection = std::make_unique<Connection>(
            inMemory ? "file:/kelvo-standin-" + std::to_string(generation) + "?vfs=memdb"
                     : location.file,
            inMemory ? std::string("in memory") : location.file);
        PrepareConnection(*connection, inMemory);
        return connection;
    }

    std::mutex mutex_;
    Location location_ = Location::FromEnvironment();
    std::uint64_t generation_ = 0;
    std::vector<std::unique_ptr<Connection>> idle_;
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
// once instead of each polling SQLite's lock; the wait is bounded as SQLite's is.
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
        {
            std::lock_guard lock(mutex_);
            taken_ = false;
        }
        free_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable free_;
    bool taken_ = false;
};

WritersQueue& TheWriters() {
    static WritersQueue writers;
    return writers;
}

const char* BeginOf(Access access) {
    return access == Access::Write ? "BEGIN IMMEDIATE" : "BEGIN";
}

}  // namespace

struct Transaction::Lease {
    Pool::Taken taken = ThePool().Take();
    Transaction* outer = nullptr;  // none: this is the outermost

    ~Lease() {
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
    lease_ = std::make_unique<Lease>();
    connection_ = lease_->taken.connection.get();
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
