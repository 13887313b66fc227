// kernel32's PackageFullNameFromId and PackageFamilyNameFromId, composing as the platform does
// and answering with its Win32 codes: 87 for a refused field, 122 with the needed size for a
// short buffer.
#include "identity/name_routines.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <platform_sdk.h>

#include "identity/name_composition.h"
#include "runtime/trace.h"

namespace {

using standin::identity::PackageIdentity;
using standin::identity::name_routine_log::kNullArgument;
using standin::identity::name_routine_log::kSomeBuffer;

constexpr LONG kSuccess = static_cast<LONG>(ERROR_SUCCESS);
constexpr LONG kInvalidParameter = static_cast<LONG>(ERROR_INVALID_PARAMETER);
constexpr LONG kInsufficientBuffer = static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER);
constexpr LONG kNotEnoughMemory = static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY);

// A null text becomes an empty view, so null and empty fields reach the composer alike: a null
// resourceId means none, and a null publisherId has the id derived from the publisher.
std::u16string_view View(const WCHAR* text) noexcept {
    return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// Unlike View, keeps null apart from empty, so the log shows which of the two the caller passed.
std::string LogText(const WCHAR* text) {
    return text == nullptr ? std::string(kNullArgument) : standin::Utf8(std::u16string_view(text));
}

// Runs before the arguments are checked, so every pointer may still be null here. The order of the
// list is that of the indices in name_routine_log; without a packageId, six null texts fill the
// field places so that the length and the buffer stay at 6 and 7.
HRESULT EnterRoutine(std::string_view operation, const PACKAGE_ID* packageId, const UINT32* length,
                     const WCHAR* buffer) {
    const auto lengthText = [length] {
        return length == nullptr ? std::string(kNullArgument) : std::to_string(*length);
    };
    const char* const bufferText = buffer == nullptr ? kNullArgument : kSomeBuffer;
    if (packageId == nullptr) {
        return standin::Enter(
            operation, {kNullArgument, kNullArgument, kNullArgument, kNullArgument, kNullArgument,
                        kNullArgument, lengthText, bufferText});
    }
    // The outer lambda binds one field and returns the callable that converts it, so the
    // conversion is done when that callable is run and not while the list is built.
    const auto text = [](const WCHAR* field) { return [field] { return LogText(field); }; };
    return standin::Enter(
        operation,
        {text(packageId->name),
         [packageId] {
             return standin::Utf8(standin::identity::FormatVersion(packageId->version.Version));
         },
         packageId->processorArchitecture, text(packageId->publisher), text(packageId->resourceId),
         text(packageId->publisherId), lengthText, bufferText});
}

// A planned fault answers as the routine would: a Win32 error, which a fault planned as
// HRESULT_FROM_WIN32(code) gives back as `code`; other HRESULTs are returned as they are.
LONG Win32ErrorOf(HRESULT fault) noexcept {
    const auto bits = static_cast<std::uint32_t>(fault);
    // 0x8007007A has the upper half 0x8007 and comes back as 0x7A, which is 122; 0x80004005 does
    // not match and is returned whole.
    if ((bits & 0xFFFF0000u) == 0x80070000u) return static_cast<LONG>(bits & 0xFFFFu);
    return fault;
}

using Composer = std::optional<std::u16string> (*)(const PackageIdentity&);

// The shared body of both routines, which differ only in the logged operation and in `compose`.
// The function try block turns a failed allocation into a Win32 code; since the function is
// noexcept, an exception of another type would end the process.
LONG NameFromId(std::string_view operation, Composer compose, const PACKAGE_ID* packageId,
                UINT32* length, PWSTR buffer) noexcept try {
    const HRESULT fault = EnterRoutine(operation, packageId, length, buffer);
    // A planned fault ends the call before any argument is judged and before `*length` is written.
    if (FAILED(fault)) return Win32ErrorOf(fault);

    if (packageId == nullptr || length == nullptr) return kInvalidParameter;
    // A null buffer is accepted only with a length of 0, the way to ask for the size. As `needed`
    // is at least 1, such a call ends in the short-buffer branch and the copy below never sees a
    // null buffer.
    if (buffer == nullptr && *length != 0) return kInvalidParameter;
    if (packageId->reserved != 0) return kInvalidParameter;

    const PackageIdentity identity{
        .name = View(packageId->name),
        .version = packageId->version.Version,
        .architecture = packageId->processorArchitecture,
        .publisher = View(packageId->publisher),
        .resourceId = View(packageId->resourceId),
        .publisherId = View(packageId->publisherId),
    };
    const std::optional<std::u16string> name = compose(identity);
    // The composer has applied the field rules; it does not say which one was broken, so all give
    // the same code.
    if (!name) return kInvalidParameter;

    // The size counts the NUL, on input and on output.
    const auto needed = static_cast<UINT32>(name->size() + 1);
    // A name of 20 characters needs 21: with a length of 20 the caller gets 21 and code 122, and
    // the buffer stays untouched.
    if (*length < needed) {
        *length = needed;
        return kInsufficientBuffer;
    }
    std::copy(name->begin(), name->end(), buffer);
    buffer[name->size()] = u'\0';
    *length = needed;
    return kSuccess;
} catch (const std::bad_alloc&) {
    return kNotEnoughMemory;
}

}  // namespace

STANDIN_API LONG WINAPI PackageFullNameFromId(const PACKAGE_ID* packageId,
                                              UINT32* packageFullNameLength,
                                              PWSTR packageFullName) {
    return NameFromId(standin::identity::name_routine_log::kFullNameOperation,
                      standin::identity::ComposeFullName, packageId, packageFullNameLength,
                      packageFullName);
}

STANDIN_API LONG WINAPI PackageFamilyNameFromId(const PACKAGE_ID* packageId,
                                                UINT32* packageFamilyNameLength,
                                                PWSTR packageFamilyName) {
    return NameFromId(standin::identity::name_routine_log::kFamilyNameOperation,
                      standin::identity::ComposeFamilyName, packageId, packageFamilyNameLength,
                      packageFamilyName);
}
