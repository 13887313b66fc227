/*
 * Installs one package by calling the platform itself. DirectInstall turns the texts into URIs,
 * starts the operation, attaches a completion handler and waits on an event that this handler has
 * its own handle to. The handler sits in the caller's HandlerSlot, which builds a new one only
 * after the last has been released.
 */
#include "support/direct_install.h"

#include <thread>

namespace kelvo::bench {
namespace {

HRESULT UriFactory(Held<abi::IUriRuntimeClassFactory>& factory) {
    HeldString className;
    if (HRESULT hr =
            WindowsCreateString(abi::kUriClassName, Length(abi::kUriClassName), className.Put());
        FAILED(hr))
        return hr;
    return RoGetActivationFactory(className.Get(), abi::IidOf<abi::IUriRuntimeClassFactory>(),
                                  factory.PutVoid());
}

// A URI from the text, made by `factory`, which is fetched after the text's string when it is
// still empty, as the library's MakeUri does.
HRESULT DirectUri(const Char* text, Held<abi::IUriRuntimeClassFactory>& factory,
                  Held<abi::IUriRuntimeClass>& uri) {
    HeldString string;
    if (HRESULT hr = WindowsCreateString(text, Length(text), string.Put()); FAILED(hr)) return hr;
    if (factory.Get() == nullptr)
        if (HRESULT hr = UriFactory(factory); FAILED(hr)) return hr;
    return factory->CreateUri(string.Get(), uri.Put());
}

}  // namespace

// The wait comes first because destroying a handler that a worker still refers to would leave that
// worker a dangling pointer. The returned reference is good until the next Make.
FixedCompletionHandler& HandlerSlot::Make(HANDLE ownEvent) {
    AwaitRelease();
    handler_.reset();
    return handler_.emplace(ownEvent);
}

// Polls with no time limit; an empty slot counts as released, so it returns at once.
void HandlerSlot::AwaitRelease() noexcept {
    while (!Released()) std::this_thread::yield();
}

HRESULT DirectInstall(const Char* const* dependencies, UriFactories factories, HandlerSlot& slot) {
    RoInitialize(RO_INIT_SINGLETHREADED);
    // Starts unsignalled and, being manual-reset, stays signalled once set, so a completion that
    // comes before the wait still lets it through.
    const HANDLE event =
        CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, EVENT_ALL_ACCESS);
    if (event == nullptr) return E_HANDLE;
    HRESULT hr = S_OK;
    {
        // The factory for the package's URI serves the dependencies too when it is one per
        // call; one per list is fetched for the first dependency; one per URI is fetched anew
        // for each.
        Held<abi::IUriRuntimeClassFactory> callFactory;
        Held<abi::IUriRuntimeClass> uri;
        if (FAILED(hr = DirectUri(kPackageUri, callFactory, uri))) return hr;
        if (factories != UriFactories::PerCall) callFactory.Reset();

        FixedUriList list;
        Held<abi::IUriRuntimeClass> dependencyUris[kMostDependencies];
        Held<abi::IUriRuntimeClassFactory> listFactory;
        for (int i = 0; dependencies[i] != nullptr; ++i) {
            Held<abi::IUriRuntimeClassFactory> uriFactory;
            // DirectUri fetches only into an empty holder, so this choice sets the number of
            // fetches. With three dependencies PerCall makes one in all, PerList two (package,
            // first dependency) and PerUri four, as uriFactory starts empty on each pass.
            Held<abi::IUriRuntimeClassFactory>& factory =
                factories == UriFactories::PerCall   ? callFactory
                : factories == UriFactories::PerList ? listFactory
                                                     : uriFactory;
            if (FAILED(hr = DirectUri(dependencies[i], factory, dependencyUris[i]))) return hr;
            list.Append(dependencyUris[i].Get());
        }
        listFactory.Reset();

        Held<abi::IPackageManager> manager;
        if (FAILED(hr = DirectPackageManager(manager))) return hr;
        Held<abi::IDeploymentOperation> operation;
        if (FAILED(hr = manager->AddPackageAsync(uri.Get(), &list, abi::kDeploymentOptionsNone,
                                                 operation.Put())))
            return hr;

        // The handler gets a second handle to the same event, so closing `event` at the end does
        // not invalidate the one it holds, even if a worker lets go of it later.
        HANDLE own = nullptr;
        const HANDLE process = GetCurrentProcess();
        if (!DuplicateHandle(process, event, process, &own, 0, 0, DUPLICATE_SAME_ACCESS))
            return E_HANDLE;
        FixedCompletionHandler& handler = slot.Make(own);
        if (FAILED(hr = operation->put_Completed(&handler))) return hr;
        handler.Release();
        // Waits ten minutes at most. The result is not looked at: after a timeout the status read
        // below is not Completed, which gives E_FAIL.
        WaitForSingleObject(event, 600000);

        Held<abi::IAsyncInfo> info;
        if (FAILED(hr = operation->QueryInterface(abi::IidOf<abi::IAsyncInfo>(), info.PutVoid())))
            return hr;
        abi::AsyncStatus status = abi::AsyncStatus::Started;
        if (FAILED(hr = info->get_Status(&status))) return hr;
        if (status != abi::AsyncStatus::Completed) hr = E_FAIL;
    }
    CloseHandle(event);
    return hr;
}

}  // namespace kelvo::bench
