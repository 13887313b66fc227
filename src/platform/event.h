// Owning kernel handles, and the completion event of one waited step.
#pragma once

#include "platform/owned.h"
#include "platform/sdk.h"

namespace kelvo {

struct KernelHandleTraits {
    using Type = HANDLE;
    static void Close(HANDLE handle) noexcept { CloseHandle(handle); }
};
using OwnedHandle = Owned<KernelHandleTraits>;

// How a wait on an event ended.
enum class WaitEnd { Signalled, TimedOut, Failed };

class Event : public OwnedHandle {
public:
    using OwnedHandle::OwnedHandle;

    // A manual-reset event, not signalled, with all access rights; empty when creation fails.
    static Event CreateCompletionEvent() noexcept;

    // Blocks the calling thread, without pumping messages, until the event is set or `limitMs`
    // have passed.
    WaitEnd Wait(DWORD limitMs) const noexcept;
};

}  // namespace kelvo
