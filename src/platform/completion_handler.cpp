#include "platform/completion_handler.h"

#include <utility>

#include "platform/event.h"
#include "platform/implements.h"
#include "platform/module_pin.h"

namespace kelvo {
namespace {

// A second handle to the call's event, closed when the handler goes away.
OwnedHandle DuplicateEventHandle(HANDLE completedEvent) {
    HANDLE own = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, completedEvent, process, &own, 0, false, DUPLICATE_SAME_ACCESS))
        RaisePlatformError(HRESULT_FROM_WIN32(GetLastError()));
    return OwnedHandle(own);
}

template <class Delegate, class Operation>
class CompletionHandler final : public Implements<Delegate, IAgileObject> {
public:
    explicit CompletionHandler(OwnedHandle ownEvent) noexcept : event_(std::move(ownEvent)) {}

    // The operation and its status are not needed: the waiting thread collects the outcome.
    HRESULT STDMETHODCALLTYPE Invoke(Operation* /*asyncInfo*/,
                                     abi::AsyncStatus /*status*/) override {
        static_cast<void>(SetEvent(event_.Get()));
        return S_OK;
    }

private:
    ~CompletionHandler() override = default;

    OwnedHandle event_;
};

template <class Delegate, class Operation>
ComPtr<Delegate> MakeHandler(HANDLE completedEvent) {
    KeepLibraryLoaded();  // the platform may run the handler after the library was unloaded
    return MakeOwnObject<CompletionHandler<Delegate, Operation>, Delegate>(
        DuplicateEventHandle(completedEvent));
}

}  // namespace

ComPtr<abi::IDeploymentCompletedHandler> MakeDeploymentCompletedHandler(HANDLE completedEvent) {
    return MakeHandler<abi::IDeploymentCompletedHandler, abi::IDeploymentOperation>(completedEvent);
}

ComPtr<abi::ILaunchCompletedHandler> MakeLaunchCompletedHandler(HANDLE completedEvent) {
    return MakeHandler<abi::ILaunchCompletedHandler, abi::ILaunchOperation>(completedEvent);
}

}  // namespace kelvo
