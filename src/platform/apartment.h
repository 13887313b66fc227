// Thread initialisation. The answer is ignored on purpose: a thread that the caller already
// initialised, in either apartment kind, is used as it is, and nothing is ever undone.
#pragma once

#include "platform/sdk.h"

namespace kelvo {

// For the deployment and launch requests.
inline void InitializeThreadForRuntime() noexcept {
    static_cast<void>(RoInitialize(RO_INIT_SINGLETHREADED));
}

// For the installation queries.
inline void InitializeThreadForQueries() noexcept {
    static_cast<void>(CoInitialize(nullptr));
}

}  // namespace kelvo
