// The stand-in's runtime classes by name, for activation on either host.
#pragma once

#include <string_view>

#include <platform_sdk.h>

namespace standin::classes {

using FactoryGetter = HRESULT (*)(REFIID iid, void** factory);

// The factory getter of the class, or null when there is no such class or a test withdrew it.
FactoryGetter FindActivatableClass(std::u16string_view className);

}  // namespace standin::classes
