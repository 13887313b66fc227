// The package manager's deployment requests beyond the add: stage, remove (for the caller, or
// with options), register by full name, provision and deprovision a family. Each reads what the
// caller passed during the call, logs it, and does its work where the operation ends.
#include <string>
#include <vector>

#include "classes/guarded_call.h"
#include "classes/package_manager.h"
#include "classes/package_manager_requests.h"
#include "classes/uri.h"
#include "repository/deployment_requests.h"
#include "repository/repository.h"
#include "runtime/error_info.h"
#include "runtime/trace.h"

namespace standin::classes {
namespace {

using kelvo::abi::IDeploymentOperation;

// Reads the caller's list of strings (the platform reads it during the call), in its order.
HRESULT ReadStrings(kelvo::abi::StringIterable* strings, std::vector<std::u16string>& texts) {
    // A missing list is an error, while an empty one succeeds and leaves `texts` as it was.
    if (strings == nullptr) return OriginateWithSystemText(E_POINTER);
    kelvo::abi::IIterator<HSTRING>* iterator = nullptr;
    HRESULT hr = strings->First(&iterator);
    if (FAILED(hr)) return hr;
    boolean hasCurrent = 0;
    hr = iterator->get_HasCurrent(&hasCurrent);
    while (SUCCEEDED(hr) && hasCurrent) {
        HSTRING text = nullptr;
        hr = iterator->get_Current(&text);
        // Leaves the loop and not the function, so the iterator is still released below. Strings
        // read before the failure stay in `texts`, which lets the caller log them.
        if (FAILED(hr)) break;
        texts.push_back(Text(text));
        // get_Current hands over a string that the receiver has to delete, so this runs once per
        // element, after the copy is in the vector.
        WindowsDeleteString(text);
        hr = iterator->MoveNext(&hasCurrent);
    }
    iterator->Release();
    return hr;
}

// The separator depends on the position and not on the text so far, so empty entries keep their
// place: an empty string followed by "a" gives a line break and then "a". JoinUris would give just
// "a".
std::string JoinTexts(const std::vector<std::u16string>& texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += Utf8(texts[i]);
    }
    return joined;
}

}  // namespace

HRESULT PackageManager::RemovePackageAsync(HSTRING packageFullName,
                                           IDeploymentOperation** operation) {
    // Checked and cleared before anything else can fail. The caller therefore sees a null
    // operation after every error, and StartDeployment can write through the pointer without
    // testing it.
    if (operation == nullptr) return E_POINTER;
    *operation = nullptr;
    return GuardedCall([&] {
        if (HRESULT hr = Enter("IPackageManager.RemovePackageAsync", {packageFullName}); FAILED(hr))
            return hr;
        // The full name is not checked here: whatever the repository makes of an empty or unknown
        // one becomes the operation's outcome. Text(packageFullName) is evaluated while the work
        // is being built, still inside the call, because the caller's HSTRING may be gone when the
        // work runs.
        return StartDeployment(
            "RemovePackageAsync",
            [fullName = Text(packageFullName), user = user_] {
                return repository::RemoveForUser(fullName, user);
            },
            operation);
    });
}

HRESULT PackageManager::StagePackageAsync(kelvo::abi::IUriRuntimeClass* packageUri,
                                          kelvo::abi::UriIterable* dependencyPackageUris,
                                          IDeploymentOperation** operation) {
    if (operation == nullptr) return E_POINTER;
    *operation = nullptr;
    return GuardedCall([&] {
        const repository::PackageLocation package = LocationOf(packageUri);
        std::vector<repository::PackageLocation> dependencies;
        // The result waits until Enter has run, so a request with an unreadable list is entered
        // too, with the URIs read up to that point.
        const HRESULT read = ReadLocations(dependencyPackageUris, dependencies);
        if (HRESULT hr = Enter("IPackageManager.StagePackageAsync",
                               {package.uri, [&] { return JoinUris(dependencies); }});
            FAILED(hr))
            return hr;
        // Comes before the null test of the package URI: if the iterator fails and the package is
        // null as well, the iterator's code is the one returned.
        if (FAILED(read)) return read;
        if (packageUri == nullptr) return OriginateWithSystemText(E_POINTER);
        // No user is captured, since staging makes the package available without registering it
        // for anyone.
        return StartDeployment(
            "StagePackageAsync",
            [package, dependencies] { return repository::StagePackage(package, dependencies); },
            operation);
    });
}

HRESULT PackageManager::RemovePackageWithOptionsAsync(HSTRING packageFullName,
                                                      kelvo::abi::RemovalOptions removalOptions,
                                                      IDeploymentOperation** operation) {
    if (operation == nullptr) return E_POINTER;
    *operation = nullptr;
    return GuardedCall([&] {
        if (HRESULT hr = Enter("IPackageManager2.RemovePackageWithOptionsAsync",
                               {packageFullName, removalOptions});
            FAILED(hr))
            return hr;
        // Only the removal for all users changes what is removed; the other options are about data
        // that the stand-in does not keep.
        const bool forAllUsers =
            (removalOptions & kelvo::abi::kRemovalOptionsRemoveForAllUsers) != 0;
        // Elevation is sampled now, while the caller is making the request, and travels with the
        // work; read later, it could describe a different moment. The request is not refused here
        // for lack of it: the flag goes to the repository, whose answer ends the operation.
        return StartDeployment(
            "RemovePackageWithOptionsAsync",
            [fullName = Text(packageFullName), forAllUsers, elevated = repository::IsElevated(),
             user = user_] {
                // Just one of the two captured values matters on each path: elevation for the
                // removal for all users, the manager's user otherwise.
                return forAllUsers ? repository::RemoveForAllUsers(fullName, elevated)
                                   : repository::RemoveForUser(fullName, user);
            },
            operation);
    });
}

HRESULT PackageManager::RegisterPackageByFullNameAsync(
    HSTRING mainPackageFullName, kelvo::abi::StringIterable* dependencyPackageFullNames,
    kelvo::abi::DeploymentOptions deploymentOptions, IDeploymentOperation** operation) {
    if (operation == nullptr) return E_POINTER;
    *operation = nullptr;
    return GuardedCall([&] {
        std::vector<std::u16string> dependencies;
        const HRESULT read = ReadStrings(dependencyPackageFullNames, dependencies);
        // The number of dependencies is passed beside the joined text because the text alone is
        // ambiguous: no dependencies and a single empty one both join to an empty string.
        if (HRESULT hr = Enter("IPackageManager2.RegisterPackageByFullNameAsync",
                               {mainPackageFullName, [&] { return JoinTexts(dependencies); },
                                dependencies.size(), deploymentOptions});
            FAILED(hr))
            return hr;
        if (FAILED(read)) return read;
        // Tests the one bit and ignores the rest, so the force flag combined with another option
        // still gives true.
        const bool force =
            (deploymentOptions & kelvo::abi::kDeploymentOptionsForceApplicationShutdown) != 0;
        return StartDeployment(
            "RegisterPackageByFullNameAsync",
            [fullName = Text(mainPackageFullName), dependencies, force, user = user_] {
                return repository::RegisterByFullName(fullName, dependencies, force, user);
            },
            operation);
    });
}

// Works on a whole family and for all users, so the manager's own user plays no part; only the
// caller's elevation goes with the request.
HRESULT PackageManager::ProvisionPackageForAllUsersAsync(HSTRING packageFamilyName,
                                                         IDeploymentOperation** operation) {
    if (operation == nullptr) return E_POINTER;
    *operation = nullptr;
    return GuardedCall([&] {
        if (HRESULT hr =
                Enter("IPackageManager6.ProvisionPackageForAllUsersAsync", {packageFamilyName});
            FAILED(hr))
            return hr;
        // As with the removal for all users, a caller without elevation still gets an operation,
        // and the repository's verdict arrives through it.
        return StartDeployment(
            "ProvisionPackageForAllUsersAsync",
            [familyName = Text(packageFamilyName), elevated = repository::IsElevated()] {
                return repository::ProvisionFamily(familyName, elevated);
            },
            operation);
    });
}

// Mirrors ProvisionPackageForAllUsersAsync: the same inputs and the same order of steps, with the
// opposite repository call. Keep the two in step when changing how either reads its arguments.
HRESULT PackageManager::DeprovisionPackageForAllUsersAsync(HSTRING packageFamilyName,
                                                           IDeploymentOperation** operation) {
    if (operation == nullptr) return E_POINTER;
    *operation = nullptr;
    return GuardedCall([&] {
        if (HRESULT hr =
                Enter("IPackageManager8.DeprovisionPackageForAllUsersAsync", {packageFamilyName});
            FAILED(hr))
            return hr;
        // The family name and the elevation are both captured by value before the operation
        // starts, so nothing in the work refers back to this call or to the manager.
        return StartDeployment(
            "DeprovisionPackageForAllUsersAsync",
            [familyName = Text(packageFamilyName), elevated = repository::IsElevated()] {
                return repository::DeprovisionFamily(familyName, elevated);
            },
            operation);
    });
}

}  // namespace standin::classes
