#include "package_file/read_error.h"

#include <cstdio>
#include <string>

#include "runtime/trace.h"

namespace standin::package_file {

ReadError Refusal(HRESULT errorCode, HRESULT extendedErrorCode, std::string_view what) {
    char code[32];
    std::snprintf(code, sizeof code, "error 0x%08X: ", static_cast<unsigned>(extendedErrorCode));
    return ReadError{errorCode, extendedErrorCode, Utf16(std::string(code).append(what))};
}

ReadError OpenFailure(HRESULT extendedErrorCode, std::string_view what) {
    return Refusal(kOpenPackageFailed, extendedErrorCode, what);
}

ReadError OpeningFailed(const std::string& path, HRESULT code, std::string_view reason) {
    return OpenFailure(
        code, "Opening file from location: " + path + " failed with error: " + std::string(reason));
}

ReadError NotARegularFile(const std::string& path, std::string_view kind) {
    return OpeningFailed(path, kAccessDenied,
                         "Access is denied. It is " + std::string(kind) + ", not a package file.");
}

ReadError InvalidPackage(std::string_view what) {
    return Refusal(kInvalidPackage, kInvalidPackage, what);
}

}  // namespace standin::package_file
