// The deployment errors a caller can tell apart by status.
#pragma once

#include <cstdint>

#include "outcome/result_code.h"

namespace kelvo {

// Failure for everything outside the Win32 facility's deployment codes, 0 included.
constexpr ResultCode MapDeploymentError(std::uint32_t hresult) noexcept {
    if ((hresult >> 16) != 0x8007u) return ResultCode::Failure;
    switch (hresult & 0xFFFFu) {
        case 15604:
            return ResultCode::OutOfDiskSpace;  // 0x80073CF4
        case 15611:
            return ResultCode::PackageAlreadyExists;  // 0x80073CFB
        case 15614:
            return ResultCode::RepositoryCorrupted;  // 0x80073CFE
        case 15615:
            return ResultCode::InstallPolicyFailure;  // 0x80073CFF
        case 15617:
            return ResultCode::BlockedByPolicy;  // 0x80073D01
        case 15618:
            return ResultCode::PackagesInUse;  // 0x80073D02
        case 15622:
            return ResultCode::PackageDowngrade;  // 0x80073D06
        case 15626:
            return ResultCode::FirewallServiceNotRunning;  // 0x80073D0A
        case 15629:
            return ResultCode::VolumeOffline;  // 0x80073D0D
        case 15635:
            return ResultCode::NotSupportedOnFileSystem;  // 0x80073D13
        default:
            return ResultCode::Failure;
    }
}

}  // namespace kelvo
