/*
 * Writes signed bundles to disk with the test support's builder, reads them back through
 * ReadBundle against the test root, and checks either the BundleFile or the ReadError that comes
 * out. ContosoBundle describes one well-formed bundle of four payloads; the refusal table changes
 * one thing in a copy of it, before writing or in the written file. The last test tells bundles
 * from other files, then hands the content hash and package list that ReadBundle returned to
 * CheckBundlePayloads, so that step needs a successful read first. Each test writes into scratch
 * directories of its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "package_file/bundle_file.h"
#include "package_file/read_error.h"
#include "package_file/signature_errors.h"
#include "package_file/trust_list.h"
#include "runtime/trace.h"
#include "support/bundle_builder.h"
#include "support/package_signer.h"
#include "support/test_certificates.h"

namespace standin::package_file {
namespace {

using kelvo::testing::BundlePayloadSpec;
using kelvo::testing::BundleSpec;
using kelvo::testing::ScratchDirectory;
using kelvo::testing::SignedFormat;
using kelvo::testing::WriteBundle;
using kelvo::testing::WrittenBundle;

TrustList TrustingTheTestRoot() {
    return LoadTrustList({kelvo::testing::CertificateDer(*kelvo::testing::TestRootCertificate())});
}

constexpr std::uint64_t Version(std::uint16_t major, std::uint16_t minor, std::uint16_t build,
                                std::uint16_t revision) {
    // Each part is widened to 64 bits before its shift. A bare uint16_t would be promoted to int,
    // which is too narrow for a shift by 48 or 32.
    return std::uint64_t{major} << 48 | std::uint64_t{minor} << 32 | std::uint64_t{build} << 16 |
           revision;
}

constexpr char kPublisher[] = "CN=Contoso, O=Contoso, C=US";

BundlePayloadSpec MainPayload(const char* architecture) {
    BundlePayloadSpec payload =
        kelvo::testing::ApplicationPayload(kPublisher, "1.2.3.4", architecture);
    payload.scales = {100};
    return payload;
}

BundlePayloadSpec LanguagePayload(const char* language) {
    return kelvo::testing::LanguagePayload(kPublisher, "1.2.3.4", language);
}

// Tests pick payloads by index, so the order counts: 0 is x64, 1 is x86, 2 is en-US and 3 is
// de-DE.
BundleSpec ContosoBundle() {
    BundleSpec bundle;
    bundle.name = "Contoso.App";
    bundle.publisher = kPublisher;
    bundle.version = "1.2.3.0";
    bundle.payloads = {MainPayload("x64"), MainPayload("x86"), LanguagePayload("en-US"),
                       LanguagePayload("de-DE")};
    return bundle;
}

TEST(PackageFileBundleFile, ASignedBundleIsReadWithEveryPayloadInPlace) {
    ScratchDirectory scratch;
    const WrittenBundle written = WriteBundle(ContosoBundle(), scratch.path());
    // The message streamed behind the assertion is evaluated only when it fails, which is when the
    // variant holds a ReadError; at another time that std::get would throw.
    const auto read = ReadBundle(written.path, TrustingTheTestRoot());
    ASSERT_TRUE(std::holds_alternative<BundleFile>(read))
        << Utf8(std::get<ReadError>(read).errorText);
    const BundleFile& bundle = std::get<BundleFile>(read);
    EXPECT_EQ(bundle.manifest.name, u"Contoso.App");
    EXPECT_EQ(bundle.manifest.publisher, u"CN=Contoso, O=Contoso, C=US");
    EXPECT_EQ(bundle.manifest.version, Version(1, 2, 3, 0));
    EXPECT_EQ(bundle.contentHash.size(), 64u);

    struct Expected {
        std::uint32_t architecture;
        std::u16string resourceId;
        bool resource;
    };
    // Listed in the order of ContosoBundle's payloads. A language payload is neutral and has a
    // resource id made from its tag, such as split.language-en-US for en-US.
    const std::vector<Expected> expected = {
        {PROCESSOR_ARCHITECTURE_AMD64, u"", false},
        {PROCESSOR_ARCHITECTURE_INTEL, u"", false},
        {PROCESSOR_ARCHITECTURE_NEUTRAL, u"split.language-en-US", true},
        {PROCESSOR_ARCHITECTURE_NEUTRAL, u"split.language-de-DE", true},
    };
    // Fatal, because the loop indexes bundle.payloads up to the expected count.
    ASSERT_EQ(bundle.payloads.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const PackageManifest& payload = bundle.payloads[i];
        SCOPED_TRACE(Utf8(expected[i].resourceId) + " #" + std::to_string(i));
        EXPECT_EQ(payload.name, u"Contoso.App");
        EXPECT_EQ(payload.publisher, bundle.manifest.publisher);
        EXPECT_EQ(payload.version, Version(1, 2, 3, 4));
        EXPECT_EQ(payload.processorArchitecture, expected[i].architecture);
        EXPECT_EQ(payload.resourceId, expected[i].resourceId);
        EXPECT_EQ(payload.isResourcePackage, expected[i].resource);
        // The payload's own bytes: the hash of the file it was written as, not of the bundle.
        EXPECT_EQ(
            payload.contentHash,
            Read(written.payloads[i].sourcePath, TrustingTheTestRoot()).manifest().contentHash);
    }
}

TEST(PackageFileBundleFile, RefusalsHaveTheCodesAndTextsOfDeployment) {
    // The function change edits the description before the bundle is written and signed;
    // afterWriting edits the finished file. Either may be null. The text is a part of the error
    // text, not the whole of it.
    struct Case {
        const char* what;
        std::function<void(BundleSpec&)> change;
        std::function<void(const WrittenBundle&)> afterWriting;
        HRESULT extended;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"no bundle manifest", [](BundleSpec& b) { b.withoutManifest = true; }, nullptr,
         kMissingRequiredFile, "The bundle has no AppxMetadata/AppxBundleManifest.xml."},
        {"block map listing a payload",
         [](BundleSpec& b) { b.alsoInBlockMap = {"Contoso.App_1.2.3.4_x86.appx"}; }, nullptr,
         kInvalidBlockMap,
         "It lists Contoso.App_1.2.3.4_x86.appx, which a bundle's block map does not list."},
        {"unsigned", [](BundleSpec& b) { b.sign = false; }, nullptr, kNoSignature,
         "The app bundle must be digitally signed for signature validation."},
        {"package subject interface", [](BundleSpec& b) { b.signedAs = SignedFormat::Package; },
         nullptr, kNoSignature, "it is not the signature of an app bundle"},
        {"payload changed after signing", nullptr,
         [](const WrittenBundle& w) {
             // Works on the finished bundle, after signing. Payload 2 is the en-US one.
             kelvo::testing::ChangeStoredEntry(w.path, w.payloads[2].fileName,
                                               [](std::string bytes) {
                                                   // XOR with 1 is certain to give a different byte and
                                                   // keeps the length, so the offsets and sizes in the
                                                   // bundle manifest still hold.
                                                   bytes[bytes.size() / 2] ^= 0x01;
                                                   return bytes;
                                               });
         },
         kBadDigest, "the bundle's file records changed after the bundle was signed"},
        {"publisher mismatch", [](BundleSpec& b) { b.signedBy = "CN=Fabrikam"; }, nullptr,
         kBadFormat, "CN=Fabrikam"},
        {"payload identity mismatch",
         [](BundleSpec& b) { b.payloads[1].declaredVersion = "1.2.3.5"; }, nullptr,
         kInvalidManifest, "Contoso.App_1.2.3.4_x86.appx"},
        {"payload block map broken",
         [](BundleSpec& b) {
             // The edit goes into the block map inside the de-DE payload, not the bundle's own, so
             // the refusal shows that payloads are checked too.
             b.payloads[3].editBlockMap = [](kelvo::testing::BlockMapSpec& map) {
                 map.files.front().size += 1;
             };
         },
         nullptr, kInvalidBlockMap, "has the Size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory scratch;
        // A new description for each case keeps one case's change from reaching the next.
        BundleSpec description = ContosoBundle();
        // Calling an empty std::function throws, hence the test here and before afterWriting.
        if (c.change) c.change(description);
        const WrittenBundle written = WriteBundle(description, scratch.path());
        if (c.afterWriting) c.afterWriting(written);
        const auto read = ReadBundle(written.path, TrustingTheTestRoot());
        // A failure here ends the whole table and not just this case, since the std::get below
        // would throw.
        ASSERT_TRUE(std::holds_alternative<ReadError>(read));
        const ReadError& error = std::get<ReadError>(read);
        EXPECT_EQ(error.errorCode, kOpenPackageFailed);
        EXPECT_EQ(error.extendedErrorCode, c.extended);
        EXPECT_NE(Utf8(error.errorText).find(c.text), std::string::npos) << Utf8(error.errorText);
    }
}

// A deployment tells a bundle by its manifest, whatever the file is named.
TEST(PackageFileBundleFile, ABundleIsToldByItsManifestAndItsPayloadsReadAgainAtStaging) {
    ScratchDirectory scratch;
    const WrittenBundle written = WriteBundle(ContosoBundle(), scratch.path());
    const std::string renamed = scratch.File("bundle.msix");
    std::filesystem::copy_file(written.path, renamed);
    EXPECT_TRUE(IsBundle(written.path));
    EXPECT_TRUE(IsBundle(renamed));
    EXPECT_FALSE(IsBundle(written.payloads.front().sourcePath));
    // The bundle manifest alone does not decide: with an AppxManifest.xml beside it the archive is
    // not taken for a bundle.
    kelvo::testing::WriteArchive(scratch.File("both.msix"),
                                 {{"AppxManifest.xml", "<Package/>", false},
                                  {"AppxMetadata/AppxBundleManifest.xml", "<Bundle/>", false}});
    EXPECT_FALSE(IsBundle(scratch.File("both.msix")));
    // The extension does not decide either. A file that is no archive, and below it a path with no
    // file, are answered with false.
    kelvo::testing::WriteFile(scratch.File("text.msixbundle"), "not an archive");
    EXPECT_FALSE(IsBundle(scratch.File("text.msixbundle")));
    EXPECT_FALSE(IsBundle(scratch.File("absent.msixbundle")));

    const auto read = ReadBundle(written.path, TrustingTheTestRoot());
    ASSERT_TRUE(std::holds_alternative<BundleFile>(read));
    const BundleFile& bundle = std::get<BundleFile>(read);
    // An empty optional is the good outcome: the payloads are still those that were read.
    EXPECT_FALSE(CheckBundlePayloads(written.path, bundle.contentHash, bundle.manifest.packages));
    std::string other = bundle.contentHash;
    // Picks a digit that differs from the first one whatever it is: 0 becomes 1, and anything else
    // becomes 0.
    other[0] = other[0] == '0' ? '1' : '0';
    // The file itself is untouched; the differing hash plays the part of a bundle that changed
    // between reading and staging.
    const auto changed = CheckBundlePayloads(written.path, other, bundle.manifest.packages);
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->errorCode, static_cast<HRESULT>(0x80073CF9u));
    EXPECT_EQ(changed->extendedErrorCode, static_cast<HRESULT>(0x80080206u));
    EXPECT_NE(Utf8(changed->errorText).find("The bundle file " + written.path + " changed"),
              std::string::npos)
        << Utf8(changed->errorText);
}

}  // namespace
}  // namespace standin::package_file
