// The signature check against another signer, on Linux: packages that osslsigncode signs are
// read as signed when their signer is trusted, for each hash method and kind of certificate
// the test support's signer cannot make; every change after signing that the check refuses,
// osslsigncode reports as a digest mismatch too; its own timestamps move the time the signer
// is judged at as the test support's do.
#include <gtest/gtest.h>

#include <ctime>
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
using kelvo::testing::HashMethod;
using kelvo::testing::ManifestXml;
using kelvo::testing::PackageSpec;
using kelvo::testing::ScratchDirectory;
using kelvo::testing::WriteArchive;
using kelvo::testing::WriteFile;
using testing::BuiltInTimestamp;
using testing::Made;
using testing::MakeCertificate;
using testing::ReadBytes;
using testing::ReplaceStoredEntry;
using testing::SignableEntries;
using testing::SignWithOsslsigncode;
using testing::VerifyWithOsslsigncode;

// The same name as kPublisherName in the opposite order: the certificate lists C first, while the
// manifest's string starts with CN. The two must be changed together.
constexpr char kPublisher[] = "CN=Contoso Software, O=Contoso Ltd., C=US";
const std::vector<std::pair<std::string, std::string>> kPublisherName = {
    {"C", "US"}, {"O", "Contoso Ltd."}, {"CN", "Contoso Software"}};

// What a refused package must report. Tests hold it in an optional, where an empty one means that
// the package must be read successfully.
struct Expected {
    HRESULT extendedErrorCode;
    std::string text;
};

// Used both for certificates that have run out and for those not valid yet: the code and text are
// the same.
Expected OutOfValidity() {
    return {static_cast<HRESULT>(0x800B0101u),
            "error 0x800B0101: A required certificate is not within its validity period when "
            "verifying against the current system clock or the timestamp in the signed file."};
}

// The cast is needed because the code does not fit a signed 32-bit literal. `part` goes into the
// text as it is, so it must match the reader's wording exactly.
Expected Changed(const std::string& part) {
    return {static_cast<HRESULT>(0x80096010u),
            "error 0x80096010: The digital signature of the object did not verify: the package's " +
                part + " changed after the package was signed."};
}

// Each test gets a fresh fixture object, and with it a new root key and certificate and a scratch
// directory of its own.
class OsslsigncodeCrossCheckTest : public ::testing::Test {
protected:
    // Drops any value inherited from the shell, so the tests run with the variable unset and the
    // trust comes from the lists they pass.
    void SetUp() override { ::unsetenv(kTrustVariable); }

    // The manifest names kPublisher, the subject of the signers used in these tests, so a refusal
    // comes from what a case sets up and not from a publisher that differs.
    static std::vector<ArchiveEntry> Entries(bool catalog = false,
                                             HashMethod method = HashMethod::kSha256) {
        PackageSpec description;
        description.name = "Contoso.Notes";
        description.publisher = kPublisher;
        description.architecture = "x64";
        return SignableEntries(ManifestXml(description), catalog, method);
    }

    // The package signed by `signer`, its chain carried in the signature; the file's path.
    std::string Signed(const Made& signer, const std::vector<const Made*>& chain,
                       const std::vector<ArchiveEntry>& entries,
                       const std::optional<BuiltInTimestamp>& timestamp = std::nullopt) {
        // The names are fixed, so each call replaces the package of the call before. Read the
        // returned file before signing another.
        const std::string unsignedPath = scratch_.File("unsigned.msix");
        const std::string path = scratch_.File("signed.msix");
        WriteArchive(unsignedPath, entries);
        const int code =
            SignWithOsslsigncode(unsignedPath, path, signer, chain, scratch_.path(), timestamp);
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. The tool's own output explains a failure.
        EXPECT_EQ(code, 0) << ReadBytes(scratch_.File("osslsigncode.txt"));
        return path;
    }

    // An ASSERT here leaves only this helper, so the caller's loop goes on to its next case. It
    // also guards the access below it: the manifest is looked at only on success, the error only
    // on failure.
    static void ExpectRead(const ReadResult& result, const std::optional<Expected>& expected) {
        if (!expected) {
            ASSERT_TRUE(result.ok()) << Utf8(result.error().errorText);
            EXPECT_EQ(Utf8(result.manifest().publisher), kPublisher);
            return;
        }
        ASSERT_FALSE(result.ok());
        // Every refusal carries the same general code; the extended code and the text tell the
        // reasons apart.
        EXPECT_EQ(result.error().errorCode, kOpenPackageFailed);
        EXPECT_EQ(result.error().extendedErrorCode, expected->extendedErrorCode);
        EXPECT_EQ(Utf8(result.error().errorText), expected->text);
    }

    // Valid from a day ago for ten years and meant only for signing certificates. It is too young
    // for tests that judge a signer at an earlier time, which make their own root.
    const Made root_ = MakeCertificate(
        {{{"CN", "Kelvo Test Root"}}, nullptr, -1, 3650, true, std::nullopt, "keyCertSign"});
    ScratchDirectory scratch_;
};

TEST_F(OsslsigncodeCrossCheckTest, ItsSignaturesAreReadAsSignedWhenTheirSignerIsTrusted) {
    // An authority issued by the root. The case that uses it trusts only the root, so the path to
    // the leaf can be completed only with the certificate carried in the signature.
    const Made intermediate = MakeCertificate(
        {{{"CN", "Kelvo Test Intermediate"}}, &root_, -1, 3650, true, std::nullopt, "keyCertSign"});
    // Self-signed, and valid from 30 days ago until yesterday. Its case puts this very certificate
    // in the trust list, so only the dates are left as a reason to refuse it.
    const Made expired = MakeCertificate({kPublisherName, nullptr, -30, -1});
    // `carried` travels inside the signature, while `trusted` holds the DER certificates for the
    // trust list. `carried` has plain pointers, so what they point to must outlive the table.
    struct Case {
        const char* what;
        Made signer;
        std::vector<const Made*> carried;
        std::vector<std::string> trusted;
        std::optional<Expected> expected;
    };
    const Case cases[] = {
        {"leaf under a trusted root",
         MakeCertificate({kPublisherName, &root_}),
         {},
         {root_.der},
         std::nullopt},
        {"leaf under an intermediate the signature carries",
         MakeCertificate({kPublisherName, &intermediate}),
         {&intermediate},
         {root_.der},
         std::nullopt},
        {"a leaf without extended or key usage",
         MakeCertificate({kPublisherName, &root_, -1, 365, false, std::nullopt, std::nullopt}),
         {},
         {root_.der},
         std::nullopt},
        {"expired, trusted itself", expired, {}, {expired.der}, OutOfValidity()},
        {"not valid yet",
         MakeCertificate({kPublisherName, &root_, 10, 30}),
         {},
         {root_.der},
         OutOfValidity()},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // Signed runs before Read within the one expression, so reusing the same file names from
        // case to case does no harm.
        ExpectRead(Read(Signed(item.signer, item.carried, Entries()), LoadTrustList(item.trusted)),
                   item.expected);
    }
    // The cases above sign with the default SHA-256; this covers the other two methods with one
    // ordinary leaf.
    const Made leaf = MakeCertificate({kPublisherName, &root_});
    for (const HashMethod method : {HashMethod::kSha384, HashMethod::kSha512}) {
        SCOPED_TRACE(static_cast<int>(method));
        ExpectRead(Read(Signed(leaf, {}, Entries(false, method)), LoadTrustList({root_.der})),
                   std::nullopt);
    }
}

// Its timestamps, made without a server: the signer is judged at their time, and an authority
// outside the trust refuses the signature. The root was valid long before the signers.
TEST_F(OsslsigncodeCrossCheckTest, ItsTimestampsSetTheTimeTheSignerIsJudgedAt) {
    // Taken once, so that the timestamps of all the cases count from the same moment.
    const long long now = std::time(nullptr);
    constexpr long long kDay = 24 * 60 * 60;
    // The fixture's root is valid only since yesterday, so it would itself be out of its validity
    // at a timestamp of 15 days ago. This one reaches back ten years.
    const Made oldRoot = MakeCertificate(
        {{{"CN", "Kelvo Test Old Root"}}, nullptr, -3650, 3650, true, std::nullopt, "keyCertSign"});
    const Made authority = MakeCertificate({{{"CN", "Kelvo Test Timestamping"}},
                                            &oldRoot,
                                            -3650,
                                            3650,
                                            false,
                                            "critical,timeStamping",
                                            "digitalSignature"});
    // The same name, dates and usages as `authority`, but self-signed instead of issued by the
    // trusted root, so trust is what sets the two apart.
    const Made untrusted = MakeCertificate({{{"CN", "Kelvo Test Timestamping"}},
                                            nullptr,
                                            -3650,
                                            3650,
                                            false,
                                            "critical,timeStamping",
                                            "digitalSignature"});
    // Its lifetime runs from 30 days ago to one day ago; the timestamps below are chosen around
    // that window.
    const Made expired = MakeCertificate({kPublisherName, &oldRoot, -30, -1});
    const Made valid = MakeCertificate({kPublisherName, &oldRoot});
    // `signer` is a reference to one of the certificates above, which live until the end of the
    // test.
    struct Case {
        const char* what;
        const Made& signer;
        std::optional<BuiltInTimestamp> timestamp;
        std::optional<Expected> expected;
    };
    // The expired signer is accepted at 15 days ago, inside its window of 30 to 1 days ago, but
    // refused at half a day ago, which is 12 hours after its end. The valid signer began a day
    // ago, so an hour ago suits it, and its last case can fail only through the timestamp's
    // authority.
    const Case cases[] = {
        {"expired, timestamped in its lifetime", expired,
         BuiltInTimestamp{&authority, {}, now - 15 * kDay}, std::nullopt},
        {"expired, not timestamped", expired, std::nullopt, OutOfValidity()},
        {"expired, timestamped after its lifetime", expired,
         BuiltInTimestamp{&authority, {}, now - kDay / 2}, OutOfValidity()},
        {"valid, timestamped an hour ago", valid, BuiltInTimestamp{&authority, {}, now - 3600},
         std::nullopt},
        {"timestamped by an authority outside the trust", valid,
         BuiltInTimestamp{&untrusted, {}, now - 3600},
         Expected{static_cast<HRESULT>(0x80096005u),
                  "error 0x80096005: The timestamp signature and/or certificate could not be "
                  "verified or is malformed: its authority's certificate is not trusted."}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // Only the old root is trusted, which covers both signers and `authority` but not
        // `untrusted`.
        ExpectRead(
            Read(Signed(item.signer, {}, Entries(), item.timestamp), LoadTrustList({oldRoot.der})),
            item.expected);
    }
}

// Each signed part changed after signing, in the package's bytes as a tool would change them.
TEST_F(OsslsigncodeCrossCheckTest, WhatItReportsAsAMismatchIsRefusedNamingThePart) {
    // An ordinary trusted leaf signs every case, so a refusal can come only from the change made
    // afterwards.
    const Made leaf = MakeCertificate({kPublisherName, &root_});
    // The entry's bytes with the first `from` made `to`: the footprint still holds.
    const auto replacing = [](const char* name, std::string from, std::string to) {
        // Captures by value, because the returned function runs long after the parameters are
        // gone. `from` and `to` must have the same length, as with "Notes" and "Motes", or
        // ReplaceStoredEntry throws.
        return
            [name, from, to](std::string& bytes, const std::vector<ArchiveEntry>& signedEntries) {
                for (const ArchiveEntry& entry : signedEntries)
                    if (entry.name == name) {
                        // The entries are stored, so these bytes are the ones in the archive. Text
                        // that is not found makes replace() throw, so a case cannot pass without a
                        // change.
                        std::string content = entry.bytes;
                        content.replace(content.find(from), from.size(), to);
                        ReplaceStoredEntry(bytes, name, content);
                    }
            };
    };
    // `change` gets the signed package's bytes and the entries it was made from. `catalog` adds
    // the code integrity catalog to the package before it is signed.
    struct Case {
        const char* what;
        std::function<void(std::string&, const std::vector<ArchiveEntry>&)> change;
        std::optional<Expected> expected;
        bool catalog = false;
        // osslsigncode cannot read an archive with a comment: it fails without naming a digest.
        bool osslsigncodeReads = true;
    };
    // The two unchanged packages are the controls: they must be read, and the tool must report no
    // mismatch. Replacing an entry also updates its CRC in the central directory, yet the part
    // expected in the message is the entry's own, not the directory. "utf-8" still names the same
    // encoding, so that block map means the same and only its bytes differ.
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
             // The first central directory record starts here, and its external attributes are at
             // offset 38. Flipping one bit there leaves names, sizes, CRCs and contents as they
             // were, so only the directory's bytes differ.
             bytes[bytes.find(std::string("PK\x01\x02", 4)) + 38] ^= 0x01;
         },
         Changed("central directory")},
        {"the end record's comment",
         [](std::string& bytes, const auto&) {
             // Without a comment, the archive ends in the two bytes of the comment's length, low
             // byte first. The length has to be set before the byte is appended, since size() - 2
             // would then point elsewhere.
             bytes[bytes.size() - 2] = 1;  // the comment length, then its one byte
             bytes.push_back('x');
         },
         Changed("central directory"), false, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // Kept for the change as well, which looks up the original content of an entry by name.
        const std::vector<ArchiveEntry> entries = Entries(item.catalog);
        std::string bytes = ReadBytes(Signed(leaf, {}, entries));
        item.change(bytes, entries);
        // Written under a name of its own, so the signed package stays beside it in the scratch
        // directory.
        const std::string path = scratch_.File("changed.msix");
        WriteFile(path, bytes);
        ExpectRead(Read(path, LoadTrustList({root_.der})), item.expected);
        const auto [code, report] = VerifyWithOsslsigncode(path, root_, scratch_.path());
        // The tool exits with 1 both for a mismatch and for an archive it cannot read, so the code
        // alone does not show that a digest was compared.
        EXPECT_EQ(code, item.expected ? 1 : 0) << report;
        if (item.osslsigncodeReads) {
            // Checks both directions: a changed package must be reported as a mismatch, and an
            // unchanged one must not.
            EXPECT_EQ(report.find("MISMATCH") != std::string::npos, item.expected.has_value())
                << report;
        }
    }
}

}  // namespace
}  // namespace standin::package_file
