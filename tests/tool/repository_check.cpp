#include "repository_check.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

namespace kelvo::testing {
namespace {

class Reader {
public:
    explicit Reader(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &database_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file + ": " + sqlite3_errmsg(database_));
    }
    ~Reader() { sqlite3_close(database_); }

    // Every row of the query, each as its one text column, one per line.
    std::string Rows(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return std::string("error: ") + sqlite3_errmsg(database_);
        std::string rows;
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            rows += (text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
            rows += '\n';
        }
        if (result != SQLITE_DONE) rows += std::string("error: ") + sqlite3_errmsg(database_);
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3* database_ = nullptr;
};

constexpr const char* kContents[] = {
    "SELECT 'packages ' || quote(full_name) || quote(family_name) || quote(name) || "
    "quote(publisher) || version || ' ' || architecture || quote(resource_id) || is_framework || "
    "content_hash FROM packages ORDER BY 1",
    "SELECT 'protocols ' || quote(full_name) || quote(scheme) FROM protocols ORDER BY 1",
    "SELECT 'dependencies ' || quote(full_name) || position || quote(name) || quote(publisher) || "
    "min_version FROM dependencies ORDER BY 1",
    "SELECT 'registrations ' || quote(full_name) || sid FROM registrations ORDER BY 1",
    "SELECT 'provisioned ' || quote(family_name) FROM provisioned ORDER BY 1",
    "SELECT 'users ' || position || ' ' || sid FROM users ORDER BY 1",
    "SELECT 'settings ' || key || '=' || value FROM settings ORDER BY 1",
    "SELECT 'running ' || quote(full_name) FROM running ORDER BY 1",
    "SELECT 'launches ' || quote(uri) || quote(handler) FROM launches ORDER BY id",
};

}  // namespace

RepositoryState ReadRepository(const std::string& file) {
    Reader reader(file);
    RepositoryState state;
    state.integrity = reader.Rows("PRAGMA integrity_check");
    if (!state.integrity.empty() && state.integrity.back() == '\n') state.integrity.pop_back();
    state.orphans = std::stol(reader.Rows(
        "SELECT COUNT(*) FROM (SELECT full_name FROM protocols UNION ALL SELECT full_name FROM "
        "dependencies UNION ALL SELECT full_name FROM registrations UNION ALL SELECT full_name "
        "FROM running) WHERE full_name NOT IN (SELECT full_name FROM packages)"));
    for (const char* query : kContents) state.contents += reader.Rows(query);
    return state;
}

void CopyRepository(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    for (const char* journal : {"-wal", "-shm", "-journal"}) fs::remove(to + journal);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    // A killed process's log holds its committed changes; the index beside it is rebuilt.
    if (fs::exists(from + "-wal")) fs::copy_file(from + "-wal", to + "-wal");
}

}  // namespace kelvo::testing
