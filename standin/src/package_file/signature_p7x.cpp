/*
 * Reads AppxSignature.p7x: a PKCX mark, then PKCS #7 signed data whose content lists the digests
 * of the archive's parts. ReadPackageSignature peels the layers from the outside in, checking each
 * one's type before reading the next, and then has VerifySigner check the signer's signature over
 * that same content. The result holds the PKCS #7 object, the signer's certificate inside it, the
 * hash method and the digests by tag. Comparing those digests with the archive and judging the
 * signer's trust are left to others.
 */
#include "package_file/signature_p7x.h"

#include <openssl/asn1t.h>
#include <openssl/objects.h>

#include <cstring>
#include <optional>

#include "package_file/signature_errors.h"
#include "package_file/signer_info.h"

namespace standin::package_file {
namespace {

// The Authenticode structures the content is made of.
struct SpcAttributeTypeAndOptionalValue {
    ASN1_OBJECT* type;
    // Optional in the encoding, so null when absent; it must be checked before use.
    ASN1_TYPE* value;
};
struct DigestInfo {
    X509_ALGOR* digestAlgorithm;
    // Not a single hash here but the tagged list that ReadDigests takes apart.
    ASN1_OCTET_STRING* digest;
};
struct SpcIndirectDataContent {
    SpcAttributeTypeAndOptionalValue* data;
    DigestInfo* messageDigest;
};
// Tells which kind of archive was signed. Only `sip` is compared; the other fields are decoded
// because the sequence must hold them to parse.
struct SpcSipInfo {
    ASN1_INTEGER* version;
    ASN1_OCTET_STRING* sip;
    ASN1_INTEGER* reserved1;
    ASN1_INTEGER* reserved2;
    ASN1_INTEGER* reserved3;
    ASN1_INTEGER* reserved4;
    ASN1_INTEGER* reserved5;
};

// These templates drive the decoder: the fields must stand in the order they are encoded in, and
// each type must match the pointer in the struct above.
ASN1_SEQUENCE(SpcAttributeTypeAndOptionalValue) =
    {
        ASN1_SIMPLE(SpcAttributeTypeAndOptionalValue, type, ASN1_OBJECT),
        ASN1_OPT(SpcAttributeTypeAndOptionalValue, value, ASN1_ANY),
} ASN1_SEQUENCE_END(SpcAttributeTypeAndOptionalValue)

        ASN1_SEQUENCE(DigestInfo) =
            {
                ASN1_SIMPLE(DigestInfo, digestAlgorithm, X509_ALGOR),
                ASN1_SIMPLE(DigestInfo, digest, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(DigestInfo)

                ASN1_SEQUENCE(SpcIndirectDataContent) =
                    {
                        ASN1_SIMPLE(SpcIndirectDataContent, data, SpcAttributeTypeAndOptionalValue),
                        ASN1_SIMPLE(SpcIndirectDataContent, messageDigest, DigestInfo),
} ASN1_SEQUENCE_END(SpcIndirectDataContent)

                        ASN1_SEQUENCE(SpcSipInfo) =
                            {
                                ASN1_SIMPLE(SpcSipInfo, version, ASN1_INTEGER),
                                ASN1_SIMPLE(SpcSipInfo, sip, ASN1_OCTET_STRING),
                                ASN1_SIMPLE(SpcSipInfo, reserved1, ASN1_INTEGER),
                                ASN1_SIMPLE(SpcSipInfo, reserved2, ASN1_INTEGER),
                                ASN1_SIMPLE(SpcSipInfo, reserved3, ASN1_INTEGER),
                                ASN1_SIMPLE(SpcSipInfo, reserved4, ASN1_INTEGER),
                                ASN1_SIMPLE(SpcSipInfo, reserved5, ASN1_INTEGER),
} ASN1_SEQUENCE_END(SpcSipInfo)

                                template <class T>
                                struct ItemFree {
    // Freeing needs the template the value was decoded with, so each pointer carries it along.
    const ASN1_ITEM* item;
    void operator()(T* value) const noexcept {
        ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(value), item);
    }
};
template <class T>
using Item = std::unique_ptr<T, ItemFree<T>>;

// The whole of `der` as one `item`; null when it is not that, or has bytes after it.
template <class T>
Item<T> Decode(const ASN1_ITEM* item, const unsigned char* der, long length) {
    // The decoder moves `at` past what it reads, which leaves `der` in place for the length check
    // below.
    const unsigned char* at = der;
    Item<T> value(reinterpret_cast<T*>(ASN1_item_d2i(nullptr, &at, length, item)),
                  ItemFree<T>{item});
    // Bytes left over after the item make the whole input invalid, so nothing can trail a
    // structure unnoticed.
    if (value && at != der + length) value.reset();
    return value;
}

// The type of the signed content, and below it the type of the data inside that content.
constexpr char kIndirectDataOid[] = "1.3.6.1.4.1.311.2.1.4";
constexpr char kSipInfoOid[] = "1.3.6.1.4.1.311.2.1.30";
constexpr char kDigestsMagic[] = "APPX";
constexpr const char* kDigestTags[] = {"AXPC", "AXCD", "AXCT", "AXBM", "AXCI"};

bool IsOid(const ASN1_OBJECT* object, const char* oid) {
    // The last argument asks for the dotted number even when OpenSSL knows a name for the object.
    // The returned length is that of the full text, so a value of 64 or more means it was cut
    // short and must not be compared.
    char text[64];
    const int length = OBJ_obj2txt(text, sizeof text, object, 1);
    return length > 0 && static_cast<std::size_t>(length) < sizeof text &&
           std::strcmp(text, oid) == 0;
}

// The view borrows the string's memory and is good only while the ASN.1 object that owns it lives.
std::string_view Bytes(const ASN1_STRING* string) {
    return {reinterpret_cast<const char*>(ASN1_STRING_get0_data(string)),
            static_cast<std::size_t>(ASN1_STRING_length(string))};
}

// The digests the signer signed: "APPX", then each part's 4-character tag and its digest.
bool ReadDigests(std::string_view blob, std::size_t digestSize,
                 std::map<std::string, std::string>& digests) {
    // A blob shorter than four bytes yields a shorter piece and fails here too.
    if (blob.substr(0, 4) != kDigestsMagic) return false;
    // With SHA-256 each record takes 4 + 32 = 36 bytes, so four parts make a blob of 4 + 4 * 36 =
    // 148 bytes. A blob of 150 leaves 2 bytes over and is refused by the next check.
    for (std::size_t at = 4; at < blob.size(); at += 4 + digestSize) {
        if (blob.size() - at < 4 + digestSize) return false;
        const std::string tag(blob.substr(at, 4));
        bool known = false;
        for (const char* candidate : kDigestTags) known = known || tag == candidate;
        // An unknown tag or a repeated one refuses the blob. The order of the tags is free, and an
        // absent one is not noticed here: CheckDigests compares the map with the parts that exist.
        if (!known || !digests.emplace(tag, blob.substr(at + 4, digestSize)).second) return false;
    }
    return true;
}

// Null for any other hash, which the caller turns into a refusal.
const EVP_MD* PartsDigest(const X509_ALGOR* algorithm) {
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    switch (OBJ_obj2nid(object)) {
        case NID_sha256:
            return EVP_sha256();
        case NID_sha384:
            return EVP_sha384();
        case NID_sha512:
            return EVP_sha512();
        default:
            return nullptr;
    }
}

// The content's value without its own tag and length: what the signer's message digest covers.
std::string_view ContentValue(std::string_view der) {
    const auto* begin = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* at = begin;
    long length = 0;
    int tag = 0;
    int tagClass = 0;
    // Bit 0x80 of the result marks a header that cannot be read. On success `at` stands at the
    // first byte of the value.
    if ((ASN1_get_object(&at, &length, &tag, &tagClass, static_cast<long>(der.size())) & 0x80) != 0)
        return {};
    const auto header = static_cast<std::size_t>(at - begin);
    // Header and value must fill `der` exactly: a 200-byte value under a 3-byte header needs 203
    // bytes. The empty view returned otherwise is the failure sign the caller tests for.
    if (length < 0 || header + static_cast<std::size_t>(length) != der.size()) return {};
    return der.substr(header);
}

// On success `*signer` points at a certificate owned by `pkcs7`: it must not be freed by itself
// nor used after `pkcs7` is gone.
std::optional<ReadError> VerifySigner(PKCS7* pkcs7, std::string_view content, ArchiveKind kind,
                                      X509** signer) {
    STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(pkcs7);
    if (infos == nullptr || sk_PKCS7_SIGNER_INFO_num(infos) != 1)
        return MalformedSignature(kind, "it does not have exactly one signer");
    PKCS7_SIGNER_INFO* info = sk_PKCS7_SIGNER_INFO_value(infos, 0);
    // The list is new but its certificates are borrowed from `pkcs7`. It is null when the signer's
    // certificate is not among those carried.
    const openssl::CertificateList signers(PKCS7_get0_signers(pkcs7, nullptr, 0));
    if (!signers || sk_X509_num(signers.get()) != 1)
        return MalformedSignature(kind, "it does not hold its signer's certificate");
    *signer = sk_X509_value(signers.get(), 0);

    switch (VerifySignerInfo(pkcs7, info, *signer, content)) {
        case SignerInfoVerdict::kVerifies:
            break;
        case SignerInfoVerdict::kUnknownDigest:
            return MalformedSignature(kind, "its signer's digest algorithm is unknown");
        case SignerInfoVerdict::kDigestNotComputed:
            return MalformedSignature(kind, "its signer's digest cannot be computed");
        case SignerInfoVerdict::kDoesNotVerify:
            return SignatureDoesNotVerify(kind);
    }
    return std::nullopt;
}

}  // namespace

std::variant<PackageSignature, ReadError> ReadPackageSignature(std::string_view bytes,
                                                               ArchiveKind kind) {
    // The mark is four bytes long, and the DER encoding starts right after it.
    if (bytes.size() < 4 || bytes.substr(0, 4) != "PKCX")
        return MalformedSignature(kind, "it does not start with PKCX");
    // Bounds the size before it is cast to long for the decoder.
    if (bytes.size() > kMaxSignatureBytes)
        return MalformedSignature(
            kind, "it is larger than " + std::to_string(kMaxSignatureBytes) + " bytes");

    PackageSignature signature;
    const auto* der = reinterpret_cast<const unsigned char*>(bytes.data()) + 4;
    signature.pkcs7.reset(d2i_PKCS7(nullptr, &der, static_cast<long>(bytes.size() - 4)));
    if (!signature.pkcs7 || !PKCS7_type_is_signed(signature.pkcs7.get()))
        return MalformedSignature(kind, "it holds no PKCS #7 signed data");
    const PKCS7* content = signature.pkcs7->d.sign->contents;
    // The type must be tested before d.other is read: `d` is a union, and for the content types
    // PKCS #7 itself defines another member is the one set.
    if (content == nullptr || content->type == nullptr || !IsOid(content->type, kIndirectDataOid) ||
        content->d.other == nullptr || content->d.other->type != V_ASN1_SEQUENCE)
        return MalformedSignature(kind, "its content is not the indirect data of a package");
    // A sequence held as an ASN1_TYPE keeps its own tag and length, which Decode needs and
    // ContentValue later strips.
    const std::string_view contentDer = Bytes(content->d.other->value.sequence);

    const auto indirect =
        Decode<SpcIndirectDataContent>(ASN1_ITEM_rptr(SpcIndirectDataContent),
                                       reinterpret_cast<const unsigned char*>(contentDer.data()),
                                       static_cast<long>(contentDer.size()));
    if (!indirect || !IsOid(indirect->data->type, kSipInfoOid) ||
        indirect->data->value == nullptr || indirect->data->value->type != V_ASN1_SEQUENCE)
        return MalformedSignature(kind, "its content is not the indirect data of a package");
    // This view points into `indirect`, which has to stay alive until `sip` is decoded.
    const std::string_view sipDer = Bytes(indirect->data->value->value.sequence);
    const auto sip = Decode<SpcSipInfo>(ASN1_ITEM_rptr(SpcSipInfo),
                                        reinterpret_cast<const unsigned char*>(sipDer.data()),
                                        static_cast<long>(sipDer.size()));
    const bool bundle = kind == ArchiveKind::kBundle;
    // A pointer loses the array's size, so the comparison below uses sizeof kPackageSip for both
    // kinds; the two identifiers must stay equally long.
    const unsigned char* expected = bundle ? kBundleSip : kPackageSip;
    if (!sip || Bytes(sip->sip) !=
                    std::string_view(reinterpret_cast<const char*>(expected), sizeof kPackageSip))
        return MalformedSignature(kind, bundle ? "it is not the signature of an app bundle"
                                               : "it is not the signature of an app package");

    signature.digest = PartsDigest(indirect->messageDigest->digestAlgorithm);
    if (signature.digest == nullptr)
        return MalformedSignature(kind, "its digests are not SHA-256, SHA-384 or SHA-512");
    // The hash method sets the step through the blob, so it has to be known first: 36, 52 or 68
    // bytes a record for SHA-256, SHA-384 and SHA-512.
    if (!ReadDigests(Bytes(indirect->messageDigest->digest),
                     static_cast<std::size_t>(EVP_MD_get_size(signature.digest)),
                     signature.digests))
        return MalformedSignature(kind, bundle
                                            ? "its digests of the bundle's parts cannot be read"
                                            : "its digests of the package's parts cannot be read");

    // The signer's digest covers the same bytes the digests were read from, less the outer tag and
    // length. Until VerifySigner returns none, those digests are only claims, and a refusal there
    // discards them with `signature`.
    const std::string_view signedContent = ContentValue(contentDer);
    if (signedContent.empty())
        return MalformedSignature(kind, "its content is not the indirect data of a package");
    if (auto refusal = VerifySigner(signature.pkcs7.get(), signedContent, kind, &signature.signer))
        return std::move(*refusal);
    return signature;
}

}  // namespace standin::package_file
