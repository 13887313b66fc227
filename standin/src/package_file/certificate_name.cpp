/*
 * Converts between OpenSSL's X.509 names and the platform's text form. CertificateNameText walks a
 * name's entries from the end, taking each key from KeyOf and each value from ValueOf and Quoted.
 * CertificateNameAttribute goes the other way for a single key. Both use the table kKeys, so a key
 * added there is written and recognized alike.
 */
#include "package_file/certificate_name.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <memory>

namespace standin::package_file {
namespace {

struct AttributeKey {
    int nid;
    const char* key;
};

// The platform's keys; every other attribute is written by its object id.
constexpr AttributeKey kKeys[] = {
    {NID_commonName, "CN"},
    {NID_organizationName, "O"},
    {NID_organizationalUnitName, "OU"},
    {NID_localityName, "L"},
    {NID_stateOrProvinceName, "S"},
    {NID_countryName, "C"},
    {NID_pkcs9_emailAddress, "E"},
    {NID_streetAddress, "STREET"},
    {NID_title, "T"},
    {NID_givenName, "G"},
    {NID_initials, "I"},
    {NID_surname, "SN"},
    {NID_domainComponent, "DC"},
    {NID_serialNumber, "SERIALNUMBER"},
    {NID_postalCode, "PostalCode"},
    {NID_description, "Description"},
};

constexpr std::string_view kOidPrefix = "OID.";

// The table is tried first; otherwise the object id is written in dotted form, as in "OID.1.2.3".
std::optional<std::string> KeyOf(const ASN1_OBJECT* object) {
    const int nid = OBJ_obj2nid(object);
    for (const AttributeKey& key : kKeys)
        if (key.nid == nid) return key.key;
    char dotted[128];
    // The last argument asks for numbers even if OpenSSL has a name for the object. The length
    // returned is that of the full text, so a value of 128 or more means the buffer holds a
    // truncated id, which is refused.
    const int length = OBJ_obj2txt(dotted, sizeof dotted, object, 1);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof dotted) return std::nullopt;
    return std::string(kOidPrefix) + dotted;
}

bool NeedsQuotes(const std::string& value) {
    if (value.empty()) return false;
    if (value.front() == ' ' || value.back() == ' ') return true;
    return value.find_first_of(",+=\"\n<>#;") != std::string::npos;
}

// Inner quotes are doubled: a"b becomes "a""b". A value that needs no quotes is returned
// unchanged, and an empty one gives just KEY= with nothing after it.
std::string Quoted(const std::string& value) {
    if (!NeedsQuotes(value)) return value;
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

struct OpensslFree {
    void operator()(unsigned char* bytes) const noexcept { OPENSSL_free(bytes); }
};

// OpenSSL allocates the UTF-8 buffer and `owned` releases it, even if building the string throws.
// The explicit length keeps embedded zero bytes.
std::optional<std::string> ValueOf(const ASN1_STRING* value) {
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) return std::nullopt;
    const std::unique_ptr<unsigned char, OpensslFree> owned(utf8);
    return std::string(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
}

}  // namespace

std::optional<std::string> CertificateNameText(const X509_NAME& name) {
    const int count = X509_NAME_entry_count(&name);
    std::string text;
    // A relative name's entries share a set number and stand next to each other; the relative
    // names go last to first, the entries of one in their own order.
    int setEnd = count;
    // [setStart, setEnd) is one relative name. For C=US (set 0), O=A and CN=B (both set 1), the
    // first pass covers entries 1 to 2 and the second entry 0, giving "O=A + CN=B, C=US".
    while (setEnd > 0) {
        const int set = X509_NAME_ENTRY_set(X509_NAME_get_entry(&name, setEnd - 1));
        int setStart = setEnd - 1;
        while (setStart > 0 && X509_NAME_ENTRY_set(X509_NAME_get_entry(&name, setStart - 1)) == set)
            --setStart;
        if (!text.empty()) text += ", ";
        for (int index = setStart; index < setEnd; ++index) {
            const X509_NAME_ENTRY* entry = X509_NAME_get_entry(&name, index);
            const std::optional<std::string> key = KeyOf(X509_NAME_ENTRY_get_object(entry));
            const std::optional<std::string> value = ValueOf(X509_NAME_ENTRY_get_data(entry));
            // One unwritable entry voids the whole name, since a text with a part left out could
            // equal a different name.
            if (!key || !value) return std::nullopt;
            if (index != setStart) text += " + ";
            text += *key + "=" + Quoted(*value);
        }
        setEnd = setStart;
    }
    return text;
}

AttributeObject CertificateNameAttribute(std::string_view key) {
    // OBJ_nid2obj returns OpenSSL's built-in object, on which ASN1_OBJECT_free does nothing, so
    // the same owning handle serves here and for the object allocated below.
    for (const AttributeKey& known : kKeys)
        if (key == known.key) return AttributeObject(OBJ_nid2obj(known.nid));
    if (key.substr(0, kOidPrefix.size()) != kOidPrefix) return nullptr;
    const std::string dotted(key.substr(kOidPrefix.size()));
    // Dotted numbers only: a name OpenSSL knows is no key of the platform's.
    return AttributeObject(OBJ_txt2obj(dotted.c_str(), 1));
}

}  // namespace standin::package_file
