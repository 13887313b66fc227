/*
 * Reads and changes a repository file directly through SQLite and turns its rows into text that
 * tests can compare. One connection class runs a single statement and returns its rows or the SQL
 * error as text; the state reading and the free query build on it, each with a connection for that
 * one call. A file that cannot be opened raises instead. The lock holder keeps a transaction open
 * from construction to destruction, while the copying works on plain files, so nothing should
 * write to either repository meanwhile.
 */
#include "repository_check.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

namespace kelvo::testing {
namespace {

std::string Column(sqlite3_stmt* statement, int column) {
    // The type is asked before the text, since sqlite3_column_text may convert the value. A NULL
    // gives a null pointer and reads as NULL.
    if (sqlite3_column_type(statement, column) != SQLITE_BLOB) {
        const auto* text = sqlite3_column_text(statement, column);
        return text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
    }
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
    std::string text;
    for (int i = 0; i + 1 < sqlite3_column_bytes(statement, column); i += 2) {
        // Low byte first: 41 00 gives 0x41, 'A', while E9 00 gives 0xE9 and shows as '?'.
        const unsigned unit = bytes[i] | (bytes[i + 1] << 8);
        text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return text;
}

class Reader {
public:
    explicit Reader(const std::string& file) {
        // Without SQLITE_OPEN_CREATE a missing file raises rather than becoming a new empty
        // database.
        if (sqlite3_open_v2(file.c_str(), &database_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file + ": " + sqlite3_errmsg(database_));
    }
    ~Reader() { sqlite3_close(database_); }

    // Every row of the query, one per line, its columns apart by '|' (the UTF-16 texts that
    // the stand-in keeps as BLOBs shown as text).
    std::string Rows(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return std::string("error: ") + sqlite3_errmsg(database_);
        std::string rows;
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                if (column > 0) rows += '|';
                rows += Column(statement, column);
            }
            rows += '\n';
        }
        if (result != SQLITE_DONE) rows += std::string("error: ") + sqlite3_errmsg(database_);
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3* database_ = nullptr;
};

// The literal in front tells the tables' rows apart in the joined text, and the sort order makes
// equal contents compare equal.
constexpr const char* kContents[] = {
    "SELECT 'packages', * FROM packages ORDER BY full_name",
    "SELECT 'protocols', * FROM protocols ORDER BY full_name, scheme",
    "SELECT 'dependencies', * FROM dependencies ORDER BY full_name, position",
    "SELECT 'registrations', * FROM registrations ORDER BY full_name, sid",
    "SELECT 'provisioned', * FROM provisioned ORDER BY family_name",
    "SELECT 'users', * FROM users ORDER BY position",
    "SELECT 'settings', * FROM settings ORDER BY key",
    "SELECT 'running', * FROM running ORDER BY full_name",
    "SELECT 'launches', uri, handler FROM launches ORDER BY id",  // not the time
    "SELECT 'bundles', * FROM bundles ORDER BY full_name",
    "SELECT 'bundle_packages', * FROM bundle_packages ORDER BY bundle_full_name, position",
};

}  // namespace

RepositoryState ReadRepository(const std::string& file) {
    Reader reader(file);
    RepositoryState state;
    state.integrity = reader.Rows("PRAGMA integrity_check");
    if (!state.integrity.empty() && state.integrity.back() == '\n') state.integrity.pop_back();
    // UNION ALL counts each orphaned row, even several of one package. std::stol stops at the line
    // end after the number and raises on an error text.
    state.orphans = std::stol(reader.Rows(
        "SELECT COUNT(*) FROM (SELECT full_name FROM protocols UNION ALL SELECT full_name FROM "
        "dependencies UNION ALL SELECT full_name FROM registrations UNION ALL SELECT full_name "
        "FROM running UNION ALL SELECT full_name FROM bundle_packages) WHERE full_name NOT IN "
        "(SELECT full_name FROM packages)"));
    for (const char* query : kContents) state.contents += reader.Rows(query);
    return state;
}

std::string QueryRepository(const std::string& file, const std::string& sql) {
    Reader reader(file);
    std::string rest = sql;
    // Results and errors of all but the last statement are dropped. The cut is at each ';', so no
    // literal may hold one and the last statement must not end in one.
    for (std::size_t end; (end = rest.find(';')) != std::string::npos; rest.erase(0, end + 1))
        reader.Rows(rest.substr(0, end));
    return reader.Rows(rest);
}

HeldWriteLock::HeldWriteLock(const std::string& file) {
    // No busy timeout is set, so a lock held elsewhere fails at once. The transaction stays open
    // after the constructor returns.
    if (sqlite3_open_v2(file.c_str(), &database_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(database_, "BEGIN EXCLUSIVE; DELETE FROM launches", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot lock " + file + ": " + sqlite3_errmsg(database_));
}

HeldWriteLock::~HeldWriteLock() {
    sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(database_);
}

void CopyRepository(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    // A log left from an older target would otherwise be read together with the new main file.
    for (const char* journal : {"-wal", "-shm", "-journal"}) fs::remove(to + journal);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    // A killed process's log holds its committed changes; the index beside it is rebuilt.
    if (fs::exists(from + "-wal")) fs::copy_file(from + "-wal", to + "-wal");
}

}  // namespace kelvo::testing
