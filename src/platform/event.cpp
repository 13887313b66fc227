/*
 * Creates, waits on and closes one kernel event. Wait folds the system's results into three
 * outcomes, and Close empties the member before closing the handle, so a repeated call does
 * nothing.
 */
#include "platform/event.h"

namespace kelvo {

Event Event::CreateCompletionEvent() noexcept {
    Event event;
    event.handle_ = CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, EVENT_ALL_ACCESS);
    return event;
}

WaitEnd Event::Wait(DWORD limitMs) const noexcept {
    switch (WaitForSingleObject(handle_, limitMs)) {
        case WAIT_OBJECT_0:
            return WaitEnd::Signalled;
        case WAIT_TIMEOUT:
            return WaitEnd::TimedOut;
        default:
            return WaitEnd::Failed;
    }
}

void Event::Close() noexcept {
    if (HANDLE held = std::exchange(handle_, nullptr)) CloseHandle(held);
}

}  // namespace kelvo
