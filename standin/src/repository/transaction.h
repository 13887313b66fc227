// The repository's connections and transactions. Connections are pooled: a thread takes one for
// one transaction and gives it back, so readers never wait on one another in a process, and
// each connection keeps its prepared statements. The repository is the file named by the
// environment variable KELVO_STANDIN_REPOSITORY (in WAL mode), else a database in memory.
#pragma once

#include <memory>

#include "repository/database.h"

namespace standin::repository {

enum class Access {
    Single,  // one read: SQLite's own transaction around it is enough
    Read,    // several reads that must see one state
    Write,   // a change: takes the write lock at once, so that its reads stay valid; the
             // writers of one process queue for it in the process, not by polling the file
};

// One transaction of this thread. While it is open, every other Transaction of the thread joins
// it, so that a request made of many repository calls is one change. The outermost one commits
// on Commit() and rolls back when it ends uncommitted.
class Transaction {
public:
    explicit Transaction(Access access);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    Connection& Database() { return *connection_; }
    void Commit();

private:
    // The outermost writer's turn among this process's writers; given back last.
    struct WritersTurn {
        bool held = false;
        ~WritersTurn();
    };
    struct Lease;
    WritersTurn turn_;
    std::unique_ptr<Lease> lease_;  // the outermost only
    Connection* connection_;
    bool open_ = false;  // a BEGIN of its own that is not yet committed or rolled back
};

// Opens the repository that the environment names now, if it changed, and empties it in one
// transaction, keeping the connections and their statements.
void ResetRepository();

}  // namespace standin::repository
