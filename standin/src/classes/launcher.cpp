/*
 * Implements the launcher's static methods and their factory. LaunchUriAsync is the one launch
 * method that does work: it reads the URI and the current user during the call and hands
 * StartOperation a lambda, and Launch later finds the handler, records the launch and makes the
 * outcome. The other launch methods clear their out-pointer and refuse as not implemented.
 */
#include "classes/launcher.h"

#include <string>

#include "classes/deployment_operation.h"
#include "classes/factories.h"
#include "classes/guarded_call.h"
#include "classes/launch_handlers.h"
#include "classes/operation_start.h"
#include "classes/package_manager_requests.h"
#include "classes/uri.h"
#include "repository/repository.h"
#include "runtime/clock.h"
#include "runtime/error_info.h"
#include "runtime/trace.h"

namespace standin::classes {
namespace {

// The launch itself, where the operation ends (a planned outcome replaces it, and then nothing
// is recorded): the handler is looked up at that moment, so a package registered or removed
// meanwhile counts. A failing repository fails the operation (see GuardedWork).
Outcome Launch(const std::u16string& uri, const std::u16string& scheme, const std::string& user) {
    // Runs before the launch is recorded, so a failure planned for this request leaves no record
    // behind.
    EnterRepository("LaunchUriAsync");
    repository::Launch launch{uri, HandlerOf(scheme, user), clock::Now()};
    repository::RecordLaunch(launch);
    Outcome outcome = Outcome::Completed();
    // A scheme that nobody handles is no error: the launch is still recorded, with an empty
    // handler, and the operation completes with false.
    outcome.launchResult = !launch.handler.empty();
    return outcome;
}

}  // namespace

// The launcher offers only static methods, so there is no instance to make: a call with a valid
// pointer that passes Enter gets null and E_NOTIMPL.
HRESULT LauncherStatics::ActivateInstance(IInspectable** instance) {
    if (HRESULT hr = Enter("IActivationFactory.ActivateInstance", {"Launcher"}); FAILED(hr))
        return hr;
    if (instance == nullptr) return E_POINTER;
    *instance = nullptr;
    return E_NOTIMPL;
}

HRESULT LauncherStatics::LaunchUriAsync(kelvo::abi::IUriRuntimeClass* uri,
                                        kelvo::abi::ILaunchOperation** operation) {
    if (operation == nullptr) return E_POINTER;
    *operation = nullptr;
    return GuardedCall([&] {
        // Reads the text before Enter so that the log entry can carry it. The uri may still be
        // null here, since a null one is refused only after the call has been logged.
        const std::u16string text = AbsoluteUriOf(uri);
        if (HRESULT hr = Enter("ILauncherStatics.LaunchUriAsync", {text}); FAILED(hr)) return hr;
        if (uri == nullptr) return OriginateWithSystemText(E_POINTER);
        auto* started = StartOperation<LaunchOperation>(
            "LaunchUriAsync", [text, scheme = SchemeOf(uri), user = repository::CurrentUser()] {
                return Launch(text, scheme, user);
            });
        if (started == nullptr) return OriginateWithSystemText(E_OUTOFMEMORY);
        *operation = started->DefaultInterface();
        return S_OK;
    });
}

// Files and launcher options are not modelled.
HRESULT LauncherStatics::LaunchFileAsync(IInspectable*, kelvo::abi::ILaunchOperation** operation) {
    // Clears the out-pointer before refusing, so the caller is not left with a stale operation; a
    // null pointer is tolerated and gets the same refusal.
    if (operation != nullptr) *operation = nullptr;
    return RefuseNotImplemented("ILauncherStatics.LaunchFileAsync");
}

HRESULT LauncherStatics::LaunchFileWithOptionsAsync(IInspectable*, IInspectable*,
                                                    kelvo::abi::ILaunchOperation** operation) {
    if (operation != nullptr) *operation = nullptr;
    return RefuseNotImplemented("ILauncherStatics.LaunchFileWithOptionsAsync");
}

HRESULT LauncherStatics::LaunchUriWithOptionsAsync(kelvo::abi::IUriRuntimeClass*, IInspectable*,
                                                   kelvo::abi::ILaunchOperation** operation) {
    if (operation != nullptr) *operation = nullptr;
    return RefuseNotImplemented("ILauncherStatics.LaunchUriWithOptionsAsync");
}

HRESULT GetLauncherFactory(REFIID iid, void** factory) {
    auto* made = MakeObject<LauncherStatics>();
    if (made == nullptr) return OriginateWithSystemText(E_OUTOFMEMORY);
    // On success QueryInterface adds the caller's reference, and the Release below drops the one
    // from creation, leaving the caller as sole owner. If the factory lacks the interface, that
    // same Release destroys it, so it must run in both cases.
    const HRESULT hr = made->QueryInterface(iid, factory);
    made->Release();
    return hr;
}

}  // namespace standin::classes
