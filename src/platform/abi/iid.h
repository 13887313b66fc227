// Interface identifiers of the runtime interfaces the library uses, keyed by our declarations.
#pragma once

#include "platform/sdk.h"

namespace kelvo::abi {

// Specialised next to each interface declaration.
template <class Interface>
inline constexpr GUID kIid{};

template <class Interface>
constexpr const GUID& IidOf() noexcept {
    static_assert(kIid<Interface>.Data1 != 0 || kIid<Interface>.Data4[0] != 0,
                  "interface has no identifier");
    return kIid<Interface>;
}

}  // namespace kelvo::abi

#define KELVO_ABI_IID(Interface, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) \
    template <>                                                              \
    inline constexpr GUID kIid<Interface> = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}}
