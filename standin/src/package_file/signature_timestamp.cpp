/*
 * Finds the time at which a signer's certificates should be judged. CheckTimestamp looks in the
 * first signer's unsigned attributes for a token, then for a countersignature, and passes the
 * value to CheckToken or CheckCountersignature. Both decode it strictly, tie it to the signer's
 * signature value, verify the authority's signature through VerifySignerInfo and read the time.
 * CheckAuthority comes last, because it judges the authority's certificate at that very time. The
 * helpers return views and pointers into the PKCS7 structures, which must outlive them.
 */
#include "package_file/signature_timestamp.h"

#include <openssl/ts.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "package_file/openssl_handles.h"
#include "package_file/signature_errors.h"
#include "package_file/signer_info.h"

namespace standin::package_file {
namespace {

constexpr char kTokenOid[] = "1.3.6.1.4.1.311.3.3.1";

using Object = std::unique_ptr<ASN1_OBJECT, openssl::Deleter<ASN1_OBJECT, ASN1_OBJECT_free>>;
using TstInfo = std::unique_ptr<TS_TST_INFO, openssl::Deleter<TS_TST_INFO, TS_TST_INFO_free>>;
using VerifyContext =
    std::unique_ptr<TS_VERIFY_CTX, openssl::Deleter<TS_VERIFY_CTX, TS_VERIFY_CTX_free>>;
using SignerInfoFree = openssl::Deleter<PKCS7_SIGNER_INFO, PKCS7_SIGNER_INFO_free>;
using Time = std::unique_ptr<ASN1_TIME, openssl::Deleter<ASN1_TIME, ASN1_TIME_free>>;

// The view borrows the string's bytes, so it is valid only while the structure owning `string`
// lives; `string` must not be null.
std::string_view Bytes(const ASN1_STRING* string) {
    return {reinterpret_cast<const char*>(ASN1_STRING_get0_data(string)),
            static_cast<std::size_t>(ASN1_STRING_length(string))};
}

// The one value of the unsigned attribute `type`: null when there is none; `several` when the
// attribute or its values repeat, which no signing tool writes.
const ASN1_TYPE* UnsignedValue(PKCS7_SIGNER_INFO* info, const ASN1_OBJECT* type, bool& several) {
    const int index = X509at_get_attr_by_OBJ(info->unauth_attr, type, -1);
    if (index < 0) return nullptr;
    X509_ATTRIBUTE* attribute = X509at_get_attr(info->unauth_attr, index);
    // The second search goes on from `index`: with attributes of this type at positions 0 and 2,
    // the first search gives 0 and this one 2. `several` is written only when the attribute
    // exists, so callers read it only after a non-null result.
    several = X509at_get_attr_by_OBJ(info->unauth_attr, type, index) >= 0 ||
              X509_ATTRIBUTE_count(attribute) != 1;
    return X509_ATTRIBUTE_get0_type(attribute, 0);
}

// The DER of a SEQUENCE value, tag and length included; empty for another value.
std::string_view SequenceDer(const ASN1_TYPE* value) {
    if (value == nullptr || value->type != V_ASN1_SEQUENCE) return {};
    return Bytes(value->value.sequence);
}

// The whole of `der` as a `T`; null when it is not one, or has bytes after it.
template <class T, class Free>
std::unique_ptr<T, Free> DecodeWhole(T* (*decode)(T**, const unsigned char**, long),
                                     std::string_view der) {
    const auto* begin = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* at = begin;
    // The decoder moves `at` past what it consumed. The empty view that SequenceDer gives for a
    // missing or different value fails to decode, so callers need only a null check.
    std::unique_ptr<T, Free> value(decode(nullptr, &at, static_cast<long>(der.size())));
    // A 100-byte value whose structure ends after 96 bytes leaves `at` 4 short of the end and is
    // dropped.
    if (value && at != begin + der.size()) value.reset();
    return value;
}

// Seconds since 1970 of an ASN.1 time; none for one that is not a time.
CheckTime SecondsOf(const ASN1_TIME* time) {
    // ASN1_TIME_diff takes a null time to mean the current time, so null is turned away first.
    if (time == nullptr || ASN1_TIME_check(time) != 1) return std::nullopt;
    const Time epoch(ASN1_TIME_set(nullptr, 0));
    if (!epoch) throw std::bad_alloc();
    int days = 0;
    int seconds = 0;
    if (ASN1_TIME_diff(&days, &seconds, epoch.get(), time) != 1) return std::nullopt;
    // The difference comes as days plus remaining seconds: 1970-01-02 00:00:10 gives 1 and 10,
    // hence 86410. The cast comes before the multiplication because an int holds only 24855 days'
    // worth of seconds.
    return static_cast<std::time_t>(days) * 86400 + seconds;
}

// The authority's certificate at the time it vouches for: trusted as a signer is, valid then,
// and for timestamping.
std::optional<ReadError> CheckAuthority(X509* authority, STACK_OF(X509) * carried,
                                        const std::vector<Certificate>& trusted, std::time_t at) {
    // Judged at `at` rather than now, so an authority whose certificate has expired since still
    // counts. Verdicts other than these two fall to the default and are refused.
    switch (VerifyChain(authority, carried, trusted, at)) {
        case ChainVerdict::kTrusted:
            break;
        case ChainVerdict::kOutOfValidity:
            return TimestampNotVerified(
                "its authority's certificate is not valid at the time it vouches for");
        default:
            return TimestampNotVerified("its authority's certificate is not trusted");
    }
    // OpenSSL reports every usage as set for a certificate without the extended key usage
    // extension, so the flag is tested first: timestamping must be stated, not merely left
    // unrestricted.
    if ((X509_get_extension_flags(authority) & EXFLAG_XKUSAGE) == 0 ||
        (X509_get_extended_key_usage(authority) & XKU_TIMESTAMP) == 0)
        return TimestampNotVerified("its authority's certificate is not for timestamping");
    return std::nullopt;
}

// The signature value a timestamp is made over.
std::string_view SignatureValue(PKCS7_SIGNER_INFO* info) {
    return Bytes(info->enc_digest);
}

std::variant<CheckTime, ReadError> CheckToken(const ASN1_TYPE* value, PKCS7_SIGNER_INFO* signer,
                                              const std::vector<Certificate>& trusted) {
    const openssl::Pkcs7 token =
        DecodeWhole<PKCS7, openssl::Deleter<PKCS7, PKCS7_free>>(d2i_PKCS7, SequenceDer(value));
    if (!token || !PKCS7_type_is_signed(token.get()))
        return TimestampNotVerified("its token is no PKCS #7 signed data");
    const TstInfo info(PKCS7_to_TS_TST_INFO(token.get()));
    if (!info) return TimestampNotVerified("its token holds no timestamp information");

    // The imprint is the hash, by the token's own algorithm, of this signature's value.
    const VerifyContext imprint(TS_VERIFY_CTX_new());
    const std::string_view stamped = SignatureValue(signer);
    openssl::Bio data(BIO_new_mem_buf(stamped.data(), static_cast<int>(stamped.size())));
    if (!imprint || !data) throw std::bad_alloc();
    // These flags ask only for the version and the imprint. The token's signature and its
    // authority are left to VerifySignerInfo and CheckAuthority below.
    TS_VERIFY_CTX_set_flags(imprint.get(), TS_VFY_VERSION | TS_VFY_DATA);
    TS_VERIFY_CTX_set_data(imprint.get(), data.release());  // the context owns it now
    if (TS_RESP_verify_token(imprint.get(), token.get()) != 1)
        return TimestampNotVerified("its token is not over this signature");

    STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(token.get());
    const openssl::CertificateList signers(PKCS7_get0_signers(token.get(), nullptr, 0));
    // With exactly one signer info and one certificate found for it, index 0 of both lists is the
    // same signer, so the key checked and the certificate judged belong together.
    if (infos == nullptr || sk_PKCS7_SIGNER_INFO_num(infos) != 1 || !signers ||
        sk_X509_num(signers.get()) != 1)
        return TimestampNotVerified("its token does not hold its one signer's certificate");
    X509* authority = sk_X509_value(signers.get(), 0);
    const PKCS7* content = token->d.sign->contents;
    // PKCS7_to_TS_TST_INFO succeeds only for content that is an octet string, which makes this
    // union access valid. These are the bytes `info` was decoded from, so the signature covers the
    // time read next.
    if (VerifySignerInfo(token.get(), sk_PKCS7_SIGNER_INFO_value(infos, 0), authority,
                         Bytes(content->d.other->value.octet_string)) !=
        SignerInfoVerdict::kVerifies)
        return TimestampNotVerified("its authority's signature does not verify");

    const CheckTime at = SecondsOf(TS_TST_INFO_get_time(info.get()));
    if (!at) return TimestampNotVerified("its token's time cannot be read");
    if (auto refusal = CheckAuthority(authority, token->d.sign->cert, trusted, *at))
        return std::move(*refusal);
    return at;
}

// The countersigner's certificate travels with the package signer's, in the signature.
std::variant<CheckTime, ReadError> CheckCountersignature(const ASN1_TYPE* value, PKCS7* signature,
                                                         PKCS7_SIGNER_INFO* signer,
                                                         const std::vector<Certificate>& trusted) {
    const auto countersigner =
        DecodeWhole<PKCS7_SIGNER_INFO, SignerInfoFree>(d2i_PKCS7_SIGNER_INFO, SequenceDer(value));
    if (!countersigner) return TimestampNotVerified("its countersignature cannot be read");
    STACK_OF(X509)* carried = signature->d.sign->cert;
    X509* authority =
        X509_find_by_issuer_and_serial(carried, countersigner->issuer_and_serial->issuer,
                                       countersigner->issuer_and_serial->serial);
    if (authority == nullptr)
        return TimestampNotVerified("the signature does not hold its countersigner's certificate");
    // Without signed attributes there would be no time to read, and no digest of the value.
    if (sk_X509_ATTRIBUTE_num(countersigner->auth_attr) <= 0)
        return TimestampNotVerified("its countersignature has no signed attributes");
    // The content is the signer's signature value itself, so a countersignature made for another
    // signature has a different digest and fails.
    if (VerifySignerInfo(signature, countersigner.get(), authority, SignatureValue(signer)) !=
        SignerInfoVerdict::kVerifies)
        return TimestampNotVerified("its countersignature does not verify");

    const ASN1_TYPE* signingTime =
        PKCS7_get_signed_attribute(countersigner.get(), NID_pkcs9_signingTime);
    CheckTime at;
    // The value is a tagged union, so its type is checked before it is read as a time. Another
    // type leaves `at` empty, which is refused below.
    if (signingTime != nullptr &&
        (signingTime->type == V_ASN1_UTCTIME || signingTime->type == V_ASN1_GENERALIZEDTIME))
        at = SecondsOf(signingTime->value.asn1_string);
    if (!at) return TimestampNotVerified("its countersignature has no signing time");
    if (auto refusal = CheckAuthority(authority, carried, trusted, *at)) return std::move(*refusal);
    return at;
}

}  // namespace

std::variant<CheckTime, ReadError> CheckTimestamp(PKCS7* signature,
                                                  const std::vector<Certificate>& trusted) {
    // `signature` must be signed data holding a signer info; only the first one is examined.
    PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(signature), 0);
    const Object tokenType(OBJ_txt2obj(kTokenOid, 1));
    if (!tokenType) throw std::bad_alloc();
    bool several = false;
    // A token decides alone: once one is found, the countersignature is not looked at, even if the
    // token is refused.
    if (const ASN1_TYPE* token = UnsignedValue(signer, tokenType.get(), several)) {
        if (several) return TimestampNotVerified("it carries more than one token");
        return CheckToken(token, signer, trusted);
    }
    if (const ASN1_TYPE* countersignature =
            UnsignedValue(signer, OBJ_nid2obj(NID_pkcs9_countersignature), several)) {
        if (several) return TimestampNotVerified("it carries more than one countersignature");
        return CheckCountersignature(countersignature, signature, signer, trusted);
    }
    // An empty time, rather than an error, tells the caller that no timestamp was found.
    return CheckTime{};
}

}  // namespace standin::package_file
