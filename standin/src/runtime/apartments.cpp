// Thread initialisation. A thread joins one apartment kind; joining the same kind again nests
// (S_FALSE, to be balanced as well), another kind is refused. CoInitialize and
// RoInitialize(RO_INIT_SINGLETHREADED) are the same apartment-threaded kind.
#include <cstdio>
#include <string>

#include <platform_sdk.h>

#include "runtime/trace.h"

namespace {

// Keeps an apartment kind and a nesting depth for each thread, without a lock since both are
// thread-local. The initialising calls pass the gate first and join only if it lets them through;
// the uninitialising ones leave whatever the gate answers.
enum class Apartment { None, SingleThreaded, MultiThreaded };

// kind is None exactly while depth is 0; Join and Leave change the two together.
struct ThreadApartment {
    Apartment kind = Apartment::None;
    unsigned depth = 0;
};

thread_local ThreadApartment apartment;

HRESULT Join(Apartment kind) noexcept {
    if (apartment.depth == 0) {
        apartment = {kind, 1};
        return S_OK;
    }
    // A refused join adds no level, so it must not be balanced: after two multi-threaded joins a
    // single-threaded one leaves depth at 2.
    if (apartment.kind != kind) return RPC_E_CHANGED_MODE;
    ++apartment.depth;
    return S_FALSE;
}

void Leave() noexcept {
    // Without this check the unsigned depth would wrap round and the thread could no longer change
    // its kind.
    if (apartment.depth == 0) return;  // unbalanced: nothing to leave
    if (--apartment.depth == 0) apartment.kind = Apartment::None;
}

HRESULT CoJoin(DWORD coInit) noexcept {
    // Only this bit decides; other flags are ignored, and 0 means multi-threaded.
    return Join((coInit & COINIT_APARTMENTTHREADED) != 0 ? Apartment::SingleThreaded
                                                         : Apartment::MultiThreaded);
}

std::string PointerText(const void* pointer) {
    if (pointer == nullptr) return "null";
    // Room for "0x", two hex digits a byte and the NUL: 19 characters with 8-byte pointers.
    char text[2 + 2 * sizeof(void*) + 1];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

template <class Body>
HRESULT Logged(const char* operation, const standin::LoggedArgument& argument, Body body) noexcept {
    HRESULT entered = S_OK;
    try {
        entered = standin::Enter(operation, {argument});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Runs outside the try in a noexcept function, so a body that throws would end the process.
    return FAILED(entered) ? entered : body();
}

void LoggedLeave(const char* operation) noexcept {
    try {
        standin::Enter(operation);  // nothing to fail: the thread leaves regardless
    } catch (const std::bad_alloc&) {
    }
    Leave();
}

}  // namespace

STANDIN_API HRESULT WINAPI RoInitialize(RO_INIT_TYPE initType) {
    return Logged("RoInitialize", static_cast<int>(initType), [initType] {
        switch (initType) {
            case RO_INIT_SINGLETHREADED:
                return Join(Apartment::SingleThreaded);
            case RO_INIT_MULTITHREADED:
                return Join(Apartment::MultiThreaded);
        }
        // Reached by values outside the enumeration, after the call was logged.
        return E_INVALIDARG;
    });
}

STANDIN_API void WINAPI RoUninitialize() {
    LoggedLeave("RoUninitialize");
}

STANDIN_API HRESULT WINAPI CoInitialize(void* reserved) {
    return Logged(
        "CoInitialize", [reserved] { return PointerText(reserved); },
        [reserved] {
            return reserved != nullptr ? E_INVALIDARG : CoJoin(COINIT_APARTMENTTHREADED);
        });
}

STANDIN_API HRESULT WINAPI CoInitializeEx(void* reserved, DWORD coInit) {
    return Logged("CoInitializeEx", coInit, [reserved, coInit] {
        return reserved != nullptr ? E_INVALIDARG : CoJoin(coInit);
    });
}

STANDIN_API void WINAPI CoUninitialize() {
    LoggedLeave("CoUninitialize");
}
