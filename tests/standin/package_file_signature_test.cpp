// A package's signature as the platform checks it when the package is opened: the signature
// file, the digests of the signed parts, the signer's chain to the trust list, its usages, and
// its subject against the manifest's Publisher, each refused with the platform's codes and text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "package_file/package_file.h"
#include "package_file/trust_list.h"
#include "runtime/trace.h"
#include "standin/signature_fixture.h"
#include "support/package_builder.h"

namespace standin::package_file {
namespace {

using kelvo::testing::ArchiveEntry;
using kelvo::testing::ManifestXml;
using kelvo::testing::PackageSpec;
using kelvo::testing::ScratchDirectory;
using kelvo::testing::WriteArchive;
using kelvo::testing::WriteFile;
using testing::CertificateSpec;
using testing::kPayload;
using testing::Made;
using testing::MakeCertificate;
using testing::ReadBytes;
using testing::ReplaceStoredEntry;
using testing::SignableEntries;
using testing::SignatureOf;
using testing::SignWithOsslsigncode;
using testing::VerifyWithOsslsigncode;

constexpr char kPublisher[] = "CN=Contoso Software, O=Contoso Ltd., C=US";
const std::vector<std::pair<std::string, std::string>> kPublisherName = {
    {"C", "US"}, {"O", "Contoso Ltd."}, {"CN", "Contoso Software"}};

struct Expected {
    HRESULT errorCode;
    HRESULT extendedErrorCode;
    std::string text;
};

const Expected kUntrustedRoot{static_cast<HRESULT>(0x800B0109u), static_cast<HRESULT>(0x800B0109u),
                              "error 0x800B0109: The root certificate of the signature in the app "
                              "package or bundle must be trusted."};
const Expected kNoChain{kOpenPackageFailed, static_cast<HRESULT>(0x800B010Au),
                        "error 0x800B010A: The root certificate and all immediate certificates of "
                        "the signature in the app package must be trusted."};
const Expected kExpired{kOpenPackageFailed, static_cast<HRESULT>(0x800B0101u),
                        "error 0x800B0101: A required certificate is not within its validity "
                        "period when verifying against the current system clock or the timestamp "
                        "in the signed file."};

Expected WrongUsage(const std::string& why) {
    return {kOpenPackageFailed, static_cast<HRESULT>(0x800B0110u),
            "error 0x800B0110: The certificate is not valid for the requested usage: " + why + "."};
}
Expected Changed(const std::string& part) {
    return {kOpenPackageFailed, static_cast<HRESULT>(0x80096010u),
            "error 0x80096010: The digital signature of the object did not verify: the package's " +
                part + " changed after the package was signed."};
}
Expected Malformed(const std::string& why) {
    return {kOpenPackageFailed, static_cast<HRESULT>(0x800B0100u),
            "error 0x800B0100: The app package's signature AppxSignature.p7x is not valid: " + why +
                "."};
}
Expected OutOfPlace(const std::string& why) {
    return {kOpenPackageFailed, static_cast<HRESULT>(0x8007000Bu),
            "error 0x8007000B: The app package's signature AppxSignature.p7x " + why + "."};
}
Expected PublisherDiffers(const std::string& publisher) {
    return {kOpenPackageFailed, static_cast<HRESULT>(0x8007000Bu),
            "error 0x8007000B: The app manifest publisher name (" + publisher +
                ") must match the subject name of the signing certificate (" + kPublisher + ")."};
}

// The certificates every case picks from, made once: a root and an intermediate authority, and
// leaves for the publisher under them or on their own.
struct Certificates {
    Made root = MakeCertificate({{{"CN", "Kelvo Test Root"}},
                                 nullptr,
                                 -1,
                                 3650,
                                 true,
                                 std::nullopt,
                                 "keyCertSign,cRLSign"});
    Made intermediate = MakeCertificate({{{"CN", "Kelvo Test Intermediate"}},
                                         &root,
                                         -1,
                                         3650,
                                         true,
                                         std::nullopt,
                                         "keyCertSign,cRLSign"});
    Made leaf = MakeCertificate({kPublisherName, &root});
    Made leafOfIntermediate = MakeCertificate({kPublisherName, &intermediate});
    Made selfSigned = MakeCertificate({kPublisherName});
    Made expired = MakeCertificate({kPublisherName, &root, -30, -1});
    Made expiredSelfSigned = MakeCertificate({kPublisherName, nullptr, -30, -1});
    Made notYetValid = MakeCertificate({kPublisherName, &root, 10, 30});
    Made serverOnly = MakeCertificate({kPublisherName, &root, -1, 365, false, "serverAuth"});
    Made encipherOnly =
        MakeCertificate({kPublisherName, &root, -1, 365, false, "codeSigning", "keyEncipherment"});
    Made withoutUsages =
        MakeCertificate({kPublisherName, &root, -1, 365, false, std::nullopt, std::nullopt});
    Made otherSubject = MakeCertificate({{{"C", "US"}, {"CN", "Contoso Software"}}, &root});
};

class PackageSignatureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificates_ = new Certificates(); }
    static void TearDownTestSuite() {
        delete certificates_;
        certificates_ = nullptr;
    }
    void SetUp() override { ::unsetenv(kTrustVariable); }

    static const Certificates& Certs() { return *certificates_; }

    static std::vector<ArchiveEntry> Entries(const std::string& publisher, bool catalog = false) {
        PackageSpec spec;
        spec.name = "Contoso.Notes";
        spec.publisher = publisher;
        spec.architecture = "x64";
        return SignableEntries(ManifestXml(spec), catalog);
    }

    // The package signed by `signer`, its chain carried in the signature; the file's path.
    std::string Signed(const Made& signer, const std::vector<const Made*>& chain = {},
                       const std::vector<ArchiveEntry>& entries = Entries(kPublisher)) {
        const std::string unsigned_ = scratch_.File("unsigned.msix");
        const std::string path = scratch_.File("signed.msix");
        WriteArchive(unsigned_, entries);
        const int code = SignWithOsslsigncode(unsigned_, path, signer, chain, scratch_.path());
        EXPECT_EQ(code, 0) << ReadBytes(scratch_.File("osslsigncode.txt"));
        return path;
    }

    static TrustList Trusting(const std::vector<const Made*>& trusted) {
        std::vector<std::string> der;
        for (const Made* certificate : trusted) der.push_back(certificate->der);
        return LoadTrustList(der);
    }

    static void ExpectRead(const ReadResult& result, const std::optional<Expected>& expected) {
        if (!expected) {
            ASSERT_TRUE(result.ok()) << Utf8(result.error().errorText);
            EXPECT_EQ(Utf8(result.manifest().publisher), kPublisher);
            return;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().errorCode, expected->errorCode);
        EXPECT_EQ(result.error().extendedErrorCode, expected->extendedErrorCode);
        EXPECT_EQ(Utf8(result.error().errorText), expected->text);
    }

    ScratchDirectory scratch_;

private:
    static Certificates* certificates_;
};

Certificates* PackageSignatureTest::certificates_ = nullptr;

TEST_F(PackageSignatureTest, TheSignerIsTrustedWhenItOrAnAuthorityAboveItIsInTheTrustList) {
    const Certificates& c = Certs();
    struct Case {
        const char* what;
        const Made& signer;
        std::vector<const Made*> carried;  // in the signature besides the signer
        std::vector<const Made*> trusted;
        std::optional<Expected> expected;
    };
    const Case cases[] = {
        {"leaf under a trusted root", c.leaf, {}, {&c.root}, std::nullopt},
        {"leaf under a trusted root that the signature carries",
         c.leaf,
         {&c.root},
         {&c.root},
         std::nullopt},
        {"leaf under an intermediate the signature carries",
         c.leafOfIntermediate,
         {&c.intermediate},
         {&c.root},
         std::nullopt},
        {"leaf under a trusted intermediate",
         c.leafOfIntermediate,
         {},
         {&c.intermediate},
         std::nullopt},
        {"self-signed and trusted itself", c.selfSigned, {}, {&c.selfSigned}, std::nullopt},
        {"leaf trusted itself, its issuer unknown",
         c.leafOfIntermediate,
         {},
         {&c.leafOfIntermediate},
         std::nullopt},
        {"no extended or key usage at all", c.withoutUsages, {}, {&c.root}, std::nullopt},
        {"self-signed, nothing trusted", c.selfSigned, {}, {}, kUntrustedRoot},
        {"self-signed, another certificate trusted", c.selfSigned, {}, {&c.root}, kUntrustedRoot},
        {"chain to a root outside the list", c.leaf, {&c.root}, {}, kUntrustedRoot},
        {"chain through an intermediate to a root outside the list",
         c.leafOfIntermediate,
         {&c.intermediate, &c.root},
         {},
         kUntrustedRoot},
        {"issuer neither carried nor trusted", c.leaf, {}, {}, kNoChain},
        {"intermediate missing between the leaf and the trusted root",
         c.leafOfIntermediate,
         {},
         {&c.root},
         kNoChain},
        {"expired leaf under a trusted root", c.expired, {}, {&c.root}, kExpired},
        {"expired leaf trusted itself", c.expiredSelfSigned, {}, {&c.expiredSelfSigned}, kExpired},
        {"leaf not valid yet", c.notYetValid, {}, {&c.root}, kExpired},
        {"leaf for server authentication only",
         c.serverOnly,
         {},
         {&c.root},
         WrongUsage("its extended key usage does not include code signing")},
        {"leaf for key encipherment only",
         c.encipherOnly,
         {},
         {&c.root},
         WrongUsage("its key usage does not include digital signatures")},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const std::string path = Signed(item.signer, item.carried);
        ExpectRead(Read(path, Trusting(item.trusted)), item.expected);
    }
}

TEST_F(PackageSignatureTest, TheManifestPublisherMustBeTheSignersSubjectAsWritten) {
    struct Case {
        const char* publisher;
        std::optional<Expected> expected;
    };
    const Case cases[] = {
        {kPublisher, std::nullopt},
        {"CN=Contoso Software, O=Contoso Ltd.,C=US",
         PublisherDiffers("CN=Contoso Software, O=Contoso Ltd.,C=US")},
        {"CN=contoso software, O=Contoso Ltd., C=US",
         PublisherDiffers("CN=contoso software, O=Contoso Ltd., C=US")},
        {"C=US, O=Contoso Ltd., CN=Contoso Software",
         PublisherDiffers("C=US, O=Contoso Ltd., CN=Contoso Software")},
        {"CN=Contoso Software", PublisherDiffers("CN=Contoso Software")},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.publisher);
        const std::string path = Signed(Certs().leaf, {}, Entries(item.publisher));
        const ReadResult result = Read(path, Trusting({&Certs().root}));
        if (item.expected) {
            ExpectRead(result, item.expected);
        } else {
            ExpectRead(result, std::nullopt);
        }
    }
}

TEST_F(PackageSignatureTest, APublisherMismatchIsToldBeforeTheRestOfTheManifestIsJudged) {
    PackageSpec invalid;
    invalid.name = "Contoso Notes with spaces";  // no valid package name
    invalid.publisher = "CN=Someone Else";
    ExpectRead(Read(Signed(Certs().leaf, {}, SignableEntries(ManifestXml(invalid))),
                    Trusting({&Certs().root})),
               PublisherDiffers("CN=Someone Else"));

    invalid.publisher = kPublisher;
    const ReadResult matching = Read(
        Signed(Certs().leaf, {}, SignableEntries(ManifestXml(invalid))), Trusting({&Certs().root}));
    ASSERT_FALSE(matching.ok());
    EXPECT_EQ(matching.error().errorCode, kInvalidPackage);
}

// Each signed part changed after signing, in the package's bytes as a tool would change them;
// osslsigncode finds the same digest changed.
TEST_F(PackageSignatureTest, APartChangedAfterSigningIsABadDigestNamingThePart) {
    // The entry's bytes with the first `from` made `to`: the footprint still holds.
    const auto replacing = [](const char* name, std::string from, std::string to) {
        return [name, from, to](std::string& bytes, const std::vector<ArchiveEntry>& signed_) {
            for (const ArchiveEntry& entry : signed_)
                if (entry.name == name) {
                    std::string content = entry.bytes;
                    content.replace(content.find(from), from.size(), to);
                    ReplaceStoredEntry(bytes, name, content);
                }
        };
    };
    struct Case {
        const char* what;
        std::function<void(std::string&, const std::vector<ArchiveEntry>&)> change;
        std::optional<Expected> expected;
        bool catalog = false;
        // osslsigncode cannot read an archive with a comment: it fails without naming a digest.
        bool osslsigncodeReads = true;
    };
    const Case cases[] = {
        {"nothing changed", [](std::string&, const auto&) {}, std::nullopt},
        {"nothing changed, with a catalog", [](std::string&, const auto&) {}, std::nullopt, true},
        {"a payload file", replacing("payload.txt", "Notes", "Motes"), Changed("file records")},
        {"the content types", replacing("[Content_Types].xml", "text/plain", "text/plaim"),
         Changed("[Content_Types].xml")},
        {"the block map", replacing("AppxBlockMap.xml", "UTF-8", "utf-8"),
         Changed("AppxBlockMap.xml")},
        {"the code integrity catalog",
         replacing("AppxMetadata/CodeIntegrity.cat", "catalog", "katalog"),
         Changed("AppxMetadata/CodeIntegrity.cat"), true},
        {"a central directory record's attributes",
         [](std::string& bytes, const auto&) {
             const std::size_t record = bytes.find(std::string("PK\x01\x02", 4));
             bytes[record + 38] ^= 0x01;  // external attributes
         },
         Changed("central directory")},
        {"the end record's comment length and comment",
         [](std::string& bytes, const auto&) {
             bytes[bytes.size() - 2] = 1;  // the comment length, then its one byte
             bytes.push_back('x');
         },
         Changed("central directory"), false, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const std::vector<ArchiveEntry> entries = Entries(kPublisher, item.catalog);
        std::string bytes = ReadBytes(Signed(Certs().leaf, {}, entries));
        item.change(bytes, entries);
        const std::string path = scratch_.File("changed.msix");
        WriteFile(path, bytes);
        ExpectRead(Read(path, Trusting({&Certs().root})), item.expected);
        const auto [code, report] = VerifyWithOsslsigncode(path, Certs().root, scratch_.path());
        EXPECT_EQ(code, item.expected ? 1 : 0) << report;
        if (item.osslsigncodeReads) {
            EXPECT_EQ(report.find("MISMATCH") != std::string::npos, item.expected.has_value())
                << report;
        }
    }
}

TEST_F(PackageSignatureTest, TheDigestsAreMadeWithTheBlockMapsHashMethod) {
    using kelvo::testing::HashMethod;
    PackageSpec spec;
    spec.name = "Contoso.Notes";
    spec.publisher = kPublisher;
    for (const HashMethod method :
         {HashMethod::kSha256, HashMethod::kSha384, HashMethod::kSha512}) {
        SCOPED_TRACE(static_cast<int>(method));
        const std::string path =
            Signed(Certs().leaf, {}, SignableEntries(ManifestXml(spec), false, method));
        ExpectRead(Read(path, Trusting({&Certs().root})), std::nullopt);
    }
    // A signature of the package with SHA-256 digests, beside a block map of SHA-384 hashes.
    std::vector<ArchiveEntry> entries =
        SignableEntries(ManifestXml(spec), false, HashMethod::kSha384);
    entries.push_back(
        {"AppxSignature.p7x", SignatureOf(Signed(Certs().leaf), scratch_.path()), false});
    const std::string path = scratch_.File("other-hash.msix");
    WriteArchive(path, entries);
    ExpectRead(Read(path, Trusting({&Certs().root})),
               Expected{kOpenPackageFailed, static_cast<HRESULT>(0x80096010u),
                        "error 0x80096010: The digital signature of the object did not verify: its "
                        "digests are not made with the hash method of the package's block map."});
}

TEST_F(PackageSignatureTest, DigestsAreCheckedBeforeTheSignersTrust) {
    std::string bytes = ReadBytes(Signed(Certs().selfSigned));
    ReplaceStoredEntry(bytes, "payload.txt", std::string(kPayload).replace(0, 1, "X"));
    const std::string path = scratch_.File("changed.msix");
    WriteFile(path, bytes);
    ExpectRead(Read(path, Trusting({})), Changed("file records"));
}

// Signature files that are no signature of this package, or not where it must be.
TEST_F(PackageSignatureTest, ASignatureFileThatIsNotAPackageSignatureIsRefused) {
    const std::string signature = SignatureOf(Signed(Certs().leaf), scratch_.path());
    const std::string der = signature.substr(4);
    const std::string sip("\x4B\xDF\xC5\x0A\x07\xCE\xE2\x4D\xB7\x6E\x23\xC8\x39\xA0\x9F\xD1", 16);

    const auto flipped = [](std::string bytes, std::size_t at) {
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string p7x;
        bool last = true;
        Expected expected;
    };
    const Case cases[] = {
        {"no PKCX prefix", "XKCX" + der, true, Malformed("it does not start with PKCX")},
        {"empty", "", true, Malformed("it does not start with PKCX")},
        {"PKCX and no PKCS #7", "PKCX" + std::string(64, '\x30'), true,
         Malformed("it holds no PKCS #7 signed data")},
        {"another subject interface", flipped(signature, signature.find(sip)), true,
         Malformed("it is not the signature of an app package")},
        {"a signed digest changed",
         flipped(signature, signature.find("APPXAXPC") + 10),
         true,
         {kOpenPackageFailed, static_cast<HRESULT>(0x80096010u),
          "error 0x80096010: The digital signature of the object did not verify: the signer's "
          "signature over the package's digests is not valid."}},
        {"the signer's signature value changed",
         flipped(signature, signature.size() - 1),
         true,
         {kOpenPackageFailed, static_cast<HRESULT>(0x80096010u),
          "error 0x80096010: The digital signature of the object did not verify: the signer's "
          "signature over the package's digests is not valid."}},
        {"not the last file", signature, false, OutOfPlace("is not the last file of the package")},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        std::vector<ArchiveEntry> entries = Entries(kPublisher);
        entries.push_back({"AppxSignature.p7x", item.p7x, false});
        if (!item.last) std::swap(entries[entries.size() - 1], entries[entries.size() - 2]);
        const std::string path = scratch_.File("package.msix");
        WriteArchive(path, entries);
        ExpectRead(Read(path, Trusting({&Certs().root})), item.expected);
    }
}

TEST_F(PackageSignatureTest, AnUnsignedPackageIsReadAsUnsigned) {
    const std::string path = scratch_.File("unsigned.msix");
    WriteArchive(path, Entries(kPublisher));
    ExpectRead(Read(path, Trusting({})), std::nullopt);
}

// The environment's certificate files are trusted besides the list, DER or PEM; a file that
// cannot be read or holds no certificate refuses every signed package, naming the file.
TEST_F(PackageSignatureTest, TheEnvironmentNamesFurtherCertificateFilesToTrust) {
    const std::string der = scratch_.File("root.cer");
    const std::string pem = scratch_.File("root.pem");
    const std::string other = scratch_.File("other.cer");
    const std::string text = scratch_.File("notes.txt");
    WriteFile(der, Certs().root.der);
    WriteFile(pem, Certs().root.pem);
    WriteFile(other, Certs().selfSigned.der);
    WriteFile(text, "not a certificate");
    const std::string missing = scratch_.File("missing.cer");
    const std::string path = Signed(Certs().leaf);
    struct Case {
        std::string variable;
        std::optional<Expected> expected;
    };
    const Case cases[] = {
        {der, std::nullopt},
        {pem, std::nullopt},
        {other + ":" + der, std::nullopt},
        {":" + pem + ":", std::nullopt},
        {other, kNoChain},
        {"", kNoChain},
        {der + ":" + missing,
         Expected{kOpenPackageFailed, static_cast<HRESULT>(0x80070002u),
                  "error 0x80070002: KELVO_STANDIN_TRUST names the certificate file " + missing +
                      ", which cannot be read."}},
        {text + ":" + der,
         Expected{kOpenPackageFailed, static_cast<HRESULT>(0x8007000Du),
                  "error 0x8007000D: KELVO_STANDIN_TRUST names the certificate file " + text +
                      ", which holds no certificate (DER or PEM)."}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.variable);
        ::setenv(kTrustVariable, item.variable.c_str(), 1);
        ExpectRead(Read(path, Trusting({})), item.expected);
    }
    // An unsigned package does not consult the trust at all.
    ::setenv(kTrustVariable, missing.c_str(), 1);
    const std::string unsignedPath = scratch_.File("unsigned.msix");
    WriteArchive(unsignedPath, Entries(kPublisher));
    ExpectRead(Read(unsignedPath, Trusting({})), std::nullopt);
    ::unsetenv(kTrustVariable);
}

}  // namespace
}  // namespace standin::package_file
