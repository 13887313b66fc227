// Closing and duplicating handles. A duplicate is a new handle to the same kernel object.
#include <new>
#include <string>

#include <platform_sdk.h>

#include "runtime/call_gate.h"
#include "runtime/handle_table.h"

STANDIN_API BOOL WINAPI CloseHandle(HANDLE handle) {
    if (handle == standin::CurrentProcessHandle()) return 1;  // closing the pseudo handle: no-op
    // The table reports an unknown or already closed handle as false, so closing a handle twice
    // fails with ERROR_INVALID_HANDLE the second time.
    if (standin::CloseOpenHandle(handle)) return 1;
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

STANDIN_API HANDLE WINAPI GetCurrentProcess() {
    return standin::CurrentProcessHandle();
}

STANDIN_API BOOL WINAPI DuplicateHandle(HANDLE sourceProcess, HANDLE sourceHandle,
                                        HANDLE targetProcess, HANDLE* targetHandle,
                                        DWORD /*desiredAccess*/, BOOL /*inheritHandle*/,
                                        DWORD options) {
    // As documented, DUPLICATE_CLOSE_SOURCE closes the source whatever the outcome.
    struct CloseSourceIfAsked {
        HANDLE handle;
        bool asked;
        // Runs on each return below, after the duplicate has been opened. On success the event
        // therefore has two handles for a moment and is not released when the source goes. The
        // result is ignored, so a source that is not open changes nothing here.
        ~CloseSourceIfAsked() {
            if (asked) standin::CloseOpenHandle(handle);
        }
    } closeSource{sourceHandle, (options & DUPLICATE_CLOSE_SOURCE) != 0};

    // Cleared before the first possible failure, so a caller who passed a pointer finds null after
    // any of them.
    if (targetHandle != nullptr) *targetHandle = nullptr;
    try {
        if (!standin::PassKernelGate(
                "DuplicateHandle", {[sourceHandle] { return standin::HandleText(sourceHandle); }}))
            return 0;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // Only duplication within this process is supported: both process arguments must be the pseudo
    // handle.
    if (sourceProcess != standin::CurrentProcessHandle() ||
        targetProcess != standin::CurrentProcessHandle()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (targetHandle == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Both handles share one event, signal included: SetEvent through one satisfies a wait through
    // the other, and closing one leaves the other usable.
    std::shared_ptr<standin::KernelEvent> object = standin::FindHandle(sourceHandle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    *targetHandle = standin::OpenHandle(std::move(object));
    if (*targetHandle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return 1;
}
