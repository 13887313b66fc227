// For an entry point whose body is not built yet: its frame runs and reports E_NOTIMPL.
#pragma once

#include "platform/platform_error.h"

namespace kelvo {

[[noreturn]] inline void RaiseNotImplemented() {
    RaisePlatformError(E_NOTIMPL);
}

}  // namespace kelvo
