// One owning wrapper for every platform resource that a call of its own closes (a kernel
// handle, a platform string, a BSTR of error information): move-only, closed on every way out.
// Traits give the resource's pointer type (null: none) and the call that closes it.
#pragma once

#include <utility>

namespace kelvo {

template <class Traits>
class Owned {
public:
    using Type = typename Traits::Type;

    Owned() noexcept = default;
    // Takes over a resource that the caller already owns.
    explicit Owned(Type value) noexcept : value_(value) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept {
        std::swap(value_, other.value_);
        return *this;
    }
    ~Owned() { Reset(); }

    Type Get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != nullptr; }

    // For out-parameters: closes what is held and hands out the slot.
    Type* Put() noexcept {
        Reset();
        return &value_;
    }

    void Reset() noexcept {
        if (Type held = std::exchange(value_, nullptr)) Traits::Close(held);
    }

private:
    Type value_ = nullptr;
};

}  // namespace kelvo
