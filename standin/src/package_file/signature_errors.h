// How a package's signature is refused: the platform's codes, and its texts where it has them.
// All but an untrusted root are open failures (0x80073CF0) with the specific extended code; an
// untrusted root is logged with the same code twice.
#pragma once

#include <string>
#include <string_view>

#include "package_file/archive_kind.h"
#include "package_file/package_file.h"

namespace standin::package_file {

constexpr HRESULT kNoSignature = static_cast<HRESULT>(0x800B0100u);         // TRUST_E_NOSIGNATURE
constexpr HRESULT kBadDigest = static_cast<HRESULT>(0x80096010u);           // TRUST_E_BAD_DIGEST
constexpr HRESULT kBadTimestamp = static_cast<HRESULT>(0x80096005u);        // TRUST_E_TIME_STAMP
constexpr HRESULT kCertificateExpired = static_cast<HRESULT>(0x800B0101u);  // CERT_E_EXPIRED
constexpr HRESULT kUntrustedRoot = static_cast<HRESULT>(0x800B0109u);       // CERT_E_UNTRUSTEDROOT
constexpr HRESULT kChainNotBuilt = static_cast<HRESULT>(0x800B010Au);       // CERT_E_CHAINING
constexpr HRESULT kWrongUsage = static_cast<HRESULT>(0x800B0110u);          // CERT_E_WRONG_USAGE
constexpr HRESULT kBadFormat = static_cast<HRESULT>(0x8007000Bu);           // ERROR_BAD_FORMAT

// The package has no AppxSignature.p7x.
ReadError Unsigned();
ReadError UnsignedBundle();
// AppxSignature.p7x is there but is no signature of a package: `why` says what is wrong. The
// text names the archive as what it is read as, an app package or an app bundle.
ReadError MalformedSignature(ArchiveKind kind, std::string_view why);
// AppxSignature.p7x is not the archive's last entry, or not its only one.
ReadError SignatureOutOfPlace(ArchiveKind kind, std::string_view why);
// The signature over the signed digests does not verify with the signer's key.
ReadError SignatureDoesNotVerify(ArchiveKind kind);
// The package's or bundle's `part` ("[Content_Types].xml", "file records", ...) changed after
// signing.
ReadError DigestMismatch(ArchiveKind kind, std::string_view part);
// The signed digests are not made with the block map's hash method.
ReadError DigestsOfAnotherHash(ArchiveKind kind);
// A signed part (`name`) cannot be read to be hashed.
ReadError SignedPartUnreadable(ArchiveKind kind, std::string_view name);
ReadError UntrustedRoot();
ReadError ChainNotBuilt();
ReadError CertificateExpired();
// The signature carries a timestamp that does not hold: `why` says what is wrong with it.
ReadError TimestampNotVerified(std::string_view why);
// The signer's certificate is not for code signing: `why` says which of its usages is wrong.
ReadError WrongUsage(std::string_view why);
// The manifest's Publisher is not the signer's subject.
ReadError PublisherMismatch(std::u16string_view publisher, std::u16string_view subject);

}  // namespace standin::package_file
