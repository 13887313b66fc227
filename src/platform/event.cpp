#include "platform/event.h"

namespace kelvo {

Event Event::CreateCompletionEvent() noexcept {
    return Event(CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, EVENT_ALL_ACCESS));
}

WaitEnd Event::Wait(DWORD limitMs) const noexcept {
    switch (WaitForSingleObject(Get(), limitMs)) {
        case WAIT_OBJECT_0:
            return WaitEnd::Signalled;
        case WAIT_TIMEOUT:
            return WaitEnd::TimedOut;
        default:
            return WaitEnd::Failed;
    }
}

}  // namespace kelvo
