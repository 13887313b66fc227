// Owning pointer to a reference-counted platform interface: every way out releases it.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/abi/iid.h"
#include "platform/platform_error.h"

namespace kelvo {

template <class Interface>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
    ComPtr(const ComPtr& other) noexcept : pointer_(other.pointer_) { AddRefHeld(); }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    // Takes over a reference that the caller already holds.
    static ComPtr Attach(Interface* pointer) noexcept {
        ComPtr owned;
        owned.pointer_ = pointer;
        return owned;
    }

    Interface* Get() const noexcept { return pointer_; }
    Interface* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

    // For out-parameters: releases what is held and hands out the slot.
    Interface** Put() noexcept {
        Reset();
        return &pointer_;
    }

    void Reset() noexcept {
        if (Interface* held = std::exchange(pointer_, nullptr)) held->Release();
    }

    // The object's view as another interface; a platform without it raises the exception.
    template <class Other>
    ComPtr<Other> As() const {
        ComPtr<Other> view;
        Check(pointer_->QueryInterface(abi::IidOf<Other>(), reinterpret_cast<void**>(view.Put())));
        return view;
    }

private:
    void AddRefHeld() noexcept {
        if (pointer_ != nullptr) pointer_->AddRef();
    }

    Interface* pointer_ = nullptr;
};

}  // namespace kelvo
