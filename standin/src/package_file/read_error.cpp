/*
 * Builds the ReadError values for package files that are refused. Every builder ends in Refusal,
 * which puts the extended code in front of the text, so the message and the field agree. They
 * differ in the main error code they fix and in where the wording comes from: a table by code, a
 * phrase around the path, or the caller's text alone.
 */
#include "package_file/read_error.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/trace.h"

namespace standin::package_file {

// The prefix, such as "error 0x80070005: ", takes 18 characters and fits the buffer. The cast
// gives %X the unsigned value it expects, since HRESULT is signed.
ReadError Refusal(HRESULT errorCode, HRESULT extendedErrorCode, std::string_view what) {
    char code[32];
    std::snprintf(code, sizeof code, "error 0x%08X: ", static_cast<unsigned>(extendedErrorCode));
    return ReadError{errorCode, extendedErrorCode, Utf16(std::string(code).append(what))};
}

namespace {

// The platform's sentence for each of the reader's own codes.
std::string_view Sentence(HRESULT code) {
    // Switched on as unsigned because these codes are negative as HRESULT values.
    switch (static_cast<std::uint32_t>(code)) {
        case 0x80080201u:
            return "The file is not a valid Appx package because its contents are interleaved.";
        case 0x80080202u:
            return "The file is not a valid Appx package because it contains OPC relationships.";
        case 0x80080203u:
            return "The file is not a valid Appx package because it is missing a manifest or "
                   "block map, or missing a signature file when the code integrity file is "
                   "present.";
        case 0x80080205u:
            return "The Appx package's block map is invalid.";
        case 0x80080206u:
            return "The Appx package's content cannot be read because it is corrupt.";
        case 0x80080207u:
            return "The computed hash value of the block does not match the one stored in the "
                   "block map.";
        case 0x8007000Du:
            return "The data is invalid.";
        default:
            return {};  // the content types' codes: the detail says it all
    }
}

// The space goes in only between two non-empty parts, so a code without a sentence yields the
// detail alone, with no leading blank.
std::string WithDetail(std::string_view sentence, std::string_view detail) {
    std::string text(sentence);
    if (!text.empty() && !detail.empty()) text.append(" ");
    return text.append(detail);
}

}  // namespace

ReadError FootprintFailure(HRESULT extendedErrorCode, std::string_view detail) {
    return Refusal(kOpenPackageFailed, extendedErrorCode,
                   WithDetail(Sentence(extendedErrorCode), detail));
}

ReadError ArchiveFailure(const std::string& path, HRESULT extendedErrorCode,
                         std::string_view detail) {
    return Refusal(kOpenPackageFailed, extendedErrorCode,
                   WithDetail("Opening the package from location " + path + " failed.", detail));
}

// Shares its sentences with FootprintFailure but reports kInstallFailed, which tells a file that
// fails while being staged from a footprint refused at opening.
ReadError PayloadFailure(HRESULT extendedErrorCode, std::string_view detail) {
    return Refusal(kInstallFailed, extendedErrorCode,
                   WithDetail(Sentence(extendedErrorCode), detail));
}

ReadError OpenFailure(HRESULT extendedErrorCode, std::string_view what) {
    return Refusal(kOpenPackageFailed, extendedErrorCode, what);
}

ReadError OpeningFailed(const std::string& path, HRESULT code, std::string_view reason) {
    return OpenFailure(
        code, "Opening file from location: " + path + " failed with error: " + std::string(reason));
}

// Reported as access denied; for a directory the reason reads "Access is denied. It is a
// directory, not a package file."
ReadError NotARegularFile(const std::string& path, std::string_view kind) {
    return OpeningFailed(path, kAccessDenied,
                         "Access is denied. It is " + std::string(kind) + ", not a package file.");
}

// Both fields get the same code, so the text opens with "error 0x80073CF2: ".
ReadError InvalidPackage(std::string_view what) {
    return Refusal(kInvalidPackage, kInvalidPackage, what);
}

ReadError InvalidManifest(std::string_view what) {
    return Refusal(kInvalidManifest, kInvalidManifest, what);
}

}  // namespace standin::package_file
