/*
 * Keeps a separate last-error value for each thread, initially ERROR_SUCCESS.
 */
#include <platform_sdk.h>

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

}  // namespace

STANDIN_API DWORD WINAPI GetLastError() {
    return lastError;
}

STANDIN_API void WINAPI SetLastError(DWORD error) {
    lastError = error;
}
