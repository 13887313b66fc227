// Reads a stand-in repository file as another program would, for the tests that end kelvo
// processes at random or at every point: is the file sound, and what does it hold.
#pragma once

#include <string>

struct sqlite3;

namespace kelvo::testing {

struct RepositoryState {
    std::string integrity;  // PRAGMA integrity_check: "ok" for a sound file
    long orphans = -1;      // rows of a package that is not on the machine
    std::string contents;   // every row of every table, in a fixed order (launch times aside)
};

RepositoryState ReadRepository(const std::string& file);

// Runs SQL on the file (several statements may be given) and returns the rows of the last
// one, one per line, its columns apart by '|'.
std::string QueryRepository(const std::string& file, const std::string& sql);

// Another program's connection that holds the strongest lock it can take while it lives
// (BEGIN EXCLUSIVE: under WAL the write lock; under a rollback journal readers are shut out too).
class HeldWriteLock {
public:
    explicit HeldWriteLock(const std::string& file);
    HeldWriteLock(const HeldWriteLock&) = delete;
    HeldWriteLock& operator=(const HeldWriteLock&) = delete;
    ~HeldWriteLock();

private:
    ::sqlite3* database_ = nullptr;
};

// Copies the repository file with its write-ahead log, as a killed process left them.
void CopyRepository(const std::string& from, const std::string& to);

}  // namespace kelvo::testing
