// The failures of reading a package file, worded as the platform's deployment texts are:
// "error 0xXXXXXXXX: <what happened>", the code being the extended one.
#pragma once

#include <string>
#include <string_view>

#include "package_file/package_file.h"

namespace standin::package_file {

constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003u);   // ERROR_PATH_NOT_FOUND
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);   // ERROR_FILE_NOT_FOUND
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);   // ERROR_ACCESS_DENIED
constexpr HRESULT kInvalidData = static_cast<HRESULT>(0x8007000Du);    // ERROR_INVALID_DATA
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000Eu);    // E_OUTOFMEMORY
constexpr HRESULT kInstallFailed = static_cast<HRESULT>(0x80073CF9u);  // ERROR_INSTALL_FAILED

// The package reader's own codes (APPX_E_*).
constexpr HRESULT kInterleavingNotAllowed = static_cast<HRESULT>(0x80080201u);
constexpr HRESULT kRelationshipsNotAllowed = static_cast<HRESULT>(0x80080202u);
constexpr HRESULT kMissingRequiredFile = static_cast<HRESULT>(0x80080203u);
constexpr HRESULT kInvalidBlockMap = static_cast<HRESULT>(0x80080205u);
constexpr HRESULT kCorruptContent = static_cast<HRESULT>(0x80080206u);
constexpr HRESULT kBlockHashInvalid = static_cast<HRESULT>(0x80080207u);

// The packaging conventions' codes (OPC_E_*), content types and ZIP archive.
constexpr HRESULT kInvalidContentTypeXml = static_cast<HRESULT>(0x80510006u);
constexpr HRESULT kMissingContentTypes = static_cast<HRESULT>(0x80510007u);
constexpr HRESULT kNonconformingContentTypesXml = static_cast<HRESULT>(0x80510008u);
constexpr HRESULT kInvalidOverridePartName = static_cast<HRESULT>(0x8051000Cu);
constexpr HRESULT kDuplicateOverridePart = static_cast<HRESULT>(0x8051000Du);
constexpr HRESULT kInvalidDefaultExtension = static_cast<HRESULT>(0x8051000Eu);
constexpr HRESULT kDuplicateDefaultExtension = static_cast<HRESULT>(0x8051000Fu);
constexpr HRESULT kZipIncorrectDataSize = static_cast<HRESULT>(0x80511001u);
constexpr HRESULT kZipCorruptedArchive = static_cast<HRESULT>(0x80511002u);
constexpr HRESULT kZipDecompressionFailed = static_cast<HRESULT>(0x80511004u);
constexpr HRESULT kZipInconsistentFileItem = static_cast<HRESULT>(0x80511005u);
constexpr HRESULT kZipInconsistentDirectory = static_cast<HRESULT>(0x80511006u);
constexpr HRESULT kZipUnsupportedArchive = static_cast<HRESULT>(0x80511008u);
constexpr HRESULT kZipCentralDirectoryTooLarge = static_cast<HRESULT>(0x80511009u);
constexpr HRESULT kZipDuplicateName = static_cast<HRESULT>(0x8051100Bu);
constexpr HRESULT kZipMissingEndOfCentralDirectory = static_cast<HRESULT>(0x8051100Fu);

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
// The manifest breaks a rule of its schema (kInvalidManifest).
ReadError InvalidManifest(std::string_view what);

// The package's footprint (its archive, required parts, content types, block map) is not what
// a package holds (kOpenPackageFailed): the code's own sentence, then `detail` (a sentence).
ReadError FootprintFailure(HRESULT extendedErrorCode, std::string_view detail);
// The file at `path` is no ZIP archive the reader takes, for `detail` (a sentence).
ReadError ArchiveFailure(const std::string& path, HRESULT extendedErrorCode,
                         std::string_view detail);
// A file of the package fails its block map as it is read to be staged (kInstallFailed).
ReadError PayloadFailure(HRESULT extendedErrorCode, std::string_view detail);

}  // namespace standin::package_file
