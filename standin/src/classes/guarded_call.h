// For the bodies of stand-in methods that build C++ values: nothing thrown may cross the binary
// interface, so running out of memory there becomes the platform's E_OUTOFMEMORY.
#pragma once

#include <new>

#include <platform_sdk.h>

#include "runtime/error_info.h"

namespace standin::classes {

template <class Body>
HRESULT GuardedCall(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return OriginateWithSystemText(E_OUTOFMEMORY);
    } catch (...) {
        return OriginateWithSystemText(E_UNEXPECTED);
    }
}

}  // namespace standin::classes
