// The kernel's handle table. A handle names a reference-counted kernel object; the object
// lives until its last handle is closed (and any wait on it has ended). Handle values carry a
// per-slot generation, so a handle that was closed never names a later object.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <platform_sdk.h>

namespace standin {

struct KernelEvent {
    KernelEvent(bool manualReset, bool initiallySet) noexcept
        : manualReset(manualReset), signaled(initiallySet) {}

    // A wait is satisfied; an auto-reset event gives its signal to this one waiter only.
    bool TryAcquire() noexcept {
        if (manualReset) return signaled.load();
        bool expected = true;
        return signaled.compare_exchange_strong(expected, false);
    }

    const bool manualReset;
    std::atomic<bool> signaled;
};

// Returns null when the table is full or memory runs out.
HANDLE OpenHandle(std::shared_ptr<KernelEvent> object) noexcept;
// Null for a handle that is not open.
std::shared_ptr<KernelEvent> FindHandle(HANDLE handle) noexcept;
bool CloseOpenHandle(HANDLE handle) noexcept;
long OpenHandleCount() noexcept;

// How the call log writes a handle: hexadecimal, or "null".
std::string HandleText(HANDLE handle);

// GetCurrentProcess's pseudo handle; it is never in the table.
inline HANDLE CurrentProcessHandle() noexcept {
    return reinterpret_cast<HANDLE>(-1);  // NOLINT(performance-no-int-to-ptr): a token
}

}  // namespace standin
