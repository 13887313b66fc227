/*
 * Turns the exception in flight into a Failure result with an HRESULT and a message.
 * ReportCurrentException sorts it by type: a PlatformError goes straight to ReportException, and
 * anything else first becomes one in ReportHResult.
 */
#include "frame/report_exception.h"

#include <new>

#include "outcome/error_text.h"

namespace kelvo {
namespace {

// A failure of the library's own, reported as the platform would word it.
ResultCode ReportHResult(HRESULT code, std::uint32_t* errorCode, Char** errorText) noexcept {
    try {
        return ReportException(MakePlatformError(code), errorCode, errorText);
    } catch (...) {
        // Wording the error can itself throw, for instance when memory is short. The code is then
        // reported with an empty message, and nothing escapes this noexcept function.
        return ReportException(PlatformError(code, Text()), errorCode, errorText);
    }
}

}  // namespace

ResultCode ReportException(const PlatformError& error, std::uint32_t* errorCode,
                           Char** errorText) noexcept {
    *errorCode = static_cast<std::uint32_t>(error.Code());
    StoreErrorText(errorText, error.Message().c_str());
    return ResultCode::Failure;
}

ResultCode ReportCurrentException(std::uint32_t* errorCode, Char** errorText) noexcept {
    try {
        // Needs an exception being handled: called outside a catch, this rethrow would end the
        // process.
        throw;
    } catch (const PlatformError& error) {
        return ReportException(error, errorCode, errorText);
    } catch (const std::bad_alloc&) {
        return ReportHResult(E_OUTOFMEMORY, errorCode, errorText);
    } catch (...) {
        return ReportHResult(E_UNEXPECTED, errorCode, errorText);
    }
}

}  // namespace kelvo
