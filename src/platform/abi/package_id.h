// The kernel32 package identity record and routines (appmodel.h), declared here because not
// every toolchain ships that header. The record is packed to 4 bytes as the platform's is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sdk.h"

namespace kelvo::abi {

#pragma pack(push, 4)
struct PackageId {
    UINT32 reserved;
    UINT32 processorArchitecture;
    UINT64 version;  // Major << 48 | Minor << 32 | Build << 16 | Revision
    WCHAR* name;
    WCHAR* publisher;
    WCHAR* resourceId;
    WCHAR* publisherId;
};
#pragma pack(pop)

static_assert(offsetof(PackageId, version) == 8);
static_assert(offsetof(PackageId, name) == 16);
static_assert(sizeof(void*) != 4 || sizeof(PackageId) == 32);
static_assert(sizeof(void*) != 8 || sizeof(PackageId) == 48);

// PackageFullNameFromId and PackageFamilyNameFromId share this signature.
using PackageNameFromIdRoutine = LONG(WINAPI*)(const PackageId* packageId, UINT32* length,
                                               WCHAR* name);

}  // namespace kelvo::abi
