#include "platform/module_pin.h"

#include "platform/platform_error.h"
#include "platform/sdk.h"

namespace kelvo {
namespace {

// Any address inside the library names its module.
const char kInsideTheLibrary = 0;

bool Pin() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<PCWSTR>(&kInsideTheLibrary), &self))
        RaisePlatformError(HRESULT_FROM_WIN32(GetLastError()));
    return true;
}

}  // namespace

void KeepLibraryLoaded() {
    // A failed pin throws out of the initialisation, so the next call tries again.
    static const bool pinned = Pin();
    static_cast<void>(pinned);
}

}  // namespace kelvo
