#include "repository/schema.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "repository/database.h"
#include "repository/repository_failure.h"
#include "standin/control.h"

namespace standin::repository {
namespace {

// The layout's number, kept in the file's user_version. A file of the first layout (0, before
// the number was kept) holds the same tables and gets the indexes added; one of layout 1 has
// registrations without their user's position, which it gets with its index; one of layout 2
// has no trusted certificates, and gets their empty table; one of layout 3 keeps no bundles and
// does not tell resource and optional packages apart nor optional dependencies, and gets these
// (below).
constexpr std::int64_t kLayout = 4;

constexpr char kTables[] = R"sql(
CREATE TABLE IF NOT EXISTS packages (
  full_name BLOB PRIMARY KEY, family_name BLOB NOT NULL, name BLOB NOT NULL,
  publisher BLOB NOT NULL, version INTEGER NOT NULL, architecture INTEGER NOT NULL,
  resource_id BLOB NOT NULL, is_framework INTEGER NOT NULL, content_hash TEXT NOT NULL,
  is_resource INTEGER NOT NULL DEFAULT 0, main_name BLOB NOT NULL DEFAULT x'',
  main_publisher BLOB NOT NULL DEFAULT x'');
CREATE TABLE IF NOT EXISTS protocols (full_name BLOB NOT NULL, scheme BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS dependencies (
  full_name BLOB NOT NULL, position INTEGER NOT NULL, name BLOB NOT NULL,
  publisher BLOB NOT NULL, min_version INTEGER NOT NULL, optional INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS registrations (
  full_name BLOB NOT NULL, sid TEXT NOT NULL, user_position INTEGER, PRIMARY KEY (full_name, sid));
CREATE TABLE IF NOT EXISTS provisioned (family_name BLOB PRIMARY KEY);
CREATE TABLE IF NOT EXISTS users (position INTEGER PRIMARY KEY AUTOINCREMENT, sid TEXT UNIQUE);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS running (full_name BLOB PRIMARY KEY);
CREATE TABLE IF NOT EXISTS launches (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uri BLOB NOT NULL, handler BLOB NOT NULL,
  time_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS trusted_certificates (der BLOB PRIMARY KEY);
CREATE TABLE IF NOT EXISTS bundles (
  full_name BLOB PRIMARY KEY, family_name BLOB NOT NULL, name BLOB NOT NULL,
  publisher BLOB NOT NULL, version INTEGER NOT NULL, content_hash TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS bundle_packages (
  bundle_full_name BLOB NOT NULL, position INTEGER NOT NULL, full_name BLOB NOT NULL,
  PRIMARY KEY (bundle_full_name, position));
)sql";

// A registration keeps its user's position (null for a user the repository does not know), so
// that a package's users come out of registrations_in_user_order already in user order: a sort
// of a package's registrations would grow faster than their number.
constexpr char kIndexes[] = R"sql(
CREATE INDEX IF NOT EXISTS packages_by_family ON packages(family_name);
CREATE INDEX IF NOT EXISTS protocols_by_package ON protocols(full_name);
CREATE INDEX IF NOT EXISTS dependencies_by_package ON dependencies(full_name, position);
CREATE INDEX IF NOT EXISTS registrations_by_user ON registrations(sid);
CREATE INDEX IF NOT EXISTS registrations_in_user_order
  ON registrations(full_name, user_position, sid);
CREATE INDEX IF NOT EXISTS bundle_packages_by_package ON bundle_packages(full_name);
)sql";

constexpr const char* kClear[] = {
    "DELETE FROM packages",        "DELETE FROM protocols",
    "DELETE FROM dependencies",    "DELETE FROM registrations",
    "DELETE FROM provisioned",     "DELETE FROM users",
    "DELETE FROM settings",        "DELETE FROM running",
    "DELETE FROM launches",        "DELETE FROM trusted_certificates",
    "DELETE FROM bundles",         "DELETE FROM bundle_packages",
    "DELETE FROM sqlite_sequence",
};

std::int64_t Layout(Connection& connection) {
    auto query = connection.Prepare("PRAGMA user_version");
    return query.Step() ? query.Integer(0) : 0;
}

void Seed(Connection& connection) {
    for (const char* sid : {control::kDefaultCurrentUser, control::kDefaultOtherUser})
        connection.Prepare("INSERT OR IGNORE INTO users (sid) VALUES (?)")
            .Bind(1, std::string_view(sid))
            .Run();
    connection.Prepare("INSERT OR REPLACE INTO settings VALUES ('current_user', ?)")
        .Bind(1, std::string_view(control::kDefaultCurrentUser))
        .Run();
    connection.Prepare("INSERT OR REPLACE INTO settings VALUES ('elevated', '1')").Run();
}

void RefuseTablesOfAnotherProgram(Connection& connection) {
    auto foreign = connection.Prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN ('packages', "
        "'protocols', 'dependencies', 'registrations', 'provisioned', 'users', 'settings', "
        "'running', 'launches', 'trusted_certificates', 'bundles', 'bundle_packages', "
        "'sqlite_sequence')");
    if (foreign.Step())
        throw NotARepository(connection.Name(),
                             "it holds the table " + foreign.Utf8Text(0) + ", of another program");
}

// Gives the registrations of an earlier layout their users' positions.
void AddUserPositions(Connection& connection) {
    auto column = connection.Prepare(
        "SELECT 1 FROM pragma_table_info('registrations') WHERE name = 'user_position'");
    if (column.Step()) return;
    connection.Execute(
        "ALTER TABLE registrations ADD COLUMN user_position INTEGER;"
        "UPDATE registrations SET user_position = "
        "(SELECT position FROM users WHERE users.sid = registrations.sid);");
}

// Adds `column` to `table` unless it has it (names of this file only, never outside input).
void AddColumn(Connection& connection, const char* table, const char* column,
               const char* definition) {
    auto present = connection.Prepare(std::string("SELECT 1 FROM pragma_table_info('") + table +
                                      "') WHERE name = '" + column + "'");
    if (present.Step()) return;
    const std::string add =
        std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + definition;
    connection.Execute(add.c_str());
}

// Gives the packages of an earlier layout the columns of resource and optional packages, and
// their dependencies the optional flag. Such a layout told a resource package by its resource
// id, as the new column starts out; it had no optional dependencies.
void AddPackageKinds(Connection& connection) {
    auto column = connection.Prepare(
        "SELECT 1 FROM pragma_table_info('packages') WHERE name = 'is_resource'");
    const bool kinds = column.Step();
    AddColumn(connection, "packages", "is_resource", "INTEGER NOT NULL DEFAULT 0");
    AddColumn(connection, "packages", "main_name", "BLOB NOT NULL DEFAULT x''");
    AddColumn(connection, "packages", "main_publisher", "BLOB NOT NULL DEFAULT x''");
    AddColumn(connection, "dependencies", "optional", "INTEGER NOT NULL DEFAULT 0");
    if (!kinds) connection.Execute("UPDATE packages SET is_resource = length(resource_id) > 0");
}

// Creates the tables in an empty database, or completes a repository of an earlier layout.
void CreateLayout(Connection& connection) {
    const std::int64_t layout = Layout(connection);
    if (layout == kLayout) return;  // another connection made it meanwhile
    if (layout < 0 || layout > kLayout)
        throw NotARepository(connection.Name(),
                             "its layout " + std::to_string(layout) + " is not this one");
    if (layout == 0) RefuseTablesOfAnotherProgram(connection);
    connection.Execute(kTables);
    AddUserPositions(connection);
    AddPackageKinds(connection);
    connection.Execute(kIndexes);
    if (layout == 0) {
        auto users = connection.Prepare("SELECT COUNT(*) FROM users");
        if (users.Step() && users.Integer(0) == 0) Seed(connection);
    }
    connection.Prepare("PRAGMA user_version = " + std::to_string(kLayout)).Run();
}

// Turning a new file's write-ahead log on needs the file to itself, and SQLite answers busy at
// once there, without its busy handler (waiting inside might deadlock), while another process
// that opened the file too holds a lock on it. The switch is tried again within the same wait
// as any busy repository; once the file keeps its log, the statement takes no lock.
void UseWriteAheadLog(Connection& connection) {
    const auto deadline = std::chrono::steady_clock::now() + BusyWait();
    for (auto pause = std::chrono::microseconds(50);;
         pause = std::min(pause * 2, std::chrono::microseconds(3200))) {
        try {
            connection.Prepare("PRAGMA journal_mode = WAL").Run();
            return;
        } catch (const PlatformFailure& failure) {
            if (failure.code() != kRepositoryLocked || std::chrono::steady_clock::now() >= deadline)
                throw;
        }
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace

void PrepareConnection(Connection& connection, bool inMemory) {
    if (inMemory) {
        connection.Prepare("PRAGMA journal_mode = MEMORY").Run();
    } else {
        UseWriteAheadLog(connection);
        // In WAL mode a commit is safe against a killed process without a sync of its own.
        connection.Prepare("PRAGMA synchronous = NORMAL").Run();
    }
    if (Layout(connection) == kLayout) return;
    connection.Prepare("BEGIN IMMEDIATE").Run();
    try {
        CreateLayout(connection);
        connection.Prepare("COMMIT").Run();
    } catch (...) {
        try {
            connection.Prepare("ROLLBACK").Run();
        } catch (...) {
            // SQLite may have ended the transaction itself; the first failure is the one to tell.
        }
        throw;
    }
}

void ClearTables(Connection& connection) {
    for (const char* statement : kClear) connection.Prepare(statement).Run();
    Seed(connection);
}

}  // namespace standin::repository
