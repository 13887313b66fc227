#include "support/timestamp_signer.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/ts.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvo::testing {
namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("timestamp signer: " + what);
}

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* object) const noexcept { Free(object); }
};
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

constexpr char kTokenOid[] = "1.3.6.1.4.1.311.3.3.1";
// The authority's policy, which the reader does not judge.
constexpr char kPolicyOid[] = "1.3.6.1.4.1.5.1";

std::string Sha256(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        Fail("cannot hash");
    return std::string(reinterpret_cast<const char*>(digest), size);
}

ASN1_OCTET_STRING* NewOctets(std::string_view bytes) {
    ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
    if (octets == nullptr ||
        ASN1_OCTET_STRING_set(octets, reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<int>(bytes.size())) != 1)
        Fail("no memory");
    return octets;
}

template <class T>
std::string Encode(int (*encode)(const T*, unsigned char**), const T& value) {
    unsigned char* der = nullptr;
    const int length = encode(&value, &der);
    if (length <= 0) Fail("cannot encode");
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

// The contentType and messageDigest attributes of `signer` over `content`, and its signature.
void SignAttributes(PKCS7_SIGNER_INFO& signer, int contentType, std::string_view content) {
    if (PKCS7_add_signed_attribute(&signer, NID_pkcs9_contentType, V_ASN1_OBJECT,
                                   OBJ_nid2obj(contentType)) != 1 ||
        PKCS7_add_signed_attribute(&signer, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING,
                                   NewOctets(Sha256(content))) != 1)
        Fail("cannot add the signed attributes");
    if (PKCS7_SIGNER_INFO_sign(&signer) != 1) Fail("cannot sign");
}

std::string TstInfo(std::string_view imprinted, std::time_t time) {
    const Owned<TS_TST_INFO, TS_TST_INFO_free> info(TS_TST_INFO_new());
    const Owned<TS_MSG_IMPRINT, TS_MSG_IMPRINT_free> imprint(TS_MSG_IMPRINT_new());
    const Owned<X509_ALGOR, X509_ALGOR_free> algorithm(X509_ALGOR_new());
    const Owned<ASN1_OBJECT, ASN1_OBJECT_free> policy(OBJ_txt2obj(kPolicyOid, 1));
    const Owned<ASN1_INTEGER, ASN1_INTEGER_free> serial(ASN1_INTEGER_new());
    const Owned<ASN1_GENERALIZEDTIME, ASN1_GENERALIZEDTIME_free> when(
        ASN1_GENERALIZEDTIME_set(nullptr, time));
    const std::string digest = Sha256(imprinted);
    if (!info || !imprint || !algorithm || !policy || !serial || !when ||
        X509_ALGOR_set0(algorithm.get(), OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr) != 1 ||
        TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get()) != 1 ||
        TS_MSG_IMPRINT_set_msg(imprint.get(),
                               reinterpret_cast<unsigned char*>(const_cast<char*>(digest.data())),
                               static_cast<int>(digest.size())) != 1 ||
        ASN1_INTEGER_set(serial.get(), 1) != 1 || TS_TST_INFO_set_version(info.get(), 1) != 1 ||
        TS_TST_INFO_set_policy_id(info.get(), policy.get()) != 1 ||
        TS_TST_INFO_set_msg_imprint(info.get(), imprint.get()) != 1 ||
        TS_TST_INFO_set_serial(info.get(), serial.get()) != 1 ||
        TS_TST_INFO_set_time(info.get(), when.get()) != 1)
        Fail("cannot fill in the timestamp information");
    return Encode(i2d_TS_TST_INFO, *info);
}

// A SignedData over the TSTInfo, signed by the authority, carrying its certificate.
std::string Token(std::string_view imprinted, const TimestampSpec& timestamp) {
    const std::string tstInfo = TstInfo(imprinted, timestamp.time);
    const Owned<PKCS7, PKCS7_free> token(PKCS7_new());
    if (!token || PKCS7_set_type(token.get(), NID_pkcs7_signed) != 1) Fail("no SignedData");
    const SigningCertificate& authority = timestamp.authority;
    PKCS7_SIGNER_INFO* signer = PKCS7_add_signature(token.get(), authority.certificate.get(),
                                                    authority.key.get(), EVP_sha256());
    if (signer == nullptr || PKCS7_add_certificate(token.get(), authority.certificate.get()) != 1)
        Fail("cannot add the authority");
    for (const Certificate& certificate : authority.chain)
        if (PKCS7_add_certificate(token.get(), certificate.get()) != 1)
            Fail("cannot add the chain");
    SignAttributes(*signer, NID_id_smime_ct_TSTInfo, tstInfo);

    Owned<PKCS7, PKCS7_free> content(PKCS7_new());
    ASN1_TYPE* other = ASN1_TYPE_new();
    if (!content || other == nullptr) Fail("no memory");
    ASN1_TYPE_set(other, V_ASN1_OCTET_STRING, NewOctets(tstInfo));
    ASN1_OBJECT_free(content->type);
    content->type = OBJ_nid2obj(NID_id_smime_ct_TSTInfo);
    content->d.other = other;
    if (PKCS7_set_content(token.get(), content.get()) != 1) Fail("cannot set the content");
    (void)content.release();  // the token owns it now
    return Encode(i2d_PKCS7, *token);
}

// A SignerInfo over the signature value with a signing time; its certificates go into
// `signedData`.
std::string Countersignature(PKCS7& signedData, std::string_view countersigned,
                             const TimestampSpec& timestamp) {
    const SigningCertificate& authority = timestamp.authority;
    const Owned<PKCS7_SIGNER_INFO, PKCS7_SIGNER_INFO_free> signer(PKCS7_SIGNER_INFO_new());
    ASN1_UTCTIME* when = ASN1_UTCTIME_set(nullptr, timestamp.time);
    if (!signer || when == nullptr ||
        PKCS7_SIGNER_INFO_set(signer.get(), authority.certificate.get(), authority.key.get(),
                              EVP_sha256()) != 1 ||
        PKCS7_add_signed_attribute(signer.get(), NID_pkcs9_signingTime, V_ASN1_UTCTIME, when) != 1)
        Fail("cannot make the countersigner");
    SignAttributes(*signer, NID_pkcs7_data, countersigned);
    if (PKCS7_add_certificate(&signedData, authority.certificate.get()) != 1)
        Fail("cannot add the countersigner's certificate");
    for (const Certificate& certificate : authority.chain)
        if (PKCS7_add_certificate(&signedData, certificate.get()) != 1)
            Fail("cannot add the countersigner's chain");
    return Encode(i2d_PKCS7_SIGNER_INFO, *signer);
}

void AddUnsignedAttribute(PKCS7_SIGNER_INFO& info, const ASN1_OBJECT& type,
                          const std::string& der) {
    const Owned<ASN1_STRING, ASN1_STRING_free> value(ASN1_STRING_type_new(V_ASN1_SEQUENCE));
    if (!value || ASN1_STRING_set(value.get(), der.data(), static_cast<int>(der.size())) != 1)
        Fail("no memory");
    const Owned<X509_ATTRIBUTE, X509_ATTRIBUTE_free> attribute(
        X509_ATTRIBUTE_create_by_OBJ(nullptr, &type, V_ASN1_SEQUENCE, value.get(), -1));
    if (!attribute || X509at_add1_attr(&info.unauth_attr, attribute.get()) == nullptr)
        Fail("cannot add the timestamp");
}

}  // namespace

void AddTimestamp(PKCS7& signedData, PKCS7_SIGNER_INFO& info, const TimestampSpec& timestamp) {
    std::string value(reinterpret_cast<const char*>(ASN1_STRING_get0_data(info.enc_digest)),
                      static_cast<std::size_t>(ASN1_STRING_length(info.enc_digest)));
    if (timestamp.overOtherBytes) value += " and more";
    if (timestamp.form == TimestampForm::Rfc3161Token) {
        const Owned<ASN1_OBJECT, ASN1_OBJECT_free> type(OBJ_txt2obj(kTokenOid, 1));
        if (!type) Fail("no object id");
        AddUnsignedAttribute(info, *type, Token(value, timestamp));
    } else {
        AddUnsignedAttribute(info, *OBJ_nid2obj(NID_pkcs9_countersignature),
                             Countersignature(signedData, value, timestamp));
    }
}

}  // namespace kelvo::testing
