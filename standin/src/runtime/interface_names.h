// The names under which the call log writes the platform's interfaces, for QueryInterface.
#pragma once

#include <platform_sdk.h>

namespace standin {

// The platform interface's name as the call log writes it, or null for an interface that is
// no view a caller asks for (identity, the agile marker, the stand-in's private views).
const char* PlatformInterfaceName(const GUID& iid) noexcept;

}  // namespace standin
