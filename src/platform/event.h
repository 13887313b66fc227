// Owning kernel event: the completion event of one waited step.
#pragma once

#include <utility>

#include "platform/sdk.h"

namespace kelvo {

// How a wait on an event ended.
enum class WaitEnd { Signalled, TimedOut, Failed };

class Event {
public:
    Event() noexcept = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    Event(Event&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Event& operator=(Event&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~Event() { Close(); }

    // A manual-reset event, not signalled, with all access rights; empty when creation fails.
    static Event CreateCompletionEvent() noexcept;

    explicit operator bool() const noexcept { return handle_ != nullptr; }
    HANDLE Get() const noexcept { return handle_; }
    void Close() noexcept;

    // Blocks the calling thread, without pumping messages, until the event is set or `limitMs`
    // have passed.
    WaitEnd Wait(DWORD limitMs) const noexcept;

private:
    HANDLE handle_ = nullptr;
};

}  // namespace kelvo
