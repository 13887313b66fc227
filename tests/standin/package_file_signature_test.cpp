// A package's signature as the platform checks it when the package is opened, on both hosts:
// the signature file, the digests of the signed parts, the signer's chain to the trust list, its
// usages and validity (now, or at the time its timestamp vouches for), and its subject against
// the manifest's Publisher, each refused with the platform's codes and text. The packages are
// signed by the test support's signer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "package_file/bundle_file.h"
#include "package_file/package_file.h"
#include "package_file/trust_list.h"
#include "runtime/trace.h"
#include "support/bundle_builder.h"
#include "support/package_builder.h"
#include "support/package_signer.h"
#include "support/test_certificates.h"

namespace standin::package_file {
namespace {

using kelvo::testing::ArchiveEntry;
using kelvo::testing::HashMethod;
using kelvo::testing::MakeSigningCertificate;
using kelvo::testing::ManifestXml;
using kelvo::testing::PackageLayout;
using kelvo::testing::PackageSpec;
using kelvo::testing::ScratchDirectory;
using kelvo::testing::SignerKind;
using kelvo::testing::SigningCertificate;
using kelvo::testing::SigningOptions;
using kelvo::testing::SignPackage;
using kelvo::testing::TimestamperKind;
using kelvo::testing::TimestampForm;
using kelvo::testing::TimestampSpec;
using kelvo::testing::WriteFile;

// Serves as both the manifest's publisher and the signer's subject, so a test that changes neither
// gets a match. The comparison covers the text as written, so a change of spacing or case here
// changes what both sides must carry.
constexpr char kPublisher[] = "CN=Contoso Software, O=Contoso Ltd., C=US";
// Must keep the word "Notes" once, because a later test swaps it for "Motes", which has the same
// length, to change the payload in place.
constexpr char kPayload[] = "Contoso Notes, the payload.";
constexpr char kCatalog[] = "a code integrity catalog";
#ifdef _WIN32
// A colon cannot separate paths on Windows, where it already follows the drive letter.
constexpr char kListSeparator[] = ";";
#else
constexpr char kListSeparator[] = ":";
#endif

// The trust variable of this process; none removes it.
void SetTrustVariable(const std::optional<std::string>& value) {
#ifdef _WIN32
    _putenv_s(kTrustVariable, value ? value->c_str() : "");
#else
    // The last argument 1 overwrites a value already set, so a loop can set the variable again for
    // each case.
    if (value)
        ::setenv(kTrustVariable, value->c_str(), 1);
    else
        ::unsetenv(kTrustVariable);
#endif
}

// What a refused read must report. ExpectRead compares all three members, and tests wrap it in an
// optional whose empty state means that the package must be read.
struct Expected {
    // The outer code: kOpenPackageFailed for whatever Open builds, while kUntrustedRoot repeats
    // its specific code here.
    HRESULT errorCode;
    // The specific cause. Several refusals share one value, such as 0x80096010 for a changed part
    // and for a wrong signer's signature, so the text is needed to tell them apart.
    HRESULT extendedErrorCode;
    std::string text;
};

// Builds a refusal of the common form: the code goes into extendedErrorCode and, as eight
// upper-case hex digits, into the text. Open(0x8007000B, "x") gives the text "error 0x8007000B:
// x".
Expected Open(std::uint32_t code, const std::string& what) {
    // Room for "0x", eight digits and the terminating null, 11 bytes in all.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return {kOpenPackageFailed, static_cast<HRESULT>(code),
            std::string("error ") + hex + ": " + what};
}
// Written out rather than made by Open, because the outer code here is 0x800B0109 too and not
// kOpenPackageFailed. It is expected where the chain can be followed up to a root, or to a
// self-signed signer, that the trust list does not hold.
const Expected kUntrustedRoot{static_cast<HRESULT>(0x800B0109u), static_cast<HRESULT>(0x800B0109u),
                              "error 0x800B0109: The root certificate of the signature in the app "
                              "package or bundle must be trusted."};
// Expected where the chain breaks off: an issuer is neither carried by the signature nor in the
// trust list, so no root is reached that could be called untrusted.
const Expected kNoChain = Open(0x800B010A,
                               "The root certificate and all immediate certificates of the "
                               "signature in the app package must be trusted.");
// Covers both ends of the validity period. A signer judged at a time before its certificate began
// gets this refusal as well as one judged after it ended.
const Expected kExpired = Open(0x800B0101,
                               "A required certificate is not within its validity period when "
                               "verifying against the current system clock or the timestamp in the "
                               "signed file.");
// Shares its code with Changed. This one means that the signed digests themselves no longer fit
// the signer's signature, whereas Changed means that the digests hold and a part of the package
// differs from them.
const Expected kSignerSignatureWrong = Open(0x80096010,
                                            "The digital signature of the object did not verify: "
                                            "the signer's signature over the package's digests "
                                            "is not valid.");
// The reason is a clause without a full stop, which is added here. WrongUsage and Malformed take
// theirs in the same way.
Expected TimestampRefused(const std::string& why) {
    return Open(0x80096005,
                "The timestamp signature and/or certificate could not be verified or is "
                "malformed: " +
                    why + ".");
}
Expected WrongUsage(const std::string& why) {
    return Open(0x800B0110, "The certificate is not valid for the requested usage: " + why + ".");
}
// The part is put after "the package's", so it is either a file name such as AppxBlockMap.xml or a
// plain phrase such as "file records".
Expected Changed(const std::string& part) {
    return Open(0x80096010, "The digital signature of the object did not verify: the package's " +
                                part + " changed after the package was signed.");
}
Expected Malformed(const std::string& why) {
    return Open(0x800B0100,
                "The app package's signature AppxSignature.p7x is not valid: " + why + ".");
}
// Names kPublisher as the certificate's subject, so it fits only signers made with that subject.
// The argument is the manifest's publisher exactly as the manifest writes it.
Expected PublisherDiffers(const std::string& publisher) {
    return Open(0x8007000B, "The app manifest publisher name (" + publisher +
                                ") must match the subject name of the signing certificate (" +
                                kPublisher + ").");
}

// The certificate is dereferenced, so it must not be null. The result is binary data held in a
// string, in the form Trusting and the certificate files take.
std::string Der(const kelvo::testing::Certificate& certificate) {
    return kelvo::testing::CertificateDer(*certificate);
}

// Each test goes the same way: Layout describes a package, Signed writes and signs it, the test
// may then change the file, and ExpectRead compares what Read returns for a given trust list with
// the expected outcome.
class PackageFileSignatureTest : public ::testing::Test {
protected:
    // A value inherited from the shell that runs the tests could add trusted certificates or make
    // signed packages fail, so each test starts without one.
    void SetUp() override { SetTrustVariable(std::nullopt); }
    // The variable belongs to the whole process and would otherwise reach the tests that run
    // afterwards.
    void TearDown() override { SetTrustVariable(std::nullopt); }

    // A package ready for signing, every entry stored, so that a test can change one in place.
    static PackageLayout Layout(const std::string& manifestXml, bool catalog = false,
                                HashMethod method = HashMethod::kSha256) {
        // Only the catalog, the hash method and the manifest vary between callers. A catalog goes
        // in as an ordinary payload entry under its AppxMetadata path, yet a change to it is
        // reported under its own name and not as a change of the file records.
        PackageLayout layout;
        layout.manifestXml = manifestXml;
        layout.manifestCompressed = false;
        layout.payload.push_back({"payload.txt", kPayload, false});
        if (catalog) layout.payload.push_back({"AppxMetadata/CodeIntegrity.cat", kCatalog, false});
        layout.hashMethod = method;
        // Needed for SignPackage to follow. Tests of unsigned packages set it back to false and
        // write the layout themselves.
        layout.forSigning = true;
        // Reaches the whole list of entries, including those the layout offers no setting for
        // here, such as the block map and the content types, which tests change through
        // ChangeStoredEntry.
        layout.editEntries = [](std::vector<ArchiveEntry>& entries) {
            for (ArchiveEntry& entry : entries) entry.compressed = false;
        };
        return layout;
    }
    static std::string Manifest(const std::string& publisher = kPublisher) {
        PackageSpec description;
        description.name = "Contoso.Notes";
        description.publisher = publisher;
        description.architecture = "x64";
        return ManifestXml(description);
    }

    // Writes the package first and then signs that same file. The file name is fixed, so a second
    // call in one test replaces the first package, and a path from an earlier call then leads to
    // the new one. Loops rely on this to start each case from an unchanged package.
    std::string Signed(const SigningCertificate& signer, const PackageLayout& layout,
                       const SigningOptions& options = {}) {
        const std::string path = scratch_.File("signed.msix");
        kelvo::testing::WritePackageLayout(path, layout);
        SignPackage(path, signer, options);
        return path;
    }
    std::string Signed(const SigningCertificate& signer) {
        return Signed(signer, Layout(Manifest()));
    }

    // Takes certificates as DER bytes. An empty list means that the test itself trusts nothing,
    // which leaves the environment variable as the other source of trust.
    static TrustList Trusting(const std::vector<std::string>& der) { return LoadTrustList(der); }

    // An empty expected value demands a successful read. On an unwanted failure the error's text
    // is printed, since it names the cause.
    static void ExpectRead(const ReadResult& result, const std::optional<Expected>& expected) {
        if (!expected) {
            ASSERT_TRUE(result.ok()) << Utf8(result.error().errorText);
            return;
        }
        // Stops before error() is asked of a successful result. ASSERT returns only from this
        // function, so a loop in the calling test goes on with its next case.
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().errorCode, expected->errorCode);
        EXPECT_EQ(result.error().extendedErrorCode, expected->extendedErrorCode);
        EXPECT_EQ(Utf8(result.error().errorText), expected->text);
    }

    // GoogleTest makes a new fixture object for each test, so files are shared between the cases
    // of one test but not between tests.
    ScratchDirectory scratch_;
};

// Each case sets what the signature carries against what the list trusts. Trust may sit at the
// leaf, at an intermediate or at the root, and nothing above the trusted certificate has to be
// present.
TEST_F(PackageFileSignatureTest, TheSignerIsTrustedWhenItOrAnAuthorityAboveItIsInTheTrustList) {
    const std::string root = Der(kelvo::testing::TestRootCertificate());
    const SigningCertificate byRoot = MakeSigningCertificate(kPublisher);
    const SigningCertificate byIntermediate =
        MakeSigningCertificate(kPublisher, SignerKind::IssuedByIntermediate);
    // The intermediate is the first certificate of the chain this signer carries. It is taken from
    // there so that it can be trusted directly in one case and carried along in another.
    const std::string intermediate = Der(byIntermediate.chain.at(0));
    const SigningCertificate selfSigned =
        MakeSigningCertificate(kPublisher, SignerKind::SelfSigned);
    // Takes the signer by value and replaces only its carried chain. The certificate and its key
    // stay the same, so cases can differ in nothing but which issuers the signature brings.
    const auto carrying = [](SigningCertificate signer,
                             std::vector<kelvo::testing::Certificate> chain) {
        signer.chain = std::move(chain);
        return signer;
    };
    struct Case {
        const char* what;
        SigningCertificate signer;
        std::vector<std::string> trusted;
        std::optional<Expected> expected;
    };
    // With nothing trusted, byRoot shows how the two refusals differ: carrying the root gives
    // kUntrustedRoot, because the chain is complete but ends outside the list, and carrying
    // nothing gives kNoChain. The last three signers have a trusted root, so their refusals come
    // from the leaf's validity or usage alone.
    const Case cases[] = {
        {"leaf under a trusted root", byRoot, {root}, std::nullopt},
        {"leaf under an intermediate the signature carries", byIntermediate, {root}, std::nullopt},
        {"leaf under a trusted intermediate", byIntermediate, {intermediate}, std::nullopt},
        {"self-signed and trusted itself", selfSigned, {Der(selfSigned.certificate)}, std::nullopt},
        {"leaf trusted itself, its issuer neither carried nor trusted",
         carrying(byIntermediate, {}),
         {Der(byIntermediate.certificate)},
         std::nullopt},
        {"self-signed, nothing trusted", selfSigned, {}, kUntrustedRoot},
        {"self-signed, another certificate trusted", selfSigned, {root}, kUntrustedRoot},
        {"chain carried to a root outside the list",
         carrying(byRoot, {kelvo::testing::TestRootCertificate()}),
         {},
         kUntrustedRoot},
        {"chain through an intermediate to a root outside the list",
         carrying(byIntermediate,
                  {byIntermediate.chain.at(0), kelvo::testing::TestRootCertificate()}),
         {},
         kUntrustedRoot},
        {"issuer neither carried nor trusted", byRoot, {}, kNoChain},
        {"intermediate missing between the leaf and the trusted root",
         carrying(byIntermediate, {}),
         {root},
         kNoChain},
        {"expired leaf under a trusted root",
         MakeSigningCertificate(kPublisher, SignerKind::Expired),
         {root},
         kExpired},
        {"leaf for server authentication only",
         MakeSigningCertificate(kPublisher, SignerKind::WithoutCodeSigning),
         {root},
         WrongUsage("its extended key usage does not include code signing")},
        {"leaf for key encipherment only",
         MakeSigningCertificate(kPublisher, SignerKind::WithoutDigitalSignature),
         {root},
         WrongUsage("its key usage does not include digital signatures")},
    };
    // Each pass signs a new package with the default manifest, so the publisher matches and cannot
    // be the cause of a refusal.
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        ExpectRead(Read(Signed(item.signer), Trusting(item.trusted)), item.expected);
    }
}

constexpr std::time_t kDay = 24 * 60 * 60;
// Leap days are left out. The times built from it lie months away from the limits of the expired
// signer's year, so a day's difference does not change a result.
constexpr std::time_t kYear = 365 * kDay;

// For a test that needs the authority's certificate itself, for instance to put that same
// certificate in the trust list. With overOtherBytes the timestamp is made over something other
// than this package's signature.
SigningOptions Timestamped(TimestampForm form, std::time_t time,
                           const SigningCertificate& authority, bool overOtherBytes = false) {
    SigningOptions options;
    options.timestamp = TimestampSpec{form, authority, time, overOtherBytes};
    return options;
}
// For tests that need only a kind of authority. The type of the third argument selects between the
// two overloads.
SigningOptions Timestamped(TimestampForm form, std::time_t time,
                           TimestamperKind authority = TimestamperKind::IssuedByRoot,
                           bool overOtherBytes = false) {
    return Timestamped(form, time, kelvo::testing::MakeTimestampingCertificate(authority),
                       overOtherBytes);
}

// A timestamp moves the time the signer's certificates are judged at from now to the time it
// vouches for, in both of its forms; one that does not hold refuses the signature whatever the
// signer's validity now. The expired signer was valid from two years ago until a year ago.
TEST_F(PackageFileSignatureTest, ATimestampedSignerIsJudgedAtTheTimestampsTime) {
    // Read once, so that all cases count from the same moment.
    const std::time_t now = std::time(nullptr);
    const SigningCertificate expired = MakeSigningCertificate(kPublisher, SignerKind::Expired);
    const SigningCertificate valid = MakeSigningCertificate(kPublisher);
    const std::string root = Der(kelvo::testing::TestRootCertificate());
    const SigningCertificate selfSignedAuthority =
        kelvo::testing::MakeTimestampingCertificate(TimestamperKind::SelfSigned);
    // The signer is held by reference, so the certificates declared above must outlive the table.
    // The trusted list comes last and has a default, so most rows can leave it out.
    struct Case {
        const char* what;
        const SigningCertificate& signer;
        SigningOptions options;
        std::optional<Expected> expected;
        // Because an empty list is replaced by the test root in the loop, a row here cannot ask
        // for a read with nothing trusted.
        std::vector<std::string> trusted = {};  // none: the test root
    };
    // 3 * kYear / 2 is a year and a half ago, in the middle of the expired signer's lifetime, so
    // the signer is accepted. Three years ago is before that lifetime and half a year ago is after
    // it, and both give kExpired. The rows with a signer that is valid now show that a bad
    // timestamp is not just ignored: it refuses a package that would be read without one. An
    // authority issued last month cannot vouch for a time a year and a half back.
    const Case cases[] = {
        {"expired, no timestamp", expired, {}, kExpired},
        {"expired, a token from its lifetime", expired,
         Timestamped(TimestampForm::Rfc3161Token, now - 3 * kYear / 2), std::nullopt},
        {"expired, a countersignature from its lifetime", expired,
         Timestamped(TimestampForm::Countersignature, now - 3 * kYear / 2), std::nullopt},
        {"valid, a token from an hour ago", valid,
         Timestamped(TimestampForm::Rfc3161Token, now - 3600), std::nullopt},
        {"valid, a countersignature from an hour ago", valid,
         Timestamped(TimestampForm::Countersignature, now - 3600), std::nullopt},
        {"expired, a token from before its lifetime", expired,
         Timestamped(TimestampForm::Rfc3161Token, now - 3 * kYear), kExpired},
        {"expired, a countersignature from after its lifetime", expired,
         Timestamped(TimestampForm::Countersignature, now - kYear / 2), kExpired},
        {"valid now, a token from before its lifetime", valid,
         Timestamped(TimestampForm::Rfc3161Token, now - kYear), kExpired},
        {"a token over other bytes", expired,
         Timestamped(TimestampForm::Rfc3161Token, now - 3 * kYear / 2,
                     TimestamperKind::IssuedByRoot, true),
         TimestampRefused("its token is not over this signature")},
        {"valid now, a token over other bytes", valid,
         Timestamped(TimestampForm::Rfc3161Token, now - 3600, TimestamperKind::IssuedByRoot, true),
         TimestampRefused("its token is not over this signature")},
        {"a countersignature over other bytes", expired,
         Timestamped(TimestampForm::Countersignature, now - 3 * kYear / 2,
                     TimestamperKind::IssuedByRoot, true),
         TimestampRefused("its countersignature does not verify")},
        {"an authority that is not trusted", expired,
         Timestamped(TimestampForm::Rfc3161Token, now - 3 * kYear / 2, TimestamperKind::SelfSigned),
         TimestampRefused("its authority's certificate is not trusted")},
        {"a countersigner that is not trusted", valid,
         Timestamped(TimestampForm::Countersignature, now - 3600, TimestamperKind::SelfSigned),
         TimestampRefused("its authority's certificate is not trusted")},
        {"an authority trusted itself",
         expired,
         Timestamped(TimestampForm::Rfc3161Token, now - 3 * kYear / 2, selfSignedAuthority),
         std::nullopt,
         {root, Der(selfSignedAuthority.certificate)}},
        {"an authority not for timestamping", expired,
         Timestamped(TimestampForm::Rfc3161Token, now - 3 * kYear / 2,
                     TimestamperKind::WithoutTimestamping),
         TimestampRefused("its authority's certificate is not for timestamping")},
        {"an authority issued after the time it vouches for", expired,
         Timestamped(TimestampForm::Countersignature, now - 3 * kYear / 2,
                     TimestamperKind::IssuedLastMonth),
         TimestampRefused("its authority's certificate is not valid at the time it vouches for")},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // A row that names its own list replaces the root and does not add to it, which is why the
        // row with the self-signed authority lists the root as well: the signer still needs it.
        const std::vector<std::string> trusted =
            item.trusted.empty() ? std::vector<std::string>{root} : item.trusted;
        ExpectRead(Read(Signed(item.signer, Layout(Manifest()), item.options), Trusting(trusted)),
                   item.expected);
    }
}

// A timestamp changed after signing: its authority's signature, or the time it vouches for.
TEST_F(PackageFileSignatureTest, ATimestampChangedAfterSigningIsRefused) {
    // Inside the expired signer's lifetime, so the package can be read only as long as its
    // timestamp holds.
    const std::time_t time = std::time(nullptr) - 3 * kYear / 2;
    const SigningCertificate expired = MakeSigningCertificate(kPublisher, SignerKind::Expired);
    const TrustList trust = Trusting({Der(kelvo::testing::TestRootCertificate())});
    // The time as the token (GeneralizedTime) and the countersignature (UTCTime) write it.
    char generalized[32];
    // Gives fourteen digits and a Z, such as 20240131120000Z. It must be in UTC and to the second,
    // because the tests search the signature's bytes for this exact text.
    std::strftime(generalized, sizeof generalized, "%Y%m%d%H%M%SZ", std::gmtime(&time));
    // UTCTime has a two-digit year, so the century is skipped: 20240131120000Z becomes
    // 240131120000Z.
    const std::string utc = generalized + 2;
    // The timestamp stands at the end of the signature file, and the last byte belongs to the
    // authority's signature value.
    const auto flippingLastByte = [](std::string bytes) {
        bytes.back() ^= 0x01;
        return bytes;
    };
    // Returns a change that finds the written time and moves it by one second. The text is
    // captured by value because the change runs later, from the table.
    const auto changingTime = [](const std::string& written) {
        return [written](std::string bytes) {
            const std::size_t at = bytes.find(written);
            EXPECT_NE(at, std::string::npos) << written;
            // Two from the end is the last digit of the seconds, just before the Z. Flipping the
            // lowest bit turns an even digit into the next odd one or back, 8 into 9 for instance,
            // so the result is still a well-formed time and only the signature over it can reveal
            // the change.
            if (at != std::string::npos) bytes[at + written.size() - 2] ^= 0x01;  // a second
            return bytes;
        };
    };
    struct Case {
        const char* what;
        TimestampForm form;
        std::function<std::string(std::string)> change;
        Expected expected;
    };
    // The two forms are told apart by the text: a token's faults are laid to its authority's
    // signature, a countersignature's to the countersignature as a whole.
    const Case cases[] = {
        {"the token's signature", TimestampForm::Rfc3161Token, flippingLastByte,
         TimestampRefused("its authority's signature does not verify")},
        {"the token's time", TimestampForm::Rfc3161Token, changingTime(generalized),
         TimestampRefused("its authority's signature does not verify")},
        {"the countersignature's signature", TimestampForm::Countersignature, flippingLastByte,
         TimestampRefused("its countersignature does not verify")},
        {"the countersignature's time", TimestampForm::Countersignature, changingTime(utc),
         TimestampRefused("its countersignature does not verify")},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const std::string path = Signed(expired, Layout(Manifest()), Timestamped(item.form, time));
        // Reading the package before the change shows that the timestamp was accepted, so the
        // refusal after it comes from the change alone.
        ExpectRead(Read(path, trust), std::nullopt);
        kelvo::testing::ChangeStoredEntry(path, "AppxSignature.p7x", item.change);
        ExpectRead(Read(path, trust), item.expected);
    }
}

// The publisher is compared as text and not as a parsed name. A missing space after a comma,
// another letter case, another order of the components or a shortened name is refused, though some
// of these could denote the same subject.
TEST_F(PackageFileSignatureTest, TheManifestPublisherMustBeTheSignersSubjectAsWritten) {
    const SigningCertificate signer = MakeSigningCertificate(kPublisher);
    const std::vector<std::string> trusted{Der(kelvo::testing::TestRootCertificate())};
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
        const ReadResult result =
            Read(Signed(signer, Layout(Manifest(item.publisher))), Trusting(trusted));
        ExpectRead(result, item.expected);
        // The manifest can be asked for only after a successful read.
        if (result.ok()) {
            EXPECT_EQ(Utf8(result.manifest().publisher), kPublisher);
        }
    }
}

// The manifest has two faults at first, a foreign publisher and an invalid name, and the publisher
// must be the one reported. Once the publisher matches, the same invalid name comes to light.
TEST_F(PackageFileSignatureTest, APublisherMismatchIsToldBeforeTheRestOfTheManifestIsJudged) {
    const SigningCertificate signer = MakeSigningCertificate(kPublisher);
    const TrustList trust = Trusting({Der(kelvo::testing::TestRootCertificate())});
    PackageSpec invalid;
    invalid.name = "Contoso Notes with spaces";  // no valid package name
    invalid.publisher = "CN=Someone Else";
    ExpectRead(Read(Signed(signer, Layout(ManifestXml(invalid))), trust),
               PublisherDiffers("CN=Someone Else"));

    invalid.publisher = kPublisher;
    // Only the publisher differs from the package before, so kInvalidPackage here shows that the
    // name was wrong there too and merely came second.
    const ReadResult matching = Read(Signed(signer, Layout(ManifestXml(invalid))), trust);
    ASSERT_FALSE(matching.ok());
    EXPECT_EQ(matching.error().errorCode, kInvalidPackage);
}

// Each signed part changed after signing, as someone editing a signed package would change it:
// in place, its CRC following, the footprint still valid.
TEST_F(PackageFileSignatureTest, APartChangedAfterSigningIsABadDigestNamingThePart) {
    const SigningCertificate signer = MakeSigningCertificate(kPublisher);
    const TrustList trust = Trusting({Der(kelvo::testing::TestRootCertificate())});
    // Returns a change that swaps one text for another in a stored entry. Both texts should have
    // the same length so that the entry keeps its size. If the text is not found, replace throws
    // out_of_range, so a row cannot pass by changing nothing.
    const auto replacing = [](const char* name, std::string from, std::string to) {
        return [name, from, to](const std::string& path) {
            kelvo::testing::ChangeStoredEntry(path, name, [&](std::string bytes) {
                return bytes.replace(bytes.find(from), from.size(), to);
            });
        };
    };
    struct Case {
        const char* what;
        std::function<void(const std::string&)> change;
        std::optional<Expected> expected;
        // True for rows that need the catalog in the package before it is signed.
        bool catalog = false;
    };
    // The payload and the manifest are both reported as file records, while the content types, the
    // block map and the catalog are named themselves. The replacements keep the files readable,
    // UTF-8 to utf-8 for example, so the digest is what refuses them. The two unchanged rows show
    // that the packages are accepted with and without a catalog.
    const Case cases[] = {
        {"nothing changed", [](const std::string&) {}, std::nullopt},
        {"nothing changed, with a catalog", [](const std::string&) {}, std::nullopt, true},
        {"a payload file", replacing("payload.txt", "Notes", "Motes"), Changed("file records")},
        {"the manifest", replacing("AppxManifest.xml", "en-us", "en-US"), Changed("file records")},
        {"the content types", replacing("[Content_Types].xml", "text/plain", "text/plaim"),
         Changed("[Content_Types].xml")},
        {"the block map", replacing("AppxBlockMap.xml", "UTF-8", "utf-8"),
         Changed("AppxBlockMap.xml")},
        {"the code integrity catalog",
         replacing("AppxMetadata/CodeIntegrity.cat", "catalog", "katalog"),
         Changed("AppxMetadata/CodeIntegrity.cat"), true},
        {"a central directory record's attributes",
         [](const std::string& path) {
             kelvo::testing::ChangeDirectoryRecord(path, "payload.txt");
         },
         Changed("central directory")},
        {"the end record's comment",
         [](const std::string& path) {
             std::ifstream file(path, std::ios::binary);
             std::string bytes(std::istreambuf_iterator<char>(file), {});
             file.close();
             // An end record without a comment closes with a two-byte little-endian length of 0.
             // Setting its low byte to 1 and appending one byte keeps the archive well formed, so
             // the refusal comes from the digest.
             bytes[bytes.size() - 2] = 1;  // the comment length, then its one byte
             WriteFile(path, bytes + "x");
         },
         Changed("central directory")},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const std::string path = Signed(signer, Layout(Manifest(), item.catalog));
        item.change(path);
        ExpectRead(Read(path, trust), item.expected);
    }
}

// The package is wrong in two ways: its signer is self-signed and not trusted, which alone would
// give kUntrustedRoot, and its payload was changed. The changed part must be the one reported.
TEST_F(PackageFileSignatureTest, DigestsAreCheckedBeforeTheSignersTrust) {
    const std::string path = Signed(MakeSigningCertificate(kPublisher, SignerKind::SelfSigned));
    kelvo::testing::ChangeStoredEntry(path, "payload.txt",
                                      [](std::string bytes) { return bytes.replace(0, 1, "X"); });
    ExpectRead(Read(path, Trusting({})), Changed("file records"));
}

// In the loop the signer is given no algorithm and its digests follow the layout's hash method.
// The last read forces SHA-512 on a package whose block map uses SHA-256, and it is refused for
// the method although nothing was changed.
TEST_F(PackageFileSignatureTest, TheDigestsAreMadeWithTheBlockMapsHashMethod) {
    using Digest = kelvo::testing::DigestAlgorithm;
    const SigningCertificate signer = MakeSigningCertificate(kPublisher);
    const TrustList trust = Trusting({Der(kelvo::testing::TestRootCertificate())});
    for (const HashMethod method :
         {HashMethod::kSha256, HashMethod::kSha384, HashMethod::kSha512}) {
        SCOPED_TRACE(static_cast<int>(method));
        ExpectRead(Read(Signed(signer, Layout(Manifest(), false, method)), trust), std::nullopt);
    }
    SigningOptions otherHash;
    otherHash.digestAlgorithm = Digest::Sha512;
    ExpectRead(Read(Signed(signer, Layout(Manifest()), otherHash), trust),
               Open(0x80096010,
                    "The digital signature of the object did not verify: its digests are not made "
                    "with the hash method of the package's block map."));
}

// Signature files that are no signature of this package, or not where it must be.
TEST_F(PackageFileSignatureTest, ASignatureFileThatIsNotAPackageSignatureIsRefused) {
    const SigningCertificate signer = MakeSigningCertificate(kPublisher);
    const TrustList trust = Trusting({Der(kelvo::testing::TestRootCertificate())});
    // The bytes one row below looks for in the stored signature, in order to flip a bit of the
    // first of them.
    const std::string sip("\x4B\xDF\xC5\x0A\x07\xCE\xE2\x4D\xB7\x6E\x23\xC8\x39\xA0\x9F\xD1", 16);
    // Changes of the stored signature's bytes.
    const auto flipping = [](std::function<std::size_t(const std::string&)> at) {
        // The position is worked out from the bytes when the change runs, since the signature
        // exists only after the package is signed. It must lie inside them.
        return [at](std::string bytes) {
            bytes[at(bytes)] ^= 0x01;
            return bytes;
        };
    };
    SigningOptions otherPrefix;
    otherPrefix.prefix = "XKCX";
    SigningOptions notLast;
    notLast.notLastEntry = true;
    // A row spoils the signature either through the signing options or through a change of the
    // finished file. A null change means that the options alone do it.
    struct Case {
        const char* what;
        SigningOptions options;
        std::function<std::string(std::string)> change;
        Expected expected;
    };
    // The row without PKCS #7 keeps the prefix and the size, 4 bytes plus the remaining size - 4.
    // The digest row skips the eight letters of APPXAXPC and two bytes more, so it lands in the
    // third byte of the first digest. That is reported as a wrong signer's signature and not as a
    // changed part, since the digests are no longer what was signed. Without a timestamp the
    // file's last byte belongs to the signer's signature value.
    const Case cases[] = {
        {"no PKCX prefix", otherPrefix, nullptr, Malformed("it does not start with PKCX")},
        {"not the last file", notLast, nullptr,
         Open(0x8007000B,
              "The app package's signature AppxSignature.p7x is not the last file of "
              "the package.")},
        {"PKCX and no PKCS #7",
         {},
         [](std::string bytes) { return "PKCX" + std::string(bytes.size() - 4, '\x30'); },
         Malformed("it holds no PKCS #7 signed data")},
        {"another subject interface",
         {},
         flipping([sip](const std::string& bytes) { return bytes.find(sip); }),
         Malformed("it is not the signature of an app package")},
        {"a signed digest changed",
         {},
         flipping([](const std::string& bytes) { return bytes.find("APPXAXPC") + 10; }),
         kSignerSignatureWrong},
        {"the signer's signature value changed",
         {},
         flipping([](const std::string& bytes) { return bytes.size() - 1; }),
         kSignerSignatureWrong},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const std::string path = Signed(signer, Layout(Manifest()), item.options);
        // A std::function made from nullptr tests as false, so rows without a change are read as
        // they were signed.
        if (item.change) kelvo::testing::ChangeStoredEntry(path, "AppxSignature.p7x", item.change);
        ExpectRead(Read(path, trust), item.expected);
    }
}

// A bundle's signature file is the app bundle's in the texts, as its unsigned text says.
TEST_F(PackageFileSignatureTest, ABundlesSignatureIsNamedTheAppBundlesInItsRefusals) {
    // The payload package and the bundle are given the same publisher, so the spoiled signature is
    // the only fault in the bundle.
    kelvo::testing::BundlePayloadSpec payload;
    payload.package.publisher = kPublisher;
    payload.package.architecture = "x64";
    kelvo::testing::BundleSpec description;
    description.name = "Contoso.Notes";
    description.publisher = kPublisher;
    description.payloads = {payload};
    const std::string path = kelvo::testing::WriteBundle(description, scratch_.path()).path;
    // WriteBundle has already signed the bundle. Overwriting the first letter breaks the PKCX
    // prefix and keeps the size.
    kelvo::testing::ChangeStoredEntry(path, "AppxSignature.p7x",
                                      [](std::string bytes) { return bytes.replace(0, 1, "X"); });
    const auto read = ReadBundle(path, Trusting({Der(kelvo::testing::TestRootCertificate())}));
    ASSERT_TRUE(std::holds_alternative<ReadError>(read));
    // ReadBundle returns a variant and not a ReadResult, so ExpectRead does not fit, and the
    // specific code and the text are compared here directly.
    const ReadError& error = std::get<ReadError>(read);
    const Expected expected = Open(0x800B0100,
                                   "The app bundle's signature AppxSignature.p7x is not valid: it "
                                   "does not start with PKCX.");
    EXPECT_EQ(error.extendedErrorCode, expected.extendedErrorCode);
    EXPECT_EQ(Utf8(error.errorText), expected.text);
}

// A package without a signature file is read successfully even with an empty trust list, so being
// unsigned is not an error at this level.
TEST_F(PackageFileSignatureTest, AnUnsignedPackageIsReadAsUnsigned) {
    PackageLayout layout = Layout(Manifest());
    layout.forSigning = false;
    const std::string path =
        kelvo::testing::WritePackageLayout(scratch_.File("unsigned.msix"), layout);
    ExpectRead(Read(path, Trusting({})), std::nullopt);
}

// The environment's certificate files are trusted besides the list, DER or PEM; a file that
// cannot be read or holds no certificate refuses every signed package, naming the file.
TEST_F(PackageFileSignatureTest, TheEnvironmentNamesFurtherCertificateFilesToTrust) {
    const std::string der = scratch_.File("root.cer");
    const std::string pem = scratch_.File("root.pem");
    const std::string other = scratch_.File("other.cer");
    const std::string text = scratch_.File("notes.txt");
    const std::string missing = scratch_.File("missing.cer");
    WriteFile(der, Der(kelvo::testing::TestRootCertificate()));
    WriteFile(pem, kelvo::testing::CertificatePem(*kelvo::testing::TestRootCertificate()));
    // A valid certificate unrelated to the signer. It shows that a file being readable is not
    // enough and that its certificate has to be the right one.
    WriteFile(other,
              Der(MakeSigningCertificate("CN=Fabrikam", SignerKind::SelfSigned).certificate));
    WriteFile(text, "not a certificate");
    // One package serves all the cases, since only the variable changes. Its signature does not
    // carry the root, so with nothing trusted the refusal is kNoChain.
    const std::string path = Signed(MakeSigningCertificate(kPublisher));
    const std::string sep = kListSeparator;
    struct Case {
        std::string variable;
        std::optional<Expected> expected;
    };
    // Empty items around a separator are skipped, as the row with a leading and a trailing one
    // shows. A bad file refuses the package even where root.cer, listed before or after it, would
    // have been enough.
    const Case cases[] = {
        {der, std::nullopt},
        {pem, std::nullopt},
        {other + sep + der, std::nullopt},
        {sep + pem + sep, std::nullopt},
        {other, kNoChain},
        {der + sep + missing, Open(0x80070002, "KELVO_STANDIN_TRUST names the certificate file " +
                                                   missing + ", which cannot be read.")},
        {text + sep + der,
         Open(0x8007000D, "KELVO_STANDIN_TRUST names the certificate file " + text +
                              ", which holds no certificate (DER or PEM).")},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.variable);
        SetTrustVariable(item.variable);
        // The trust list is loaded anew in each pass, after the variable is set, so that no case
        // works with the previous one's certificates.
        ExpectRead(Read(path, Trusting({})), item.expected);
    }
    // An unsigned package does not consult the trust at all.
    SetTrustVariable(missing);
    // The variable now names the missing file, which refused the signed package above. That the
    // unsigned one is still read shows that the trust files play no part for it.
    PackageLayout layout = Layout(Manifest());
    layout.forSigning = false;
    ExpectRead(Read(kelvo::testing::WritePackageLayout(scratch_.File("unsigned.msix"), layout),
                    Trusting({})),
               std::nullopt);
}

}  // namespace
}  // namespace standin::package_file
