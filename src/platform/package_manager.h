// The package manager of the calling user, and the deployment options a caller can ask for.
#pragma once

#include <cstdint>

#include "platform/abi/deployment.h"
#include "platform/com_ptr.h"

namespace kelvo {

// A new package manager for this call; none is cached between calls.
ComPtr<abi::IPackageManager> ActivatePackageManager();

// 1 asks for ForceApplicationShutdown; every other value, negative ones included, for none.
constexpr abi::DeploymentOptions ToDeploymentOptions(std::int32_t deploymentOptions) noexcept {
    return deploymentOptions == 1 ? abi::kDeploymentOptionsForceApplicationShutdown
                                  : abi::kDeploymentOptionsNone;
}

}  // namespace kelvo
