/*
 * Composes package names by filling an identity record from text fields and handing it to a
 * kernel32 routine. Both public functions read the caller's length, build the record, parse the
 * fields that must be numbers and finish in ComposeName, which turns the platform's answer into a
 * result code. A field that does not parse ends the call before the platform is reached.
 */
#include "identity/package_names.h"

#include "identity/identity_fields.h"
#include "identity/kernel32_routines.h"
#include "platform/abi/package_id.h"

namespace kelvo::identity {
namespace {

constexpr LONG kNameWritten = static_cast<LONG>(ERROR_SUCCESS);
constexpr LONG kBufferTooSmall = static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER);

// The record points at the caller's texts; the platform declares the fields writable but its
// routines only read them.
abi::PackageId IdentityRecord(const Char* name, const Char* publisher, const Char* resourceId) {
    // The braces zero the record, which is how the family name's version stays 0. The texts are
    // not copied, so they must stay valid until the routine has returned.
    abi::PackageId packageId{};
    packageId.name = const_cast<Char*>(name);
    packageId.publisher = const_cast<Char*>(publisher);
    packageId.resourceId = const_cast<Char*>(resourceId);
    return packageId;
}

// Hands the record to the named routine with a copy of the caller's length, so that only a
// BufferTooSmall answer changes the caller's value.
ResultCode ComposeName(const char* routineName, const abi::PackageId& packageId,
                       UINT32 bufferLength, Char* buffer, UINT32* callerLength) {
    const abi::PackageNameFromIdRoutine routine = FindKernel32Routine(routineName);
    if (routine == nullptr) return ResultCode::Failure;

    UINT32 length = bufferLength;
    const LONG answer = routine(&packageId, &length, buffer);
    // With a capacity of 10 and a name needing 40 characters, the caller's length becomes 40,
    // ready for a second call with a larger buffer.
    if (answer == kBufferTooSmall) {
        *callerLength = length;
        return ResultCode::BufferTooSmall;
    }
    // Any other platform error becomes plain Failure; its code is not passed on.
    return answer == kNameWritten ? ResultCode::Success : ResultCode::Failure;
}

}  // namespace

ResultCode GetPackageFullName(const Char* name, const Char* version, const Char* architecture,
                              const Char* publisher, const Char* resourceId, Char* fullName,
                              UINT32* fullNameLength) {
    // Required texts: reading a null one would crash.
    if (version == nullptr || architecture == nullptr) return ResultCode::InvalidArgument;

    const UINT32 bufferLength = *fullNameLength;
    abi::PackageId packageId = IdentityRecord(name, publisher, resourceId);
    if (!ParsePackageVersion(version, packageId.version)) return ResultCode::Failure;
    if (!ParseProcessorArchitecture(architecture, packageId.processorArchitecture)) {
        return ResultCode::Failure;
    }
    return ComposeName(kPackageFullNameFromId, packageId, bufferLength, fullName, fullNameLength);
}

ResultCode GetPackageFamilyName(const Char* name, const Char* architecture, const Char* publisher,
                                const Char* resourceId, Char* familyName,
                                UINT32* familyNameLength) {
    if (architecture == nullptr) return ResultCode::InvalidArgument;

    const UINT32 bufferLength = *familyNameLength;
    abi::PackageId packageId = IdentityRecord(name, publisher, resourceId);
    if (!ParseProcessorArchitecture(architecture, packageId.processorArchitecture)) {
        return ResultCode::Failure;
    }
    return ComposeName(kPackageFamilyNameFromId, packageId, bufferLength, familyName,
                       familyNameLength);
}

}  // namespace kelvo::identity
