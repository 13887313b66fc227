// The repository on Windows, where the toolchain has no SQLite: the same tables as plain
// containers under one lock, in memory only, with the orders that the SQLite store's queries
// give (texts are compared as the stored UTF-16 bytes, registrations of unknown users first).
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "repository/repository.h"
#include "runtime/trace.h"
#include "standin/control.h"

namespace standin::repository {
namespace {

// SQLite compares BLOBs with memcmp; the texts are stored as little-endian UTF-16 bytes.
bool BytesBefore(const std::u16string& a, const std::u16string& b) {
    // Counted in bytes for memcmp: "ab" and "abc" share 4. Low bytes come first, so U+0100 (00 01)
    // sorts before "A" (41 00), unlike in a comparison by code unit.
    const std::size_t common = std::min(a.size(), b.size()) * sizeof(char16_t);
    const int order = std::memcmp(a.data(), b.data(), common);
    // When the shared part is equal, the shorter text comes first: "ab" before "abc".
    return order != 0 ? order < 0 : a.size() < b.size();
}

struct ByBytes {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        return BytesBefore(a, b);
    }
};

// Reached only through WithStore, which holds the mutex. The users are without duplicates and
// include currentUser. Registrations are plain pairs that are not checked against packages or
// users, so either side may be unknown.
struct Store {
    std::mutex mutex;
    std::map<std::u16string, Package, ByBytes> packages;
    std::set<std::pair<std::u16string, std::string>> registrations;  // full name, SID
    std::set<std::u16string, ByBytes> provisioned;
    std::vector<std::string> users;  // in the order added
    std::string currentUser;
    bool elevated = true;
    std::set<std::u16string, ByBytes> running;
    std::vector<Launch> launches;

    // Built through Clear, so a new store and a reset one start out the same.
    Store() { Clear(); }

    // Provisioned families go before the default users are added, so AddUser finds nothing to
    // register for them. The mutex is left alone, as Reset holds it during the call.
    void Clear() {
        packages.clear();
        registrations.clear();
        provisioned.clear();
        users.clear();
        running.clear();
        launches.clear();
        AddUser(control::kDefaultCurrentUser);
        AddUser(control::kDefaultOtherUser);
        currentUser = control::kDefaultCurrentUser;
        elevated = true;
    }

    void AddUser(const std::string& sid) {
        // A user already known keeps its position, which RegisteredUsers sorts by.
        if (std::find(users.begin(), users.end(), sid) == users.end()) users.push_back(sid);
        // A new user gets every provisioned family's packages.
        for (const auto& [fullName, package] : packages)
            if (provisioned.count(package.familyName) != 0) registrations.emplace(fullName, sid);
    }

    // Gives users.size() for an unknown user, a value no known user can have.
    std::size_t PositionOf(const std::string& sid) const {
        return static_cast<std::size_t>(std::find(users.begin(), users.end(), sid) - users.begin());
    }
};

Store& TheStore() {
    static Store store;
    return store;
}

// The lock is held while the action runs and is not recursive: an action must use the Store's
// members, since calling one of the public functions below would lock again. The result is
// returned by value, so callers get copies that stay good after the unlock.
template <class Action>
auto WithStore(Action&& action) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    return action(store);
}

}  // namespace

void Reset() {
    WithStore([](Store& store) {
        store.Clear();
        return 0;
    });
}

// No process shares this store and none is killed under the suite that uses it: each call is
// atomic under the lock, and a change needs nothing more.
class Transaction {};
Change::Change() = default;
Change::~Change() = default;
// The calls below have taken effect by the time they return, so nothing waits for Commit, and a
// Change dropped without it undoes nothing.
void Change::Commit() {}

void PutPackage(const Package& package) {
    WithStore([&](Store& store) {
        // Replaces a package of the same full name. Its registrations live in their own set and
        // survive.
        store.packages.insert_or_assign(package.fullName, package);
        if (store.provisioned.count(package.familyName) != 0)
            for (const auto& sid : store.users) store.registrations.emplace(package.fullName, sid);
        return 0;
    });
}

// Clears the package, its registrations and its running mark. The family stays provisioned, so a
// later PutPackage of that family registers the new package for the users again. Recorded launches
// stay, and an unknown name changes nothing.
void RemovePackage(const std::u16string& fullName) {
    WithStore([&](Store& store) {
        store.packages.erase(fullName);
        std::erase_if(store.registrations,
                      [&](const auto& registration) { return registration.first == fullName; });
        store.running.erase(fullName);
        return 0;
    });
}

std::optional<Package> FindPackage(const std::u16string& fullName) {
    return WithStore([&](Store& store) -> std::optional<Package> {
        const auto found = store.packages.find(fullName);
        if (found == store.packages.end()) return std::nullopt;
        return found->second;
    });
}

std::vector<Package> PackagesOfFamily(const std::u16string& familyName) {
    return WithStore([&](Store& store) {
        std::vector<Package> family;
        for (const auto& [fullName, package] : store.packages)
            if (package.familyName == familyName) family.push_back(package);
        // The map yields full names in byte order and the sort is stable, so packages of equal
        // version keep that order.
        std::stable_sort(family.begin(), family.end(),
                         [](const Package& a, const Package& b) { return a.version < b.version; });
        return family;
    });
}

// Neither the package nor the user has to exist, which is why RegisteredUsers must place unknown
// users. Registering a pair twice changes nothing.
void Register(const std::u16string& fullName, const std::string& sid) {
    WithStore([&](Store& store) {
        store.registrations.emplace(fullName, sid);
        return 0;
    });
}

void Unregister(const std::u16string& fullName, const std::string& sid) {
    WithStore([&](Store& store) {
        store.registrations.erase({fullName, sid});
        return 0;
    });
}

bool IsRegistered(const std::u16string& fullName, const std::string& sid) {
    return WithStore([&](Store& store) { return store.registrations.count({fullName, sid}) != 0; });
}

std::vector<std::string> RegisteredUsers(const std::u16string& fullName) {
    return WithStore([&](Store& store) {
        // The empty string sorts before every SID, so lower_bound lands on the name's first pair.
        // With (A, 1), (B, 1), (B, 2), (C, 1), a search for B starts at the second pair and stops
        // at C.
        std::vector<std::string> sids;
        // The set is ordered by full name first: the package's registrations are one range.
        for (auto it = store.registrations.lower_bound({fullName, std::string()});
             it != store.registrations.end() && it->first == fullName; ++it)
            sids.push_back(it->second);
        // As SQLite orders a LEFT JOIN by position: users it does not know (no position) first.
        std::stable_sort(sids.begin(), sids.end(), [&](const std::string& a, const std::string& b) {
            // With users U1, U2 and registrations for U1, U2 and an unknown X, the positions are
            // 0, 1 and 2, and the result is X, U1, U2. Two unknown users share a position and fall
            // through to the comparison by text.
            const std::size_t known = store.users.size();
            const std::size_t pa = store.PositionOf(a);
            const std::size_t pb = store.PositionOf(b);
            const bool unknownA = pa == known;
            const bool unknownB = pb == known;
            if (unknownA != unknownB) return unknownA;
            if (pa != pb) return pa < pb;
            return a < b;
        });
        return sids;
    });
}

bool HasRegisteredUsers(const std::u16string& fullName) {
    return WithStore([&](Store& store) {
        const auto first = store.registrations.lower_bound({fullName, std::string()});
        return first != store.registrations.end() && first->first == fullName;
    });
}

// Walks a copy taken under the lock and calls visit after the unlock, so visit may use the store
// itself. Changes it makes do not alter the walk. Returning false ends it.
void ForEachRegisteredUser(const std::u16string& fullName,
                           const std::function<bool(std::u16string)>& visit) {
    for (const auto& sid : RegisteredUsers(fullName))
        if (!visit(Utf16(sid))) return;
}

// Goes by the stored packages, so a registration whose package is not stored yields nothing.
std::vector<Package> PackagesOfUser(const std::string& sid) {
    return WithStore([&](Store& store) {
        std::vector<Package> packages;  // the map's order is the full names' order
        for (const auto& [fullName, package] : store.packages)
            if (store.registrations.count({fullName, sid}) != 0) packages.push_back(package);
        return packages;
    });
}

// A family without packages can be provisioned too: the mark stays, and PutPackage and AddUser act
// on it later.
void Provision(const std::u16string& familyName) {
    WithStore([&](Store& store) {
        store.provisioned.insert(familyName);
        for (const auto& [fullName, package] : store.packages)
            if (package.familyName == familyName)
                for (const auto& sid : store.users) store.registrations.emplace(fullName, sid);
        return 0;
    });
}

// Only stops future registrations; those already made stay.
void Deprovision(const std::u16string& familyName) {
    WithStore([&](Store& store) {
        store.provisioned.erase(familyName);
        return 0;
    });
}

bool IsProvisioned(const std::u16string& familyName) {
    return WithStore([&](Store& store) { return store.provisioned.count(familyName) != 0; });
}

std::vector<std::u16string> ProvisionedFamilies() {
    return WithStore([](Store& store) {
        return std::vector<std::u16string>(store.provisioned.begin(), store.provisioned.end());
    });
}

void AddUser(const std::string& sid) {
    WithStore([&](Store& store) {
        store.AddUser(sid);
        return 0;
    });
}

std::vector<std::string> Users() {
    return WithStore([](Store& store) { return store.users; });
}

void SetCurrentUser(const std::string& sid) {
    WithStore([&](Store& store) {
        // Added first, so that the current user is also in the list of users.
        store.AddUser(sid);
        store.currentUser = sid;
        return 0;
    });
}

std::string CurrentUser() {
    return WithStore([](Store& store) { return store.currentUser; });
}

void SetElevated(bool elevated) {
    WithStore([&](Store& store) {
        store.elevated = elevated;
        return 0;
    });
}

bool IsElevated() {
    return WithStore([](Store& store) { return store.elevated; });
}

// The name need not belong to a stored package. RemovePackage clears the mark, so a package put
// back later starts as not running.
void SetAppsRunning(const std::u16string& fullName, bool running) {
    WithStore([&](Store& store) {
        if (running)
            store.running.insert(fullName);
        else
            store.running.erase(fullName);
        return 0;
    });
}

bool AppsRunning(const std::u16string& fullName) {
    return WithStore([&](Store& store) { return store.running.count(fullName) != 0; });
}

// Kept in call order, repeats included, until Reset.
void RecordLaunch(const Launch& launch) {
    WithStore([&](Store& store) {
        store.launches.push_back(launch);
        return 0;
    });
}

std::vector<Launch> Launches() {
    return WithStore([](Store& store) { return store.launches; });
}

}  // namespace standin::repository
