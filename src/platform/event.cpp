#include "platform/event.h"

namespace kelvo {

Event Event::CreateCompletionEvent() noexcept {
    Event event;
    event.handle_ = CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, EVENT_ALL_ACCESS);
    return event;
}

void Event::Close() noexcept {
    if (HANDLE held = std::exchange(handle_, nullptr)) CloseHandle(held);
}

}  // namespace kelvo
