// Activation by runtime class name, from the stand-in's class table.
#include <new>
#include <string_view>

#include <platform_sdk.h>

#include "classes/class_table.h"
#include "runtime/error_info.h"
#include "runtime/trace.h"

// Looks the class name up in the class table and lets the getter found there answer for the
// requested interface. The call passes the gate first, so a planned fault ends it before its
// arguments are checked.
STANDIN_API HRESULT WINAPI RoGetActivationFactory(HSTRING activatableClassId, REFIID iid,
                                                  void** factory) {
    // Cleared before anything can fail, so that a caller who passed a pointer reads null after
    // each early return.
    if (factory != nullptr) *factory = nullptr;
    UINT32 length = 0;
    const PCWSTR buffer = WindowsGetStringRawBuffer(activatableClassId, &length);
    const std::u16string_view className(buffer, length);
    try {
        if (const HRESULT entered = standin::Enter("RoGetActivationFactory", {className});
            FAILED(entered))
            return entered;
        if (factory == nullptr) return E_POINTER;
        if (className.empty()) return E_INVALIDARG;
        const auto getFactory = standin::classes::FindActivatableClass(className);
        if (getFactory == nullptr) return standin::OriginateWithSystemText(REGDB_E_CLASSNOTREG);
        return getFactory(iid, factory);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
