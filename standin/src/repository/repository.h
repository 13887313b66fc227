// The stand-in's package repository: packages on the machine, per-user registrations,
// provisioned families, users, running apps and launches. Kept in SQLite, in memory unless the
// environment variable KELVO_STANDIN_REPOSITORY names a file, which many processes may share.
// Every function is thread-safe; each is one transaction of its own, or part of the thread's
// Change. A failure (a busy, corrupt or unusable repository) is thrown as the platform failure
// (runtime/platform_failure.h) with the text that names the repository.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standin::repository {

struct Dependency {
    std::u16string name;
    std::u16string publisher;
    std::uint64_t minVersion = 0;
    bool optional = false;  // used when there, not needed
};

// The main package that an optional package belongs to.
struct MainPackage {
    std::u16string name;
    std::u16string publisher;
};

struct Package {
    std::u16string fullName;
    std::u16string familyName;
    std::u16string name;
    std::u16string publisher;
    std::uint64_t version = 0;
    std::uint32_t architecture = 0;
    std::u16string resourceId;
    bool isFramework = false;
    bool isResourcePackage = false;
    std::optional<MainPackage> mainPackage;  // of an optional package
    std::string contentHash;
    std::vector<std::u16string> protocols;
    std::vector<Dependency> dependencies;
};

// A bundle on the machine: its identity, named Name_Version_neutral_~_PublisherId, and the
// packages its deployment put on the machine, its application package first. It is no package
// of its own: no query finds it, and it stays while its application package is on the machine.
struct Bundle {
    std::u16string fullName;
    std::u16string familyName;
    std::u16string name;
    std::u16string publisher;
    std::uint64_t version = 0;
    std::string contentHash;
    std::vector<std::u16string> packages;
};

struct Launch {
    std::u16string uri;
    std::u16string handler;
    std::uint64_t timeMs = 0;
};

// Empties the repository (the file too, when one is used) and restores the default users.
void Reset();

class Transaction;

// Makes every repository call of this thread, while it lives, part of one change that holds the
// repository's write lock: what the calls read stays true until the change commits, and a
// process that ends before Commit() leaves the repository as it was.
class Change {
public:
    Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;
    ~Change();  // rolls back unless committed
    void Commit();

private:
    std::unique_ptr<Transaction> transaction_;
};

// Packages on the machine.
void PutPackage(const Package& package);  // inserts or replaces by full name
// Removes the package, and the bundles whose application package it is.
void RemovePackage(const std::u16string& fullName);
std::optional<Package> FindPackage(const std::u16string& fullName);
std::vector<Package> PackagesOfFamily(const std::u16string& familyName);
// Every package on the machine, staged-only ones included, by full name.
std::vector<Package> AllPackages();

// Bundles on the machine.
void PutBundle(const Bundle& bundle);  // inserts or replaces by full name
std::optional<Bundle> FindBundle(const std::u16string& fullName);
// The bundle whose application package is `packageFullName`, if any.
std::optional<Bundle> BundleOfApplication(const std::u16string& packageFullName);
std::vector<Bundle> AllBundles();  // by full name

// Registrations: the packages a user has.
void Register(const std::u16string& fullName, const std::string& sid);
void Unregister(const std::u16string& fullName, const std::string& sid);
bool IsRegistered(const std::u16string& fullName, const std::string& sid);
std::vector<std::string> RegisteredUsers(const std::u16string& fullName);  // in user order
bool HasRegisteredUsers(const std::u16string& fullName);  // without reading them all
// The same users, each handed to `visit` as UTF-16 while the query runs, so that the platform's
// objects are made without a list of them first; `visit` returns false to stop.
void ForEachRegisteredUser(const std::u16string& fullName,
                           const std::function<bool(std::u16string)>& visit);
std::vector<Package> PackagesOfUser(const std::string& sid);

// Provisioned families: registered for every user, also for users added later.
void Provision(const std::u16string& familyName);
void Deprovision(const std::u16string& familyName);
bool IsProvisioned(const std::u16string& familyName);
std::vector<std::u16string> ProvisionedFamilies();

// Users, in the order the platform lists them; the caller and its elevation.
void AddUser(const std::string& sid);
std::vector<std::string> Users();
void SetCurrentUser(const std::string& sid);
std::string CurrentUser();
void SetElevated(bool elevated);
bool IsElevated();

// Apps of a package marked as running.
void SetAppsRunning(const std::u16string& fullName, bool running);
bool AppsRunning(const std::u16string& fullName);

void RecordLaunch(const Launch& launch);
std::vector<Launch> Launches();

// The trust store: certificates (DER) that signatures may chain to, or be signed by.
void TrustCertificate(const std::string& der);  // a certificate trusted already stays once
void DistrustAll();
std::vector<std::string> TrustedCertificates();  // in the order they were first trusted

}  // namespace standin::repository
