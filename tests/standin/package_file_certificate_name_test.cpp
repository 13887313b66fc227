// Certificate names rendered as the platform renders them for a manifest's Publisher.
#include <gtest/gtest.h>

#include <openssl/objects.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "package_file/certificate_name.h"

namespace standin::package_file {
namespace {

// Checks the text that CertificateNameText makes of an X.509 name, and the way back from a key in
// such text to its attribute through CertificateNameAttribute. Rows of field and value are built
// into an OpenSSL name by NameOf, rendered, and compared with the whole expected string. A name
// without entries renders as an empty string, while a name that cannot be rendered gives no value
// at all, so the two outcomes stay apart.
struct NameFree {
    void operator()(X509_NAME* name) const noexcept { X509_NAME_free(name); }
};

struct Entry {
    const char* field;  // OpenSSL's name or dotted id
    std::string value;
    bool sameRelativeName = false;  // with the entry before it
};

// Entries are appended in the order given, which becomes the DER order, so the expected texts list
// them backwards. The function returns a value, which rules out ASSERT macros: a refused entry is
// reported with its field and the loop goes on.
std::unique_ptr<X509_NAME, NameFree> NameOf(const std::vector<Entry>& entries) {
    std::unique_ptr<X509_NAME, NameFree> name(X509_NAME_new());
    for (const Entry& entry : entries) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(entry.value.data());
        // The position -1 appends. The last argument is 0 to open a new relative name and -1 to
        // join the one before, so {"CN", "a"}, {"O", "b", true} makes one relative name of two
        // attributes, rendered "CN=a + O=b".
        EXPECT_EQ(X509_NAME_add_entry_by_txt(name.get(), entry.field, MBSTRING_UTF8, bytes,
                                             static_cast<int>(entry.value.size()), -1,
                                             entry.sameRelativeName ? -1 : 0),
                  1)
            << entry.field;
    }
    return name;
}

struct NameCase {
    const char* what;
    std::vector<Entry> entries;  // in DER order
    std::string text;
};

TEST(PackageFileCertificateName, RendersRelativeNamesInReverseWithThePlatformsKeysAndQuotes) {
    // Field names are OpenSSL's while the texts use the platform's keys, and the two can clash:
    // "GN" comes out as G, "title" as T and "emailAddress" as E.
    const NameCase cases[] = {
        {"the usual publisher",
         {{"C", "US"}, {"O", "Contoso Ltd."}, {"CN", "Contoso Software"}},
         "CN=Contoso Software, O=Contoso Ltd., C=US"},
        {"every key of the platform's",
         {{"C", "US"},
          {"ST", "Washington"},
          {"L", "Redmond"},
          {"street", "1 Main St"},
          {"O", "Contoso"},
          {"OU", "Tools"},
          {"title", "Signer"},
          {"GN", "Dave"},
          {"SN", "Jones"},
          {"initials", "DJ"},
          {"DC", "contoso"},
          {"serialNumber", "42"},
          {"postalCode", "98052"},
          {"description", "Test"},
          {"CN", "Dave"},
          {"emailAddress", "dave@contoso.example"}},
         "E=dave@contoso.example, CN=Dave, Description=Test, PostalCode=98052, SERIALNUMBER=42, "
         "DC=contoso, I=DJ, SN=Jones, G=Dave, T=Signer, OU=Tools, O=Contoso, STREET=1 Main St, "
         "L=Redmond, S=Washington, C=US"},
        {"an attribute without a key, by its object id",
         {{"CN", "AppModelSamples"}, {"2.25.311729368913984317654407730594956997722", "1"}},
         "OID.2.25.311729368913984317654407730594956997722=1, CN=AppModelSamples"},
        {"a known attribute without a key of the platform's",
         {{"pseudonym", "D"}},
         "OID.2.5.4.65=D"},
        {"a multi-valued relative name keeps its own order",
         {{"C", "US"}, {"CN", "a"}, {"O", "b", true}},
         "CN=a + O=b, C=US"},
        {"values with a character that ends a value are quoted",
         {{"CN", "a,b"},
          {"CN", "a+b"},
          {"CN", "a=b"},
          {"CN", "a<b"},
          {"CN", "a>b"},
          {"CN", "#a"},
          {"CN", "a;b"},
          {"CN", "a\nb"}},
         "CN=\"a\nb\", CN=\"a;b\", CN=\"#a\", CN=\"a>b\", CN=\"a<b\", CN=\"a=b\", CN=\"a+b\", "
         "CN=\"a,b\""},
        {"quotes inside are doubled", {{"O", "Say \"hi\""}}, "O=\"Say \"\"hi\"\"\""},
        {"spaces at the ends are kept in quotes, inside they need none",
         {{"CN", " lead"}, {"CN", "trail "}, {"CN", "in side"}},
         "CN=in side, CN=\"trail \", CN=\" lead\""},
        {"UTF-8", {{"CN", "Ünïcødé 名前"}}, "CN=Ünïcødé 名前"},
        {"no relative name", {}, ""},
    };
    for (const NameCase& example : cases) {
        const auto name = NameOf(example.entries);
        EXPECT_EQ(CertificateNameText(*name), std::optional<std::string>(example.text))
            << example.what;
    }
}

TEST(PackageFileCertificateName, AValueThatIsNoTextHasNoRendering) {
    std::unique_ptr<X509_NAME, NameFree> name(X509_NAME_new());
    // With a plain ASN.1 type instead of an MBSTRING flag, OpenSSL stores the byte under that type
    // without converting it to text.
    const unsigned char bits[] = {0x80};
    // A BIT STRING where a string belongs.
    ASSERT_EQ(
        X509_NAME_add_entry_by_NID(name.get(), NID_commonName, V_ASN1_BIT_STRING, bits, 1, -1, 0),
        1);
    EXPECT_EQ(CertificateNameText(*name), std::nullopt);
}

TEST(PackageFileCertificateName, KeysNameTheirAttributes) {
    const struct {
        const char* key;
        int nid;  // NID_undef: no attribute
    } cases[] = {
        {"CN", NID_commonName},
        {"S", NID_stateOrProvinceName},
        {"E", NID_pkcs9_emailAddress},
        {"OID.2.5.4.3", NID_commonName},
        {"ST", NID_undef},  // OpenSSL's key, not the platform's
        {"cn", NID_undef},
        {"OID.commonName", NID_undef},
        {"OID.", NID_undef},
        {"", NID_undef},
    };
    for (const auto& example : cases) {
        const AttributeObject object = CertificateNameAttribute(example.key);
        // NID_undef in the table stands for a null result. An object id that OpenSSL has no number
        // for would also map to NID_undef, so that case is checked after the loop.
        if (example.nid == NID_undef) {
            EXPECT_EQ(object, nullptr) << example.key;
        } else {
            ASSERT_NE(object, nullptr) << example.key;
            EXPECT_EQ(OBJ_obj2nid(object.get()), example.nid) << example.key;
        }
    }
    const AttributeObject unknown =
        CertificateNameAttribute("OID.2.25.311729368913984317654407730594956997722");
    ASSERT_NE(unknown, nullptr);
    char dotted[80];
    // The final 1 asks for dotted digits even if OpenSSL knows a name. The id has 44 characters,
    // so it fits the buffer with its terminator.
    OBJ_obj2txt(dotted, sizeof dotted, unknown.get(), 1);
    EXPECT_STREQ(dotted, "2.25.311729368913984317654407730594956997722");
}

}  // namespace
}  // namespace standin::package_file
