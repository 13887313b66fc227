// The failures of reading a package file, worded as the platform's deployment texts are:
// "error 0xXXXXXXXX: <what happened>", the code being the extended one.
#pragma once

#include <string>
#include <string_view>

#include "package_file/package_file.h"

namespace standin::package_file {

constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003u);  // ERROR_PATH_NOT_FOUND
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);  // ERROR_FILE_NOT_FOUND
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);  // ERROR_ACCESS_DENIED
constexpr HRESULT kInvalidData = static_cast<HRESULT>(0x8007000Du);   // ERROR_INVALID_DATA

// A refusal with both codes and the text "error <extendedErrorCode>: <what>".
ReadError Refusal(HRESULT errorCode, HRESULT extendedErrorCode, std::string_view what);

// The file or its manifest cannot be opened or read (kOpenPackageFailed).
ReadError OpenFailure(HRESULT extendedErrorCode, std::string_view what);

// The file at `path` cannot be opened, for `reason` (the system's text).
ReadError OpeningFailed(const std::string& path, HRESULT code, std::string_view reason);
// The file at `path` is no file on disk but `kind` ("a directory", "a named pipe (FIFO)", ...).
ReadError NotARegularFile(const std::string& path, std::string_view kind);

// The manifest is malformed or its identity invalid (kInvalidPackage).
ReadError InvalidPackage(std::string_view what);

}  // namespace standin::package_file
