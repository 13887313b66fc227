// The deployment errors a caller can tell apart by status.
#pragma once

#include <cstdint>

#include "outcome/result_code.h"

namespace kelvo {

// The Win32 facility's deployment codes (the lower half of 0x8007xxxx) that have a status.
struct NamedDeploymentError {
    std::uint16_t code;
    ResultCode result;
};
inline constexpr NamedDeploymentError kNamedDeploymentErrors[] = {
    {0x3CF4, ResultCode::OutOfDiskSpace},      {0x3CFB, ResultCode::PackageAlreadyExists},
    {0x3CFE, ResultCode::RepositoryCorrupted}, {0x3CFF, ResultCode::InstallPolicyFailure},
    {0x3D01, ResultCode::BlockedByPolicy},     {0x3D02, ResultCode::PackagesInUse},
    {0x3D06, ResultCode::PackageDowngrade},    {0x3D0A, ResultCode::FirewallServiceNotRunning},
    {0x3D0D, ResultCode::VolumeOffline},       {0x3D13, ResultCode::NotSupportedOnFileSystem},
};

// Failure for everything outside the Win32 facility's deployment codes, 0 included.
constexpr ResultCode MapDeploymentError(std::uint32_t hresult) noexcept {
    if ((hresult >> 16) != 0x8007u) return ResultCode::Failure;
    for (const NamedDeploymentError& named : kNamedDeploymentErrors)
        if (named.code == (hresult & 0xFFFFu)) return named.result;
    return ResultCode::Failure;
}

}  // namespace kelvo
