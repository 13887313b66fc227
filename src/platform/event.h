// Owning kernel event: the completion event of one waited step.
#pragma once

#include <utility>

#include "platform/sdk.h"

namespace kelvo {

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

private:
    HANDLE handle_ = nullptr;
};

}  // namespace kelvo
