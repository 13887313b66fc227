/*
 * Makes package managers through an activation factory, starts their add requests, and supplies
 * the helpers that the other deployment requests share. A request turns the caller's URIs into
 * plain locations during the call, passes them to Enter, checks them, and gives the repository
 * work to StartDeployment, which wraps it in an operation. That work runs where the operation
 * ends, possibly on a worker after the call has returned, so it captures copies and not the
 * caller's pointers.
 */
#include "classes/package_manager.h"

#include <memory>
#include <vector>

#include "classes/deployment_operation.h"
#include "classes/factories.h"
#include "classes/guarded_call.h"
#include "classes/operation_start.h"
#include "classes/package_manager_requests.h"
#include "classes/uri.h"
#include "repository/deployment.h"
#include "repository/repository.h"
#include "runtime/error_info.h"
#include "runtime/trace.h"

namespace standin::classes {
namespace {

using kelvo::abi::IDeploymentOperation;

// The activation factory: its default constructor makes a package manager.
class PackageManagerFactory final
    : public Object<PackageManagerFactory, IActivationFactory, IAgileObject> {
public:
    static constexpr const char16_t* kRuntimeClassName =
        u"Windows.Management.Deployment.PackageManager";

    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) override {
        return GuardedCall([&] {
            if (HRESULT hr = Enter("IActivationFactory.ActivateInstance", {"PackageManager"});
                FAILED(hr))
                return hr;
            // Tested after Enter, so a failure from Enter is returned even when the pointer is
            // null; AddPackageAsync tests its own out pointer first.
            if (instance == nullptr) return E_POINTER;
            *instance = nullptr;
            EnterRepository("PackageManager");  // the manager starts as the repository's user
            // The constructor reads the current user, so the repository has to be entered before
            // this line.
            auto* manager = MakeObject<PackageManager>();
            if (manager == nullptr) return OriginateWithSystemText(E_OUTOFMEMORY);
            *instance = manager->DefaultInterface();
            return S_OK;
        });
    }
};

// Translates the repository's result into the one an operation ends with; a failure keeps its
// code, extended code and text unchanged.
Outcome ToOutcome(const repository::DeploymentOutcome& outcome) {
    if (outcome.Succeeded()) return Outcome::Completed();
    return Outcome::Failed(outcome.errorCode, outcome.extendedErrorCode, outcome.errorText);
}

}  // namespace

PackageManager::PackageManager() : user_(repository::CurrentUser()) {}

// A null URI gives an empty location and no error, so a request can still pass its arguments to
// Enter before it refuses the null.
repository::PackageLocation LocationOf(kelvo::abi::IUriRuntimeClass* uri) {
    if (uri == nullptr) return {};
    return {AbsoluteUriOf(uri), LocalFilePathOf(uri)};
}

// Appends one location per URI in the iterator's order. An empty list succeeds and adds nothing,
// but a null list is E_POINTER. When the iterator fails part-way, its code is returned and the
// locations already read stay in the vector, where the caller can still log them.
HRESULT ReadLocations(kelvo::abi::UriIterable* uris,
                      std::vector<repository::PackageLocation>& locations) {
    if (uris == nullptr) return OriginateWithSystemText(E_POINTER);
    // Released on every way out, a copy that runs out of memory included.
    struct Release {
        void operator()(IUnknown* object) const noexcept { object->Release(); }
    };
    kelvo::abi::IIterator<kelvo::abi::IUriRuntimeClass*>* iterator = nullptr;
    HRESULT hr = uris->First(&iterator);
    if (FAILED(hr)) return hr;
    const std::unique_ptr<IUnknown, Release> ownedIterator(iterator);
    boolean hasCurrent = 0;
    hr = iterator->get_HasCurrent(&hasCurrent);
    while (SUCCEEDED(hr) && hasCurrent) {
        kelvo::abi::IUriRuntimeClass* uri = nullptr;
        hr = iterator->get_Current(&uri);
        if (FAILED(hr)) break;
        const std::unique_ptr<IUnknown, Release> ownedUri(uri);
        locations.push_back(LocationOf(uri));
        hr = iterator->MoveNext(&hasCurrent);
    }
    return hr;
}

// Puts a line break between URIs, but only once there is text before it: "a" and "b" give two
// lines, while an empty URI followed by "a" gives just "a".
std::string JoinUris(const std::vector<repository::PackageLocation>& locations) {
    std::string joined;
    for (const auto& location : locations) {
        if (!joined.empty()) joined += '\n';
        joined += Utf8(location.uri);
    }
    return joined;
}

// Expects `operation` to be non-null and already cleared, because it is written only on success.
// The name does double duty: it selects the plan and is passed to EnterRepository.
HRESULT StartDeployment(const std::string& name,
                        std::function<repository::DeploymentOutcome()> work,
                        IDeploymentOperation** operation) {
    return GuardedCall([&] {
        // This function runs only when the plan performs the real work. A planned completion,
        // failure or cancellation ends the operation without touching the repository.
        auto* started = StartOperation<DeploymentOperation>(name, [name, work = std::move(work)] {
            EnterRepository(name);
            return ToOutcome(work());
        });
        if (started == nullptr) return OriginateWithSystemText(E_OUTOFMEMORY);
        *operation = started->DefaultInterface();
        return S_OK;
    });
}

HRESULT PackageManager::AddPackageAsync(kelvo::abi::IUriRuntimeClass* packageUri,
                                        kelvo::abi::UriIterable* dependencyPackageUris,
                                        kelvo::abi::DeploymentOptions deploymentOptions,
                                        IDeploymentOperation** operation) {
    if (operation == nullptr) return E_POINTER;
    *operation = nullptr;
    return GuardedCall([&] {
        const repository::PackageLocation package = LocationOf(packageUri);
        std::vector<repository::PackageLocation> dependencies;
        // Read before Enter, which is given the URIs, but the result is held back until Enter has
        // run. Errors therefore come in a fixed order: Enter's, the list's, a null package URI,
        // then an unsupported option.
        const HRESULT read = ReadLocations(dependencyPackageUris, dependencies);
        if (HRESULT hr =
                Enter("IPackageManager.AddPackageAsync",
                      {package.uri, [&] { return JoinUris(dependencies); }, deploymentOptions});
            FAILED(hr))
            return hr;
        if (FAILED(read)) return read;
        if (packageUri == nullptr) return OriginateWithSystemText(E_POINTER);
        // This overload takes no option but ForceApplicationShutdown.
        if ((deploymentOptions & ~kelvo::abi::kDeploymentOptionsForceApplicationShutdown) != 0)
            return OriginateWithSystemText(E_INVALIDARG);
        // Only the force bit can still be set here, so comparing the whole value is the same as
        // testing that bit; zero gives false.
        const bool force =
            deploymentOptions == kelvo::abi::kDeploymentOptionsForceApplicationShutdown;
        // The user is copied into the work because the manager may be released before the
        // operation ends.
        return StartDeployment(
            "AddPackageAsync",
            [package, dependencies, force, user = user_] {
                return repository::AddPackage(package, dependencies, force, user);
            },
            operation);
    });
}

// Calls Enter first, so an unsupported request is still entered by name, and a failure from Enter
// takes precedence over E_NOTIMPL.
HRESULT RefuseNotImplemented(const char* operation) {
    if (HRESULT hr = Enter(operation); FAILED(hr)) return hr;
    return OriginateWithSystemText(E_NOTIMPL);
}

HRESULT GetPackageManagerFactory(REFIID iid, void** factory) {
    auto* made = MakeObject<PackageManagerFactory>();
    if (made == nullptr) return OriginateWithSystemText(E_OUTOFMEMORY);
    // A successful QueryInterface adds the caller's reference. Releasing the creation reference
    // afterwards leaves exactly that one, or destroys the factory when the interface is not
    // supported.
    const HRESULT hr = made->QueryInterface(iid, factory);
    made->Release();
    return hr;
}

}  // namespace standin::classes
