// Activation factories of runtime classes, by class name.
#pragma once

#include "platform/com_ptr.h"
#include "platform/platform_string.h"

namespace kelvo {

template <class Factory>
ComPtr<Factory> GetActivationFactory(const Char* className) {
    const PlatformString name = MakePlatformString(className);
    ComPtr<Factory> factory;
    Check(RoGetActivationFactory(name.Get(), abi::IidOf<Factory>(),
                                 reinterpret_cast<void**>(factory.Put())));
    return factory;
}

}  // namespace kelvo
