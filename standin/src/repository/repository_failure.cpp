/*
 * Turns SQLite result codes and layout mismatches into platform failures, each pairing an HRESULT
 * for callers to branch on with a sentence naming the repository. Both functions only build and
 * return the failure; throwing it is left to the caller.
 */
#include "repository/repository_failure.h"

#include <sqlite3.h>

namespace standin::repository {

PlatformFailure RepositoryFailure(int result, const std::string& repositoryName, const char* what,
                                  const std::string& detail) {
    const std::string repository = "The package repository " + repositoryName;
    // Ends the sentence, period included, so the texts below stop without one; `what` must not be
    // null.
    const std::string because = " (" + std::string(what) + ": " + detail + ").";
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ, 266, gives 10,
    // SQLITE_IOERR.
    switch (result & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return {
                kRepositoryLocked,
                repository + " is locked: another connection kept it busy past the wait" + because};
        case SQLITE_NOTADB:
            return {kRepositoryCorrupted,
                    "The file " + repositoryName + " is not a package repository" + because};
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
            return {kRepositoryCorrupted, repository + " is corrupted" + because};
        case SQLITE_CANTOPEN:
            return {kRepositoryOpenFailed, repository + " cannot be opened" + because};
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return {E_ACCESSDENIED, repository + " cannot be written" + because};
        case SQLITE_FULL:
            return {kRepositoryDiskFull, repository + " cannot grow: the disk is full" + because};
        case SQLITE_IOERR:
            return {kRepositoryIoError, repository + " cannot be read or written" + because};
        case SQLITE_NOMEM:
            return {E_OUTOFMEMORY, repository + " ran out of memory" + because};
        // Any other code lands here, even SQLITE_OK, so call this only after a failure.
        default:
            return {E_FAIL, repository + " failed" + because};
    }
}

// Shares its HRESULT with SQLITE_NOTADB and SQLITE_CORRUPT above, so only the text tells them
// apart.
PlatformFailure NotARepository(const std::string& repositoryName, const std::string& why) {
    return {kRepositoryCorrupted,
            "The file " + repositoryName + " is not a package repository (" + why + ")."};
}

}  // namespace standin::repository
