// The status every exported function returns; the numbers are fixed by the public header.
#pragma once

#include <cstdint>

#include "kelvo.h"

namespace kelvo {

// Gives every status a scoped type inside the library while its number comes straight from the
// public header. MapDeploymentError chooses among the deployment-related values, and ToPublic
// converts a chosen status to the exported type on the way out.
enum class ResultCode : std::uint32_t {
    Success = KELVO_SUCCESS,
    Failure = KELVO_FAILURE,
    InvalidArgument = KELVO_INVALID_ARGUMENT,
    Canceled = KELVO_CANCELED,
    PackagesInUse = KELVO_PACKAGES_IN_USE,
    BufferTooSmall = KELVO_BUFFER_TOO_SMALL,
    PackageDowngrade = KELVO_PACKAGE_DOWNGRADE,
    FirewallServiceNotRunning = KELVO_FIREWALL_SERVICE_NOT_RUNNING,
    OutOfDiskSpace = KELVO_OUT_OF_DISK_SPACE,
    PackageAlreadyExists = KELVO_PACKAGE_ALREADY_EXISTS,
    BlockedByPolicy = KELVO_BLOCKED_BY_POLICY,
    InstallPolicyFailure = KELVO_INSTALL_POLICY_FAILURE,
    VolumeOffline = KELVO_VOLUME_OFFLINE,
    RepositoryCorrupted = KELVO_REPOSITORY_CORRUPTED,
    NotSupportedOnFileSystem = KELVO_NOT_SUPPORTED_ON_FILE_SYSTEM,
};

// A plain cast is enough because each enumerator is defined from its KELVO_ constant; one numbered
// by hand would reach callers unchecked.
constexpr kelvoResult ToPublic(ResultCode code) noexcept {
    return static_cast<kelvoResult>(code);
}

}  // namespace kelvo
