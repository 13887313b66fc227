// kernel32 events and waits. Waits go through the stand-in's clock, so that a virtual clock
// can move time on while a caller waits for a completion.
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include <platform_sdk.h>

#include "runtime/call_gate.h"
#include "runtime/clock.h"
#include "runtime/handle_table.h"

namespace {

constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD kKnownEventFlags = CREATE_EVENT_MANUAL_RESET | CREATE_EVENT_INITIAL_SET;

std::string MaskText(DWORD mask) {
    // Room for "0x", the eight digits of a 32-bit mask and the terminator, 11 characters in all.
    char text[2 + 8 + 1];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(mask));
    return text;
}

// Looks the handle up for the calls below and sets the last error when it is not open, so they
// need only return their own failure value. The returned reference keeps the event alive even if
// another thread closes the handle.
std::shared_ptr<standin::KernelEvent> EventOf(HANDLE handle) noexcept {
    std::shared_ptr<standin::KernelEvent> event = standin::FindHandle(handle);
    if (!event) SetLastError(ERROR_INVALID_HANDLE);
    return event;
}

}  // namespace

STANDIN_API HANDLE WINAPI CreateEventExW(void* /*eventAttributes*/, PCWSTR name, DWORD flags,
                                         DWORD desiredAccess) {
    try {
        if (!standin::PassKernelGate("CreateEventExW",
                                     {name == nullptr ? "null" : "named", flags,
                                      [desiredAccess] { return MaskText(desiredAccess); }}))
            return nullptr;
        // The gate comes first, so a planned fault takes precedence over both argument checks;
        // unknown flags are then reported before a name is.
        if ((flags & ~kKnownEventFlags) != 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (name != nullptr) {  // the stand-in keeps no named objects
            SetLastError(ERROR_NOT_SUPPORTED);
            return nullptr;
        }
        HANDLE handle = standin::OpenHandle(std::make_shared<standin::KernelEvent>(
            (flags & CREATE_EVENT_MANUAL_RESET) != 0, (flags & CREATE_EVENT_INITIAL_SET) != 0));
        // Success sets the last error as well, so a stale value from an earlier call does not
        // remain after an event was created.
        SetLastError(handle == nullptr ? ERROR_NOT_ENOUGH_MEMORY : ERROR_SUCCESS);
        return handle;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

STANDIN_API BOOL WINAPI SetEvent(HANDLE event) {
    const std::shared_ptr<standin::KernelEvent> object = EventOf(event);
    if (!object) return 0;
    // The signal must be stored before Notify: a waiter woken earlier would find the event unset
    // and go on waiting. The event's address is the key that WaitForSingleObject passes as its
    // source.
    object->signaled.store(true);
    standin::clock::Notify(object.get());
    return 1;
}

STANDIN_API BOOL WINAPI ResetEvent(HANDLE event) {
    const std::shared_ptr<standin::KernelEvent> object = EventOf(event);
    if (!object) return 0;
    // No Notify is needed, because clearing the signal cannot satisfy a wait.
    object->signaled.store(false);
    return 1;
}

STANDIN_API DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    try {
        if (!standin::PassKernelGate(
                "WaitForSingleObject",
                {[handle] { return standin::HandleText(handle); }, milliseconds}))
            return WAIT_FAILED;
        // The wait holds the event, so closing its handle meanwhile does not pull it away.
        const std::shared_ptr<standin::KernelEvent> event = EventOf(handle);
        if (!event) return WAIT_FAILED;
        // The condition has a side effect: for an auto-reset event a successful TryAcquire
        // consumes the signal. If two threads wait and SetEvent is called once, the first to
        // evaluate turns true into false and returns WAIT_OBJECT_0; the other finds false and
        // waits on until its timeout or another signal.
        const bool signaled = standin::clock::WaitUntil(
            event.get(), [&event] { return event->TryAcquire(); }, milliseconds);
        return signaled ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return WAIT_FAILED;
    }
}
