/*
 * Builds the ReadError for each way a signature is refused, pairing an HRESULT with an English
 * text. The functions decide nothing: callers such as CheckSigner and ReadPackageSignature have
 * already found the fault and pass the archive's kind or a fragment of text to be fitted into the
 * sentence. The full stop is added here, so the fragments must come without one.
 */
#include "package_file/signature_errors.h"

#include "package_file/read_error.h"
#include "runtime/trace.h"

namespace standin::package_file {

ReadError Unsigned() {
    return OpenFailure(kNoSignature,
                       "The app package must be digitally signed for signature validation.");
}

// Shares its code with Unsigned and MalformedSignature, so the text alone tells the three apart.
ReadError UnsignedBundle() {
    return OpenFailure(kNoSignature,
                       "The app bundle must be digitally signed for signature validation.");
}

namespace {

std::string Noun(ArchiveKind kind) {
    return kind == ArchiveKind::kBundle ? "bundle" : "package";
}

std::string SignatureFile(ArchiveKind kind) {
    return kind == ArchiveKind::kBundle ? "The app bundle's signature AppxSignature.p7x"
                                        : "The app package's signature AppxSignature.p7x";
}

}  // namespace

// `why` is a clause with its own subject: "it does not start with PKCX" gives "The app package's
// signature AppxSignature.p7x is not valid: it does not start with PKCX."
ReadError MalformedSignature(ArchiveKind kind, std::string_view why) {
    return OpenFailure(kNoSignature,
                       SignatureFile(kind) + " is not valid: " + std::string(why) + ".");
}

// Here `why` follows the file's name directly, so it must begin with a verb, unlike the clause
// MalformedSignature takes.
ReadError SignatureOutOfPlace(ArchiveKind kind, std::string_view why) {
    return OpenFailure(kBadFormat, SignatureFile(kind) + " " + std::string(why) + ".");
}

ReadError SignatureDoesNotVerify(ArchiveKind kind) {
    return OpenFailure(kBadDigest,
                       "The digital signature of the object did not verify: the signer's signature "
                       "over the " +
                           Noun(kind) + "'s digests is not valid.");
}

ReadError DigestMismatch(ArchiveKind kind, std::string_view part) {
    return OpenFailure(kBadDigest, "The digital signature of the object did not verify: the " +
                                       Noun(kind) + "'s " + std::string(part) +
                                       " changed after the " + Noun(kind) + " was signed.");
}

ReadError DigestsOfAnotherHash(ArchiveKind kind) {
    return OpenFailure(kBadDigest,
                       "The digital signature of the object did not verify: its digests are not "
                       "made with the hash method of the " +
                           Noun(kind) + "'s block map.");
}

ReadError SignedPartUnreadable(ArchiveKind kind, std::string_view name) {
    return OpenFailure(kBadDigest, "The digital signature of the object did not verify: the " +
                                       Noun(kind) + "'s " + std::string(name) + " cannot be read.");
}

ReadError UntrustedRoot() {
    return Refusal(kUntrustedRoot, kUntrustedRoot,
                   "The root certificate of the signature in the app package or bundle must be "
                   "trusted.");
}

ReadError ChainNotBuilt() {
    return OpenFailure(kChainNotBuilt,
                       "The root certificate and all immediate certificates of the signature in "
                       "the app package must be trusted.");
}

// Also the answer for a certificate that is not valid yet, since the chain check puts both cases
// under one verdict.
ReadError CertificateExpired() {
    return OpenFailure(kCertificateExpired,
                       "A required certificate is not within its validity period when verifying "
                       "against the current system clock or the timestamp in the signed file.");
}

ReadError TimestampNotVerified(std::string_view why) {
    return OpenFailure(kBadTimestamp,
                       "The timestamp signature and/or certificate could not be verified or is "
                       "malformed: " +
                           std::string(why) + ".");
}

// `why` is a full clause, such as "its key usage does not include digital signatures" from
// CheckUsage.
ReadError WrongUsage(std::string_view why) {
    return OpenFailure(kWrongUsage, "The certificate is not valid for the requested usage: " +
                                        std::string(why) + ".");
}

// Makes no comparison itself; both names are converted from UTF-16 to UTF-8 so that the text can
// show them side by side.
ReadError PublisherMismatch(std::u16string_view publisher, std::u16string_view subject) {
    return OpenFailure(kBadFormat,
                       "The app manifest publisher name (" + Utf8(publisher) +
                           ") must match the subject name of the signing certificate (" +
                           Utf8(subject) + ").");
}

}  // namespace standin::package_file
