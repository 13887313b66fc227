/*
 * Pins down how deployment HRESULTs become result codes and how the caller's options integer
 * becomes platform flags. The mapping tests compare against expectations written out here, once
 * over a continuous range and once over scattered values, so a code added to or dropped from the
 * mapping within that range fails the sweep until the table here agrees.
 */
#include <gtest/gtest.h>

#include <map>

#include "outcome/map_deployment_error.h"
#include "platform/package_manager.h"

namespace kelvo {
namespace {

TEST(MapDeploymentError, NamesExactlyTheTenDeploymentCodes) {
    const std::map<std::uint32_t, ResultCode> named = {
        {0x80073CF4, ResultCode::OutOfDiskSpace},
        {0x80073CFB, ResultCode::PackageAlreadyExists},
        {0x80073CFE, ResultCode::RepositoryCorrupted},
        {0x80073CFF, ResultCode::InstallPolicyFailure},
        {0x80073D01, ResultCode::BlockedByPolicy},
        {0x80073D02, ResultCode::PackagesInUse},
        {0x80073D06, ResultCode::PackageDowngrade},
        {0x80073D0A, ResultCode::FirewallServiceNotRunning},
        {0x80073D0D, ResultCode::VolumeOffline},
        {0x80073D13, ResultCode::NotSupportedOnFileSystem},
    };
    // Every lower half of the table's range and around it, under the Win32 facility.
    for (std::uint32_t lower = 15590; lower <= 15650; ++lower) {
        // For example, lower 15604 is 0x3CF4 and gives 0x80073CF4, the first named code.
        const std::uint32_t hresult = 0x80070000u | lower;
        const auto found = named.find(hresult);
        EXPECT_EQ(MapDeploymentError(hresult),
                  found == named.end() ? ResultCode::Failure : found->second)
            << std::hex << hresult;
    }
}

TEST(MapDeploymentError, NearMissesAreFailure) {
    // 0x80083CF4 differs from a named code only in its facility, and 0x00073CF4 only in its
    // failure bit, so matching on the low 16 bits alone would fail here.
    for (const std::uint32_t hresult : {0x80073CF9u, 0x80004005u, 0x80083CF4u, 0x00073CF4u,
                                        0xC0073D02u, 0x80073D03u, 0u, 0x00000001u})
        EXPECT_EQ(MapDeploymentError(hresult), ResultCode::Failure) << std::hex << hresult;
}

TEST(ToDeploymentOptions, OnlyOneAsksForForceApplicationShutdown) {
    EXPECT_EQ(ToDeploymentOptions(1), abi::kDeploymentOptionsForceApplicationShutdown);
    // 2, 32 and 64 show that the argument is compared with 1 and not passed through as platform
    // flag bits.
    for (const std::int32_t other : {0, 2, 32, 64, -1, 0x7FFFFFFF})
        EXPECT_EQ(ToDeploymentOptions(other), abi::kDeploymentOptionsNone) << other;
}

}  // namespace
}  // namespace kelvo
