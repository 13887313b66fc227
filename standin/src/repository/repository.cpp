#include "repository/repository.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "repository/database.h"
#include "standin/control.h"

namespace standin::repository {
namespace {

constexpr char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS packages (
  full_name BLOB PRIMARY KEY, family_name BLOB NOT NULL, name BLOB NOT NULL,
  publisher BLOB NOT NULL, version INTEGER NOT NULL, architecture INTEGER NOT NULL,
  resource_id BLOB NOT NULL, is_framework INTEGER NOT NULL, content_hash TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS packages_by_family ON packages(family_name);
CREATE TABLE IF NOT EXISTS protocols (full_name BLOB NOT NULL, scheme BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS dependencies (
  full_name BLOB NOT NULL, position INTEGER NOT NULL, name BLOB NOT NULL,
  publisher BLOB NOT NULL, min_version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS registrations (
  full_name BLOB NOT NULL, sid TEXT NOT NULL, PRIMARY KEY (full_name, sid));
CREATE TABLE IF NOT EXISTS provisioned (family_name BLOB PRIMARY KEY);
CREATE TABLE IF NOT EXISTS users (position INTEGER PRIMARY KEY AUTOINCREMENT, sid TEXT UNIQUE);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS running (full_name BLOB PRIMARY KEY);
CREATE TABLE IF NOT EXISTS launches (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uri BLOB NOT NULL, handler BLOB NOT NULL,
  time_ms INTEGER NOT NULL);
)sql";

constexpr char kClear[] = R"sql(
DELETE FROM packages; DELETE FROM protocols; DELETE FROM dependencies;
DELETE FROM registrations; DELETE FROM provisioned; DELETE FROM users;
DELETE FROM settings; DELETE FROM running; DELETE FROM launches;
)sql";

std::string Location() {
    const char* file = std::getenv("KELVO_STANDIN_REPOSITORY");
    return file != nullptr && *file != '\0' ? std::string(file) : std::string(":memory:");
}

void AddUserLocked(Database& database, const std::string& sid);

// The one connection, opened on first use; every access holds the lock.
struct Store {
    std::mutex mutex;
    std::unique_ptr<Database> database;

    Database& Open() {
        if (!database) {
            database = std::make_unique<Database>(Location());
            database->Execute(kSchema);
            auto count = database->Prepare("SELECT COUNT(*) FROM users");
            if (count.Step() && count.Integer(0) == 0) Seed();
        }
        return *database;
    }
    void Seed() {
        AddUserLocked(*database, control::kDefaultCurrentUser);
        AddUserLocked(*database, control::kDefaultOtherUser);
        database->Prepare("INSERT OR REPLACE INTO settings VALUES ('current_user', ?)")
            .Bind(1, std::string_view(control::kDefaultCurrentUser))
            .Run();
        database->Prepare("INSERT OR REPLACE INTO settings VALUES ('elevated', '1')").Run();
    }
};

Store& TheStore() {
    static Store store;
    return store;
}

template <class Action>
auto WithDatabase(Action&& action) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    return action(store.Open());
}

std::string Setting(Database& database, const char* key) {
    auto query = database.Prepare("SELECT value FROM settings WHERE key = ?");
    query.Bind(1, std::string_view(key));
    return query.Step() ? query.Utf8Text(0) : std::string();
}

void RegisterLocked(Database& database, const std::u16string& fullName, const std::string& sid) {
    database.Prepare("INSERT OR IGNORE INTO registrations VALUES (?, ?)")
        .Bind(1, fullName)
        .Bind(2, sid)
        .Run();
}

void AddUserLocked(Database& database, const std::string& sid) {
    database.Prepare("INSERT OR IGNORE INTO users (sid) VALUES (?)").Bind(1, sid).Run();
    // A new user gets every provisioned family's packages.
    auto packages = database.Prepare(
        "SELECT p.full_name FROM packages p JOIN provisioned f ON p.family_name = f.family_name");
    std::vector<std::u16string> names;
    while (packages.Step()) names.push_back(packages.Text16(0));
    for (const auto& name : names) RegisterLocked(database, name, sid);
}

Package ReadPackage(Database& database, Statement& row) {
    Package package;
    package.fullName = row.Text16(0);
    package.familyName = row.Text16(1);
    package.name = row.Text16(2);
    package.publisher = row.Text16(3);
    package.version = static_cast<std::uint64_t>(row.Integer(4));
    package.architecture = static_cast<std::uint32_t>(row.Integer(5));
    package.resourceId = row.Text16(6);
    package.isFramework = row.Integer(7) != 0;
    package.contentHash = row.Utf8Text(8);
    auto protocols = database.Prepare("SELECT scheme FROM protocols WHERE full_name = ?");
    protocols.Bind(1, package.fullName);
    while (protocols.Step()) package.protocols.push_back(protocols.Text16(0));
    auto dependencies = database.Prepare(
        "SELECT name, publisher, min_version FROM dependencies WHERE full_name = ? "
        "ORDER BY position");
    dependencies.Bind(1, package.fullName);
    while (dependencies.Step())
        package.dependencies.push_back({dependencies.Text16(0), dependencies.Text16(1),
                                        static_cast<std::uint64_t>(dependencies.Integer(2))});
    return package;
}

constexpr char kPackageColumns[] =
    "SELECT full_name, family_name, name, publisher, version, architecture, resource_id, "
    "is_framework, content_hash FROM packages ";

std::vector<Package> ReadPackages(Database& database, Statement& rows) {
    std::vector<Package> packages;
    while (rows.Step()) packages.push_back(ReadPackage(database, rows));
    return packages;
}

}  // namespace

void Reset() {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    store.database.reset();  // the environment may name another file now
    store.Open().Execute(kClear);
    store.Seed();
}

void PutPackage(const Package& package) {
    WithDatabase([&](Database& database) {
        database.Execute("BEGIN");
        try {
            database.Prepare("INSERT OR REPLACE INTO packages VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .Bind(1, package.fullName)
                .Bind(2, package.familyName)
                .Bind(3, package.name)
                .Bind(4, package.publisher)
                .Bind(5, static_cast<std::int64_t>(package.version))
                .Bind(6, static_cast<std::int64_t>(package.architecture))
                .Bind(7, package.resourceId)
                .Bind(8, std::int64_t{package.isFramework ? 1 : 0})
                .Bind(9, std::string_view(package.contentHash))
                .Run();
            database.Prepare("DELETE FROM protocols WHERE full_name = ?")
                .Bind(1, package.fullName)
                .Run();
            for (const auto& scheme : package.protocols)
                database.Prepare("INSERT INTO protocols VALUES (?, ?)")
                    .Bind(1, package.fullName)
                    .Bind(2, scheme)
                    .Run();
            database.Prepare("DELETE FROM dependencies WHERE full_name = ?")
                .Bind(1, package.fullName)
                .Run();
            std::int64_t position = 0;
            for (const auto& dependency : package.dependencies)
                database.Prepare("INSERT INTO dependencies VALUES (?, ?, ?, ?, ?)")
                    .Bind(1, package.fullName)
                    .Bind(2, position++)
                    .Bind(3, dependency.name)
                    .Bind(4, dependency.publisher)
                    .Bind(5, static_cast<std::int64_t>(dependency.minVersion))
                    .Run();
            // A package of a provisioned family is registered for every user.
            auto provisioned = database.Prepare("SELECT 1 FROM provisioned WHERE family_name = ?");
            provisioned.Bind(1, package.familyName);
            if (provisioned.Step()) {
                auto users = database.Prepare("SELECT sid FROM users ORDER BY position");
                std::vector<std::string> sids;
                while (users.Step()) sids.push_back(users.Utf8Text(0));
                for (const auto& sid : sids) RegisterLocked(database, package.fullName, sid);
            }
            database.Execute("COMMIT");
        } catch (...) {
            database.Execute("ROLLBACK");
            throw;
        }
        return 0;
    });
}

void RemovePackage(const std::u16string& fullName) {
    WithDatabase([&](Database& database) {
        for (const char* table :
             {"packages", "protocols", "dependencies", "registrations", "running"})
            database.Prepare(std::string("DELETE FROM ") + table + " WHERE full_name = ?")
                .Bind(1, fullName)
                .Run();
        return 0;
    });
}

std::optional<Package> FindPackage(const std::u16string& fullName) {
    return WithDatabase([&](Database& database) -> std::optional<Package> {
        auto row = database.Prepare(std::string(kPackageColumns) + "WHERE full_name = ?");
        row.Bind(1, fullName);
        if (!row.Step()) return std::nullopt;
        return ReadPackage(database, row);
    });
}

std::vector<Package> PackagesOfFamily(const std::u16string& familyName) {
    return WithDatabase([&](Database& database) {
        auto rows = database.Prepare(std::string(kPackageColumns) +
                                     "WHERE family_name = ? ORDER BY version");
        rows.Bind(1, familyName);
        return ReadPackages(database, rows);
    });
}

void Register(const std::u16string& fullName, const std::string& sid) {
    WithDatabase([&](Database& database) {
        RegisterLocked(database, fullName, sid);
        return 0;
    });
}

void Unregister(const std::u16string& fullName, const std::string& sid) {
    WithDatabase([&](Database& database) {
        database.Prepare("DELETE FROM registrations WHERE full_name = ? AND sid = ?")
            .Bind(1, fullName)
            .Bind(2, sid)
            .Run();
        return 0;
    });
}

bool IsRegistered(const std::u16string& fullName, const std::string& sid) {
    return WithDatabase([&](Database& database) {
        auto row = database.Prepare("SELECT 1 FROM registrations WHERE full_name = ? AND sid = ?");
        row.Bind(1, fullName).Bind(2, sid);
        return row.Step();
    });
}

std::vector<std::string> RegisteredUsers(const std::u16string& fullName) {
    return WithDatabase([&](Database& database) {
        auto rows = database.Prepare(
            "SELECT r.sid FROM registrations r LEFT JOIN users u ON r.sid = u.sid "
            "WHERE r.full_name = ? ORDER BY u.position, r.sid");
        rows.Bind(1, fullName);
        std::vector<std::string> sids;
        while (rows.Step()) sids.push_back(rows.Utf8Text(0));
        return sids;
    });
}

std::vector<Package> PackagesOfUser(const std::string& sid) {
    return WithDatabase([&](Database& database) {
        auto rows = database.Prepare(
            "SELECT p.full_name, p.family_name, p.name, p.publisher, p.version, p.architecture, "
            "p.resource_id, p.is_framework, p.content_hash FROM packages p JOIN registrations r "
            "ON p.full_name = r.full_name WHERE r.sid = ? ORDER BY p.full_name");
        rows.Bind(1, sid);
        return ReadPackages(database, rows);
    });
}

void Provision(const std::u16string& familyName) {
    WithDatabase([&](Database& database) {
        database.Prepare("INSERT OR IGNORE INTO provisioned VALUES (?)").Bind(1, familyName).Run();
        auto packages = database.Prepare("SELECT full_name FROM packages WHERE family_name = ?");
        packages.Bind(1, familyName);
        std::vector<std::u16string> names;
        while (packages.Step()) names.push_back(packages.Text16(0));
        auto users = database.Prepare("SELECT sid FROM users ORDER BY position");
        std::vector<std::string> sids;
        while (users.Step()) sids.push_back(users.Utf8Text(0));
        for (const auto& name : names)
            for (const auto& sid : sids) RegisterLocked(database, name, sid);
        return 0;
    });
}

void Deprovision(const std::u16string& familyName) {
    WithDatabase([&](Database& database) {
        database.Prepare("DELETE FROM provisioned WHERE family_name = ?").Bind(1, familyName).Run();
        return 0;
    });
}

bool IsProvisioned(const std::u16string& familyName) {
    return WithDatabase([&](Database& database) {
        auto row = database.Prepare("SELECT 1 FROM provisioned WHERE family_name = ?");
        row.Bind(1, familyName);
        return row.Step();
    });
}

std::vector<std::u16string> ProvisionedFamilies() {
    return WithDatabase([&](Database& database) {
        auto rows = database.Prepare("SELECT family_name FROM provisioned");
        std::vector<std::u16string> families;
        while (rows.Step()) families.push_back(rows.Text16(0));
        return families;
    });
}

void AddUser(const std::string& sid) {
    WithDatabase([&](Database& database) {
        AddUserLocked(database, sid);
        return 0;
    });
}

std::vector<std::string> Users() {
    return WithDatabase([&](Database& database) {
        auto rows = database.Prepare("SELECT sid FROM users ORDER BY position");
        std::vector<std::string> sids;
        while (rows.Step()) sids.push_back(rows.Utf8Text(0));
        return sids;
    });
}

void SetCurrentUser(const std::string& sid) {
    WithDatabase([&](Database& database) {
        AddUserLocked(database, sid);
        database.Prepare("INSERT OR REPLACE INTO settings VALUES ('current_user', ?)")
            .Bind(1, sid)
            .Run();
        return 0;
    });
}

std::string CurrentUser() {
    return WithDatabase([&](Database& database) { return Setting(database, "current_user"); });
}

void SetElevated(bool elevated) {
    WithDatabase([&](Database& database) {
        database.Prepare("INSERT OR REPLACE INTO settings VALUES ('elevated', ?)")
            .Bind(1, std::string_view(elevated ? "1" : "0"))
            .Run();
        return 0;
    });
}

bool IsElevated() {
    return WithDatabase([&](Database& database) { return Setting(database, "elevated") == "1"; });
}

void SetAppsRunning(const std::u16string& fullName, bool running) {
    WithDatabase([&](Database& database) {
        database
            .Prepare(running ? "INSERT OR IGNORE INTO running VALUES (?)"
                             : "DELETE FROM running WHERE full_name = ?")
            .Bind(1, fullName)
            .Run();
        return 0;
    });
}

bool AppsRunning(const std::u16string& fullName) {
    return WithDatabase([&](Database& database) {
        auto row = database.Prepare("SELECT 1 FROM running WHERE full_name = ?");
        row.Bind(1, fullName);
        return row.Step();
    });
}

void RecordLaunch(const Launch& launch) {
    WithDatabase([&](Database& database) {
        database.Prepare("INSERT INTO launches (uri, handler, time_ms) VALUES (?, ?, ?)")
            .Bind(1, launch.uri)
            .Bind(2, launch.handler)
            .Bind(3, static_cast<std::int64_t>(launch.timeMs))
            .Run();
        return 0;
    });
}

std::vector<Launch> Launches() {
    return WithDatabase([&](Database& database) {
        auto rows = database.Prepare("SELECT uri, handler, time_ms FROM launches ORDER BY id");
        std::vector<Launch> launches;
        while (rows.Step())
            launches.push_back(
                {rows.Text16(0), rows.Text16(1), static_cast<std::uint64_t>(rows.Integer(2))});
        return launches;
    });
}

}  // namespace standin::repository
