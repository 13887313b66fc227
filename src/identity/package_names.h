// Package full names and family names, composed by the platform's kernel32 routines from
// identity fields given as text.
#pragma once

#include "outcome/result_code.h"
#include "platform/text.h"

namespace kelvo::identity {

// The bodies of kelvoGetPackageFullName and kelvoGetPackageFamilyName; the length pointer is
// already known to be non-null. A null version or architecture is InvalidArgument, with nothing
// written and the platform not called. A version that is not four dotted parts, an architecture
// other than "neutral", "x86", "x64", "arm" and "arm64", a missing kernel32 routine or a refusal
// by the platform is Failure. The platform writes the name (with its NUL) into the buffer; the
// caller's length changes only with BufferTooSmall, to the needed size counting the NUL.
ResultCode GetPackageFullName(const Char* name, const Char* version, const Char* architecture,
                              const Char* publisher, const Char* resourceId, Char* fullName,
                              UINT32* fullNameLength);

// As GetPackageFullName, for the family name; the record's version stays 0.
ResultCode GetPackageFamilyName(const Char* name, const Char* architecture, const Char* publisher,
                                const Char* resourceId, Char* familyName, UINT32* familyNameLength);

}  // namespace kelvo::identity
