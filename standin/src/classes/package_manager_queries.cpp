// Queries of the package manager, answered from the repository. The empty user security
// identifier names the manager's own user; another user's identifier, and the queries about
// every user (FindPackage, FindUsers), need an elevated caller, else E_ACCESSDENIED. A package
// is installed for a user when it is registered for that user; a package that is only staged
// is installed for no one.
#include <string>

#include "classes/guarded_call.h"
#include "classes/package_manager.h"
#include "classes/package_object.h"
#include "repository/repository.h"
#include "runtime/error_info.h"
#include "runtime/trace.h"

namespace standin::classes {
namespace {

using kelvo::abi::IPackage;

// The user a query names: the manager's own for the empty identifier. Fails for another user's
// identifier when the caller is not elevated.
HRESULT UserOfQuery(HSTRING userSecurityId, const std::string& self, std::string& user) {
    // The Windows Runtime represents an empty HSTRING as null, so this one test covers both a
    // missing and an empty identifier.
    user = userSecurityId == nullptr ? self : Utf8(userSecurityId);
    // The comparison is exact. With "A" as the manager's user, null and "A" both pass without
    // elevation, while "B" passes only for an elevated caller. `user` is already set when this
    // fails, so callers must return on the error and not use it.
    if (user != self && !repository::IsElevated()) return OriginateWithSystemText(E_ACCESSDENIED);
    return S_OK;
}

// For queries that span users, where no identifier could make the caller's own rights sufficient.
HRESULT RequireElevation() {
    return repository::IsElevated() ? S_OK : OriginateWithSystemText(E_ACCESSDENIED);
}

// The package object for `fullName` when `installed`, else no object.
HRESULT AnswerPackage(const std::u16string& fullName, bool installed, IPackage** package) {
    // Not being installed is an answer and not an error: the call succeeds and `*package` keeps
    // the null its caller stored.
    if (!installed) return S_OK;
    // The registration test and this lookup are separate calls, so a missing record is handled too
    // and gives the same null answer.
    const auto record = repository::FindPackage(fullName);
    if (!record) return S_OK;
    *package = MakePackageObject(*record);
    return *package == nullptr ? OriginateWithSystemText(E_OUTOFMEMORY) : S_OK;
}

}  // namespace

HRESULT PackageManager::FindPackageByPackageFullName(HSTRING packageFullName, IPackage** package) {
    if (package == nullptr) return E_POINTER;
    *package = nullptr;
    return GuardedCall([&] {
        if (HRESULT hr = Enter("IPackageManager.FindPackageByPackageFullName", {packageFullName});
            FAILED(hr))
            return hr;
        EnterRepository("FindPackageByPackageFullName");
        // Comes before the name is looked at, so a caller who is not elevated gets E_ACCESSDENIED
        // whether or not the package exists.
        if (HRESULT hr = RequireElevation(); FAILED(hr)) return hr;
        const std::u16string fullName = Text(packageFullName);
        // Registration for any one user is enough here, unlike the query by user below.
        return AnswerPackage(fullName, repository::HasRegisteredUsers(fullName), package);
    });
}

HRESULT PackageManager::FindPackageByUserSecurityIdPackageFullName(HSTRING userSecurityId,
                                                                   HSTRING packageFullName,
                                                                   IPackage** package) {
    if (package == nullptr) return E_POINTER;
    *package = nullptr;
    return GuardedCall([&] {
        if (HRESULT hr = Enter("IPackageManager.FindPackageByUserSecurityIdPackageFullName",
                               {userSecurityId, packageFullName});
            FAILED(hr))
            return hr;
        EnterRepository("FindPackageByUserSecurityIdPackageFullName");
        std::string user;
        // Settles whose registrations count before anything is looked up; from here on `user` is
        // never the empty shorthand but the manager's user or the one named.
        if (HRESULT hr = UserOfQuery(userSecurityId, User(), user); FAILED(hr)) return hr;
        const std::u16string fullName = Text(packageFullName);
        return AnswerPackage(fullName, repository::IsRegistered(fullName, user), package);
    });
}

HRESULT PackageManager::FindPackagesByUserSecurityIdPackageFamilyName(
    HSTRING userSecurityId, HSTRING packageFamilyName, kelvo::abi::PackageIterable** packages) {
    if (packages == nullptr) return E_POINTER;
    *packages = nullptr;
    return GuardedCall([&] {
        if (HRESULT hr = Enter("IPackageManager.FindPackagesByUserSecurityIdPackageFamilyName",
                               {userSecurityId, packageFamilyName});
            FAILED(hr))
            return hr;
        EnterRepository("FindPackagesByUserSecurityIdPackageFamilyName");
        std::string user;
        if (HRESULT hr = UserOfQuery(userSecurityId, User(), user); FAILED(hr)) return hr;
        ElementReferences<IPackage> found;
        for (const auto& record : repository::PackagesOfFamily(Text(packageFamilyName))) {
            // The family lookup takes no user, so the filter is applied here. If a family has one
            // package registered for this user and another only staged, just the first is
            // returned.
            if (!repository::IsRegistered(record.fullName, user)) continue;
            IPackage* made = MakePackageObject(record);
            if (made == nullptr) return OriginateWithSystemText(E_OUTOFMEMORY);
            found.Add(made);
        }
        // The caller gets nothing until every package object has been made. Running out of memory
        // part-way therefore leaves `*packages` null and does not deliver a shortened list.
        return HandOutCollection<PackageCollectionTraits>(
            "FindPackagesByUserSecurityIdPackageFamilyName", std::move(found), packages);
    });
}

HRESULT PackageManager::FindUsers(HSTRING packageFullName,
                                  kelvo::abi::PackageUserIterable** users) {
    if (users == nullptr) return E_POINTER;
    *users = nullptr;
    return GuardedCall([&] {
        if (HRESULT hr = Enter("IPackageManager.FindUsers", {packageFullName}); FAILED(hr))
            return hr;
        EnterRepository("FindUsers");
        if (HRESULT hr = RequireElevation(); FAILED(hr)) return hr;
        ElementReferences<kelvo::abi::IPackageUserInformation> found;
        bool outOfMemory = false;
        // The callback cannot return from FindUsers itself, so it records the failure in
        // `outOfMemory` and returns false to end the walk.
        repository::ForEachRegisteredUser(Text(packageFullName), [&](std::u16string sid) {
            auto* made = MakePackageUserInformation(std::move(sid), kPackageInstallStateInstalled);
            // Overwritten for each user, so the walk has to stop at the first failure; a later
            // success would reset the flag and hide it.
            outOfMemory = made == nullptr;
            if (made != nullptr) found.Add(made);
            return !outOfMemory;
        });
        // Tested before the collection is handed out, because `found` may hold only the users
        // reached before memory ran out.
        if (outOfMemory) return OriginateWithSystemText(E_OUTOFMEMORY);
        return HandOutCollection<PackageUserCollectionTraits>("FindUsers", std::move(found), users);
    });
}

}  // namespace standin::classes
