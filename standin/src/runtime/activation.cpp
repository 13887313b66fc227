// Activation by runtime class name, from the stand-in's class table.
#include <algorithm>
#include <new>
#include <string_view>

#include <platform_sdk.h>

#include "classes/factories.h"
#include "runtime/error_info.h"
#include "runtime/trace.h"
#include "runtime/withdrawals.h"

namespace {

struct RuntimeClass {
    std::u16string_view name;
    HRESULT (*getFactory)(REFIID iid, void** factory);
};

constexpr RuntimeClass kClasses[] = {
    {u"Windows.Foundation.Uri", &standin::classes::GetUriFactory},
    {u"Windows.Management.Deployment.PackageManager", &standin::classes::GetPackageManagerFactory},
    {u"Windows.System.Launcher", &standin::classes::GetLauncherFactory},
};

const RuntimeClass* FindClass(std::u16string_view name) noexcept {
    const auto* found = std::find_if(std::begin(kClasses), std::end(kClasses),
                                     [name](const RuntimeClass& c) { return c.name == name; });
    return found == std::end(kClasses) ? nullptr : found;
}

}  // namespace

STANDIN_API HRESULT WINAPI RoGetActivationFactory(HSTRING activatableClassId, REFIID iid,
                                                  void** factory) {
    if (factory != nullptr) *factory = nullptr;
    UINT32 length = 0;
    const PCWSTR buffer = WindowsGetStringRawBuffer(activatableClassId, &length);
    const std::u16string_view className(buffer, length);
    try {
        if (const HRESULT entered =
                standin::Enter("RoGetActivationFactory", {standin::Utf8(className)});
            FAILED(entered))
            return entered;
        if (factory == nullptr) return E_POINTER;
        if (className.empty()) return E_INVALIDARG;
        const RuntimeClass* runtimeClass = FindClass(className);
        if (runtimeClass == nullptr || standin::IsClassWithdrawn(className))
            return standin::OriginateWithSystemText(REGDB_E_CLASSNOTREG);
        return runtimeClass->getFactory(iid, factory);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
