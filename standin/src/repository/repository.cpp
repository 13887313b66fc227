#include "repository/repository.h"

#include <type_traits>

#include "repository/database.h"
#include "repository/transaction.h"

namespace standin::repository {
namespace {

// Runs `action` on this thread's transaction, or on one of its own with `access`.
template <class Action>
auto WithDatabase(Access access, Action&& action) {
    Transaction transaction(access);
    // A void action has no result to hold across the commit, so it needs a branch of its own.
    if constexpr (std::is_void_v<decltype(action(transaction.Database()))>) {
        action(transaction.Database());
        transaction.Commit();
    } else {
        // The result is taken before Commit and returned after it. If the action throws, Commit is
        // not reached.
        auto result = action(transaction.Database());
        transaction.Commit();
        return result;
    }
}

std::string Setting(Connection& database, const char* key) {
    auto query = database.Prepare("SELECT value FROM settings WHERE key = ?");
    query.Bind(1, std::string_view(key));
    // A key that was never set reads as an empty string, so callers cannot tell it from a stored
    // empty value.
    return query.Step() ? query.Utf8Text(0) : std::string();
}

void RegisterIn(Connection& database, const std::u16string& fullName, const std::string& sid) {
    // A user not in the users table gets a null position, which AddUserIn fills in later. OR
    // IGNORE leaves an existing row as it is when the new one conflicts with it, so callers may
    // register without asking first.
    database
        .Prepare(
            "INSERT OR IGNORE INTO registrations (full_name, sid, user_position) "
            "VALUES (?1, ?2, (SELECT position FROM users WHERE sid = ?2))")
        .Bind(1, fullName)
        .Bind(2, sid)
        .Run();
}

// Copies the sids out, so the query has ended before a caller starts to write registrations for
// them.
std::vector<std::string> UsersIn(Connection& database) {
    auto users = database.Prepare("SELECT sid FROM users ORDER BY position");
    std::vector<std::string> sids;
    while (users.Step()) sids.push_back(users.Utf8Text(0));
    return sids;
}

// The later steps run for a sid that is already known as well: the insert is then ignored, and the
// provisioned packages are registered for it again.
void AddUserIn(Connection& database, const std::string& sid) {
    database.Prepare("INSERT OR IGNORE INTO users (sid) VALUES (?)").Bind(1, sid).Run();
    // Registrations made before the user was known take the user's position.
    database
        .Prepare(
            "UPDATE registrations SET user_position = (SELECT position FROM users WHERE sid = ?1) "
            "WHERE sid = ?1 AND user_position IS NULL")
        .Bind(1, sid)
        .Run();
    // A new user gets every provisioned family's packages.
    auto packages = database.Prepare(
        "SELECT p.full_name FROM packages p JOIN provisioned f ON p.family_name = f.family_name");
    // The names are read to the end before the first registration is written, so the query is not
    // still stepping during the inserts.
    std::vector<std::u16string> names;
    while (packages.Step()) names.push_back(packages.Text16(0));
    for (const auto& name : names) RegisterIn(database, name, sid);
}

Package ReadPackage(Connection& database, Statement& row) {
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
    package.isResourcePackage = row.Integer(9) != 0;
    if (auto mainName = row.Text16(10); !mainName.empty())
        package.mainPackage = MainPackage{std::move(mainName), row.Text16(11)};
    auto protocols = database.Prepare("SELECT scheme FROM protocols WHERE full_name = ?");
    protocols.Bind(1, package.fullName);
    while (protocols.Step()) package.protocols.push_back(protocols.Text16(0));
    auto dependencies = database.Prepare(
        "SELECT name, publisher, min_version, optional FROM dependencies WHERE full_name = ? "
        "ORDER BY position");
    dependencies.Bind(1, package.fullName);
    while (dependencies.Step())
        package.dependencies.push_back({dependencies.Text16(0), dependencies.Text16(1),
                                        static_cast<std::uint64_t>(dependencies.Integer(2)),
                                        dependencies.Integer(3) != 0});
    return package;
}

#define PACKAGE_COLUMNS                                                                    \
    "SELECT full_name, family_name, name, publisher, version, architecture, resource_id, " \
    "is_framework, content_hash, is_resource, main_name, main_publisher FROM packages "

std::vector<Package> ReadPackages(Connection& database, Statement& rows) {
    std::vector<Package> packages;
    while (rows.Step()) packages.push_back(ReadPackage(database, rows));
    return packages;
}

std::optional<Bundle> ReadBundle(Connection& database, const std::u16string& fullName) {
    auto row = database.Prepare(
        "SELECT full_name, family_name, name, publisher, version, content_hash FROM bundles "
        "WHERE full_name = ?");
    row.Bind(1, fullName);
    if (!row.Step()) return std::nullopt;
    Bundle bundle;
    bundle.fullName = row.Text16(0);
    bundle.familyName = row.Text16(1);
    bundle.name = row.Text16(2);
    bundle.publisher = row.Text16(3);
    bundle.version = static_cast<std::uint64_t>(row.Integer(4));
    bundle.contentHash = row.Utf8Text(5);
    auto members = database.Prepare(
        "SELECT full_name FROM bundle_packages WHERE bundle_full_name = ? ORDER BY position");
    members.Bind(1, fullName);
    while (members.Step()) bundle.packages.push_back(members.Text16(0));
    return bundle;
}

}  // namespace

void Reset() {
    ResetRepository();
}

// Holds the write transaction that later repository calls on this thread join, so their own
// commits are not the end of the change; Commit below is.
Change::Change() : transaction_(std::make_unique<Transaction>(Access::Write)) {}
// Defined here because unique_ptr needs the complete Transaction type to delete it.
Change::~Change() = default;
void Change::Commit() {
    transaction_->Commit();
}

void PutPackage(const Package& package) {
    WithDatabase(Access::Write, [&](Connection& database) {
        database
            .Prepare(
                "INSERT OR REPLACE INTO packages (full_name, family_name, name, publisher, "
                "version, architecture, resource_id, is_framework, content_hash, is_resource, "
                "main_name, main_publisher) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .Bind(1, package.fullName)
            .Bind(2, package.familyName)
            .Bind(3, package.name)
            .Bind(4, package.publisher)
            .Bind(5, static_cast<std::int64_t>(package.version))
            .Bind(6, static_cast<std::int64_t>(package.architecture))
            .Bind(7, package.resourceId)
            .Bind(8, std::int64_t{package.isFramework ? 1 : 0})
            .Bind(9, std::string_view(package.contentHash))
            .Bind(10, std::int64_t{package.isResourcePackage ? 1 : 0})
            // No optional package: the empty name.
            .Bind(11, package.mainPackage ? std::u16string_view(package.mainPackage->name)
                                          : std::u16string_view())
            .Bind(12, package.mainPackage ? std::u16string_view(package.mainPackage->publisher)
                                          : std::u16string_view())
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
            database
                .Prepare(
                    "INSERT INTO dependencies (full_name, position, name, publisher, min_version, "
                    "optional) VALUES (?, ?, ?, ?, ?, ?)")
                .Bind(1, package.fullName)
                .Bind(2, position++)
                .Bind(3, dependency.name)
                .Bind(4, dependency.publisher)
                .Bind(5, static_cast<std::int64_t>(dependency.minVersion))
                .Bind(6, std::int64_t{dependency.optional ? 1 : 0})
                .Run();
        // A package of a provisioned family is registered for every user.
        bool provisioned = false;
        {
            auto row = database.Prepare("SELECT 1 FROM provisioned WHERE family_name = ?");
            provisioned = row.Bind(1, package.familyName).Step();
        }
        if (provisioned)
            for (const auto& sid : UsersIn(database)) RegisterIn(database, package.fullName, sid);
    });
}

void RemovePackage(const std::u16string& fullName) {
    WithDatabase(Access::Write, [&](Connection& database) {
        // A bundle goes with its application package; any other package leaves its bundle.
        for (const char* statement : {
                 "DELETE FROM bundles WHERE full_name IN (SELECT bundle_full_name FROM "
                 "bundle_packages WHERE full_name = ? AND position = 0)",
                 "DELETE FROM bundle_packages WHERE bundle_full_name NOT IN "
                 "(SELECT full_name FROM bundles) OR full_name = ?1",
                 "DELETE FROM packages WHERE full_name = ?",
                 "DELETE FROM protocols WHERE full_name = ?",
                 "DELETE FROM dependencies WHERE full_name = ?",
                 "DELETE FROM registrations WHERE full_name = ?",
                 "DELETE FROM running WHERE full_name = ?",
             })
            database.Prepare(statement).Bind(1, fullName).Run();
    });
}

std::optional<Package> FindPackage(const std::u16string& fullName) {
    // The return type is spelled out because the two returns differ, one being nullopt and the
    // other a Package. Access::Read is used by the functions that build packages, which take
    // several queries; those with Access::Single run one.
    return WithDatabase(Access::Read, [&](Connection& database) -> std::optional<Package> {
        auto row = database.Prepare(PACKAGE_COLUMNS "WHERE full_name = ?");
        row.Bind(1, fullName);
        if (!row.Step()) return std::nullopt;
        return ReadPackage(database, row);
    });
}

std::vector<Package> PackagesOfFamily(const std::u16string& familyName) {
    return WithDatabase(Access::Read, [&](Connection& database) {
        // Ascending version order is part of the contract: NewestMeeting keeps the last match as
        // the newest. An unknown family gives an empty list.
        auto rows = database.Prepare(PACKAGE_COLUMNS "WHERE family_name = ? ORDER BY version");
        rows.Bind(1, familyName);
        return ReadPackages(database, rows);
    });
}

void PutBundle(const Bundle& bundle) {
    WithDatabase(Access::Write, [&](Connection& database) {
        database
            .Prepare(
                "INSERT OR REPLACE INTO bundles (full_name, family_name, name, publisher, "
                "version, content_hash) VALUES (?, ?, ?, ?, ?, ?)")
            .Bind(1, bundle.fullName)
            .Bind(2, bundle.familyName)
            .Bind(3, bundle.name)
            .Bind(4, bundle.publisher)
            .Bind(5, static_cast<std::int64_t>(bundle.version))
            .Bind(6, std::string_view(bundle.contentHash))
            .Run();
        database.Prepare("DELETE FROM bundle_packages WHERE bundle_full_name = ?")
            .Bind(1, bundle.fullName)
            .Run();
        std::int64_t position = 0;
        for (const auto& member : bundle.packages)
            database.Prepare("INSERT INTO bundle_packages VALUES (?, ?, ?)")
                .Bind(1, bundle.fullName)
                .Bind(2, position++)
                .Bind(3, member)
                .Run();
    });
}

std::optional<Bundle> FindBundle(const std::u16string& fullName) {
    return WithDatabase(Access::Read, [&](Connection& database) -> std::optional<Bundle> {
        return ReadBundle(database, fullName);
    });
}

std::optional<Bundle> BundleOfApplication(const std::u16string& packageFullName) {
    return WithDatabase(Access::Read, [&](Connection& database) -> std::optional<Bundle> {
        std::u16string name;
        {
            auto row = database.Prepare(
                "SELECT bundle_full_name FROM bundle_packages WHERE full_name = ? AND "
                "position = 0 ORDER BY bundle_full_name");
            row.Bind(1, packageFullName);
            if (!row.Step()) return std::nullopt;
            name = row.Text16(0);
        }
        return ReadBundle(database, name);
    });
}

std::vector<Bundle> AllBundles() {
    return WithDatabase(Access::Read, [&](Connection& database) {
        std::vector<std::u16string> names;
        {
            auto rows = database.Prepare("SELECT full_name FROM bundles ORDER BY full_name");
            while (rows.Step()) names.push_back(rows.Text16(0));
        }
        std::vector<Bundle> bundles;
        for (const auto& name : names)
            if (auto bundle = ReadBundle(database, name)) bundles.push_back(std::move(*bundle));
        return bundles;
    });
}

std::vector<Package> AllPackages() {
    return WithDatabase(Access::Read, [&](Connection& database) {
        auto rows = database.Prepare(PACKAGE_COLUMNS "ORDER BY full_name");
        return ReadPackages(database, rows);
    });
}

void Register(const std::u16string& fullName, const std::string& sid) {
    WithDatabase(Access::Write, [&](Connection& database) { RegisterIn(database, fullName, sid); });
}

void Unregister(const std::u16string& fullName, const std::string& sid) {
    WithDatabase(Access::Write, [&](Connection& database) {
        // Removes only the registration. The package stays on the machine even when this was its
        // last user; callers check HasRegisteredUsers and remove it themselves. A registration
        // that does not exist is no error.
        database.Prepare("DELETE FROM registrations WHERE full_name = ? AND sid = ?")
            .Bind(1, fullName)
            .Bind(2, sid)
            .Run();
    });
}

bool IsRegistered(const std::u16string& fullName, const std::string& sid) {
    return WithDatabase(Access::Single, [&](Connection& database) {
        auto row = database.Prepare("SELECT 1 FROM registrations WHERE full_name = ? AND sid = ?");
        row.Bind(1, fullName).Bind(2, sid);
        return row.Step();
    });
}

// Hands the rows of the package's users, in user order, to `read` until it returns false; users
// the repository does not know (no position) come first, as the index holds them.
template <class Read>
void ReadRegisteredUsers(const std::u16string& fullName, Read&& read) {
    WithDatabase(Access::Single, [&](Connection& database) {
        // Users without a position tie with one another, so the sid gives them a fixed order.
        auto rows = database.Prepare(
            "SELECT sid FROM registrations WHERE full_name = ? ORDER BY user_position, sid");
        rows.Bind(1, fullName);
        // `read` runs while the query and its transaction are open, and the test after Step means
        // that no further row is fetched once it returns false.
        while (rows.Step() && read(rows)) {
        }
    });
}

std::vector<std::string> RegisteredUsers(const std::u16string& fullName) {
    std::vector<std::string> sids;
    ReadRegisteredUsers(fullName, [&](const Statement& row) {
        sids.push_back(row.Utf8Text(0));
        return true;
    });
    return sids;
}

bool HasRegisteredUsers(const std::u16string& fullName) {
    bool any = false;
    // Stops after one row, so the cost does not grow with the number of users.
    ReadRegisteredUsers(fullName, [&](const Statement&) {
        any = true;
        return false;  // the first row answers
    });
    return any;
}

void ForEachRegisteredUser(const std::u16string& fullName,
                           const std::function<bool(std::u16string)>& visit) {
    // `visit` is called inside the open query, so a slow one keeps the transaction open for as
    // long as it runs. It returns false to stop early.
    ReadRegisteredUsers(fullName, [&](const Statement& row) { return visit(row.Utf16OfText(0)); });
}

std::vector<Package> PackagesOfUser(const std::string& sid) {
    return WithDatabase(Access::Read, [&](Connection& database) {
        auto rows = database.Prepare(
            "SELECT p.full_name, p.family_name, p.name, p.publisher, p.version, p.architecture, "
            "p.resource_id, p.is_framework, p.content_hash, p.is_resource, p.main_name, "
            "p.main_publisher FROM packages p JOIN registrations r "
            "ON p.full_name = r.full_name WHERE r.sid = ? ORDER BY p.full_name");
        rows.Bind(1, sid);
        return ReadPackages(database, rows);
    });
}

void Provision(const std::u16string& familyName) {
    WithDatabase(Access::Write, [&](Connection& database) {
        // A family that is already provisioned keeps its row, and the registrations below are
        // still brought up to date.
        database.Prepare("INSERT OR IGNORE INTO provisioned VALUES (?)").Bind(1, familyName).Run();
        std::vector<std::u16string> names;
        {
            auto packages =
                database.Prepare("SELECT full_name FROM packages WHERE family_name = ?");
            packages.Bind(1, familyName);
            while (packages.Step()) names.push_back(packages.Text16(0));
        }
        const std::vector<std::string> sids = UsersIn(database);
        // Pairs each package of the family with each known user: two packages and three users make
        // six registrations. Those that exist already are left alone.
        for (const auto& name : names)
            for (const auto& sid : sids) RegisterIn(database, name, sid);
    });
}

void Deprovision(const std::u16string& familyName) {
    WithDatabase(Access::Write, [&](Connection& database) {
        // Only the mark is removed. Registrations made under it stay, while AddUserIn and
        // PutPackage stop adding new ones for the family.
        database.Prepare("DELETE FROM provisioned WHERE family_name = ?").Bind(1, familyName).Run();
    });
}

bool IsProvisioned(const std::u16string& familyName) {
    return WithDatabase(Access::Single, [&](Connection& database) {
        auto row = database.Prepare("SELECT 1 FROM provisioned WHERE family_name = ?");
        row.Bind(1, familyName);
        return row.Step();
    });
}

std::vector<std::u16string> ProvisionedFamilies() {
    return WithDatabase(Access::Single, [&](Connection& database) {
        // The families come in no promised order.
        auto rows = database.Prepare("SELECT family_name FROM provisioned");
        std::vector<std::u16string> families;
        while (rows.Step()) families.push_back(rows.Text16(0));
        return families;
    });
}

void AddUser(const std::string& sid) {
    WithDatabase(Access::Write, [&](Connection& database) { AddUserIn(database, sid); });
}

std::vector<std::string> Users() {
    return WithDatabase(Access::Single, [&](Connection& database) { return UsersIn(database); });
}

void SetCurrentUser(const std::string& sid) {
    WithDatabase(Access::Write, [&](Connection& database) {
        // The user is added in the same transaction, so the current user is known to the
        // repository and has the provisioned packages by the time the setting is visible.
        AddUserIn(database, sid);
        database.Prepare("INSERT OR REPLACE INTO settings VALUES ('current_user', ?)")
            .Bind(1, sid)
            .Run();
    });
}

std::string CurrentUser() {
    // Empty until SetCurrentUser has been called.
    return WithDatabase(Access::Single,
                        [&](Connection& database) { return Setting(database, "current_user"); });
}

void SetElevated(bool elevated) {
    WithDatabase(Access::Write, [&](Connection& database) {
        // Kept as the text "1" or "0", which IsElevated compares with; if the setting was never
        // written, the caller counts as not elevated.
        database.Prepare("INSERT OR REPLACE INTO settings VALUES ('elevated', ?)")
            .Bind(1, std::string_view(elevated ? "1" : "0"))
            .Run();
    });
}

bool IsElevated() {
    return WithDatabase(Access::Single,
                        [&](Connection& database) { return Setting(database, "elevated") == "1"; });
}

void SetAppsRunning(const std::u16string& fullName, bool running) {
    WithDatabase(Access::Write, [&](Connection& database) {
        // The presence of a row is the state, kept per package and not per user, so clearing it
        // clears it for everyone. Setting the same state twice changes nothing.
        database
            .Prepare(running ? "INSERT OR IGNORE INTO running VALUES (?)"
                             : "DELETE FROM running WHERE full_name = ?")
            .Bind(1, fullName)
            .Run();
    });
}

bool AppsRunning(const std::u16string& fullName) {
    return WithDatabase(Access::Single, [&](Connection& database) {
        auto row = database.Prepare("SELECT 1 FROM running WHERE full_name = ?");
        row.Bind(1, fullName);
        return row.Step();
    });
}

void RecordLaunch(const Launch& launch) {
    WithDatabase(Access::Write, [&](Connection& database) {
        // The id is left to the table, and Launches sorts by it. Each call adds a row, so opening
        // the same URI twice gives two entries.
        database.Prepare("INSERT INTO launches (uri, handler, time_ms) VALUES (?, ?, ?)")
            .Bind(1, launch.uri)
            .Bind(2, launch.handler)
            .Bind(3, static_cast<std::int64_t>(launch.timeMs))
            .Run();
    });
}

std::vector<Launch> Launches() {
    return WithDatabase(Access::Single, [&](Connection& database) {
        auto rows = database.Prepare("SELECT uri, handler, time_ms FROM launches ORDER BY id");
        std::vector<Launch> launches;
        while (rows.Step())
            launches.push_back(
                {rows.Text16(0), rows.Text16(1), static_cast<std::uint64_t>(rows.Integer(2))});
        return launches;
    });
}

void TrustCertificate(const std::string& der) {
    WithDatabase(Access::Write, [&](Connection& database) {
        database.Prepare("INSERT OR IGNORE INTO trusted_certificates (der) VALUES (?)")
            .BindBytes(1, der)
            .Run();
    });
}

void DistrustAll() {
    WithDatabase(Access::Write, [&](Connection& database) {
        database.Prepare("DELETE FROM trusted_certificates").Run();
    });
}

std::vector<std::string> TrustedCertificates() {
    return WithDatabase(Access::Single, [&](Connection& database) {
        auto rows = database.Prepare("SELECT der FROM trusted_certificates ORDER BY rowid");
        std::vector<std::string> certificates;
        while (rows.Step()) certificates.push_back(rows.Bytes(0));
        return certificates;
    });
}

}  // namespace standin::repository
