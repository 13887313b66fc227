/*
 * Builds the callback objects through which the platform reports that a deployment or a launch has
 * completed. Both public functions go through one template, which pins the library, duplicates the
 * caller's event handle and gives the duplicate to a new handler. When the platform invokes the
 * handler, it sets that event, and a thread waiting on the caller's handle wakes, because both
 * handles name the same kernel event. The handler counts its own references and closes its
 * duplicate when the last one is released.
 */
#include "platform/completion_handler.h"

#include <atomic>
#include <new>
#include <utility>

#include "platform/module_pin.h"

namespace kelvo {
namespace {

// A second handle to the call's event, closed when the handler goes away.
HANDLE DuplicateEventHandle(HANDLE completedEvent) {
    HANDLE own = nullptr;
    const HANDLE process = GetCurrentProcess();
    // With DUPLICATE_SAME_ACCESS the access argument of 0 is ignored and the copy gets the rights
    // of the original; `false` keeps child processes from inheriting it.
    if (!DuplicateHandle(process, completedEvent, process, &own, 0, false, DUPLICATE_SAME_ACCESS))
        RaisePlatformError(HRESULT_FROM_WIN32(GetLastError()));
    return own;
}

template <class Delegate, class Operation>
class CompletionHandler final : public Delegate, public IAgileObject {
public:
    explicit CompletionHandler(HANDLE ownEvent) noexcept : event_(ownEvent) {}
    CompletionHandler(const CompletionHandler&) = delete;
    CompletionHandler& operator=(const CompletionHandler&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == abi::IidOf<Delegate>() || iid == abi::IidOf<IUnknown>()) {
            *object = static_cast<Delegate*>(this);
        } else if (iid == abi::IidOf<IAgileObject>()) {
            *object = static_cast<IAgileObject*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return references_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // The ordering makes what other threads did with the object visible to the one that drops
        // the count to 0 and deletes it. The result is kept in a local because no member may be
        // read after the delete.
        const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    // The operation and its status are not needed: the waiting thread collects the outcome.
    HRESULT STDMETHODCALLTYPE Invoke(Operation* /*asyncInfo*/,
                                     abi::AsyncStatus /*status*/) override {
        static_cast<void>(SetEvent(event_));
        return S_OK;
    }

private:
    ~CompletionHandler() { CloseHandle(event_); }

    // Starts at 1 for the creator; MakeHandler passes that reference to the ComPtr by Attach,
    // without another AddRef.
    std::atomic<ULONG> references_{1};
    HANDLE event_;
};

template <class Delegate, class Operation>
ComPtr<Delegate> MakeHandler(HANDLE completedEvent) {
    KeepLibraryLoaded();  // the platform may run the handler after the library was unloaded
    HANDLE own = DuplicateEventHandle(completedEvent);
    // Nothing owns `own` until the handler exists, so a failed allocation must come back as null
    // for the handle to be closed before the exception is raised.
    auto* handler = new (std::nothrow) CompletionHandler<Delegate, Operation>(own);
    if (handler == nullptr) {
        CloseHandle(own);
        RaisePlatformError(E_OUTOFMEMORY);
    }
    return ComPtr<Delegate>::Attach(handler);
}

}  // namespace

ComPtr<abi::IDeploymentCompletedHandler> MakeDeploymentCompletedHandler(HANDLE completedEvent) {
    return MakeHandler<abi::IDeploymentCompletedHandler, abi::IDeploymentOperation>(completedEvent);
}

ComPtr<abi::ILaunchCompletedHandler> MakeLaunchCompletedHandler(HANDLE completedEvent) {
    return MakeHandler<abi::ILaunchCompletedHandler, abi::ILaunchOperation>(completedEvent);
}

}  // namespace kelvo
