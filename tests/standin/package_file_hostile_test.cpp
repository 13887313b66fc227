// Package files made to attack their reader: document type tricks, oversized and
// compression-bomb manifests, archives whose headers lie, and huge attribute values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "package_file/package_file.h"
#include "runtime/trace.h"
#include "support/package_builder.h"

namespace standin::package_file {
namespace {

using kelvo::testing::BlockHash;
using kelvo::testing::BlockMapFile;
using kelvo::testing::BlockMapSpec;
using kelvo::testing::HashMethod;
using kelvo::testing::PackageLayout;
using kelvo::testing::ScratchDirectory;
using kelvo::testing::WriteFile;
using kelvo::testing::WritePackageLayout;
using kelvo::testing::WritePackageWithManifest;

// Serves as the default prolog of Manifest. Cases that pass their own prolog replace it whole,
// because an XML declaration may stand only at the very start of a document.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// Valid by itself, so when a manifest holding it is refused, the cause lies in what the test put
// around it.
constexpr char kIdentity[] =
    "<Identity Name=\"Contoso.App\" Publisher=\"CN=C\" Version=\"1.0.0.0\"/>";

// A manifest whose Package element holds `body`, after `prolog`.
std::string Manifest(const std::string& body, const std::string& prolog = kDeclaration) {
    // The default namespace covers the unprefixed elements in `body`, so a plain Identity there
    // belongs to the manifest's namespace.
    return prolog +
           "<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/windows10\">" +
           body + "</Package>";
}

// A valid manifest padded to exactly `size` bytes with the text of an element the reader
// ignores.
std::string ManifestOfSize(std::size_t size) {
    // Measures everything except the padding text. `size` must be at least this large, or the
    // unsigned subtraction in the next statement wraps round to a huge count.
    const std::size_t fixed = Manifest(std::string(kIdentity) + "<Padding></Padding>").size();
    return Manifest(std::string(kIdentity) + "<Padding>" + std::string(size - fixed, 'x') +
                    "</Padding>");
}

TEST(PackageFileHostile, DocumentTypeDeclarationsAreRefused) {
    // The bomb grows by eights: `a` has 10 characters, `b` 80, `c` 640 and `d` 5120, so the four
    // references in Publisher would make 20480. The last case declares no entity and has a valid
    // identity, so the document type alone must lead to the refusal.
    const struct {
        const char* what;
        std::string manifest;
    } cases[] = {
        {"external entity",
         Manifest("<Identity Name=\"&name;\" Publisher=\"CN=C\" Version=\"1.0.0.0\"/>",
                  "<?xml version=\"1.0\"?><!DOCTYPE Package [<!ENTITY name SYSTEM "
                  "\"file:///etc/hostname\">]>")},
        {"internal entity that would make a valid name",
         Manifest("<Identity Name=\"&name;\" Publisher=\"CN=C\" Version=\"1.0.0.0\"/>",
                  "<!DOCTYPE Package [<!ENTITY name \"Contoso.App\">]>")},
        {"entity expansion bomb",
         Manifest("<Identity Name=\"Contoso.App\" Publisher=\"&d;&d;&d;&d;\" Version=\"1.0.0.0\"/>",
                  "<!DOCTYPE Package [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                  "\"&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
                  "\"&c;&c;&c;&c;&c;&c;&c;&c;\">]>")},
        {"plain document type", Manifest(kIdentity, "<!DOCTYPE Package>")},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        const std::string path = scratch.File("doctype.msix");
        WritePackageWithManifest(path, c.manifest);

        const ReadResult result = Read(path);

        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error().errorCode, kInvalidPackage) << c.what;
        // The error code is not enough here: a name left as `&name;` gives kInvalidPackage as
        // well, as the next test shows. The text proves that the document type was the reason.
        EXPECT_NE(Utf8(result.error().errorText).find("document type declaration"),
                  std::string::npos)
            << c.what << ": " << Utf8(result.error().errorText);
    }
}

// Without a declaration an entity reference is no reference: it stays text, which is no
// valid package name.
TEST(PackageFileHostile, UndeclaredEntityIsNotExpanded) {
    ScratchDirectory scratch;
    const std::string path = scratch.File("entity.msix");
    WritePackageWithManifest(
        path, Manifest("<Identity Name=\"&name;\" Publisher=\"CN=C\" Version=\"1.0.0.0\"/>"));

    const ReadResult result = Read(path);

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().errorCode, kInvalidPackage);
}

TEST(PackageFileHostile, ManifestSizeLimitIsExact) {
    ScratchDirectory scratch;
    // The limit counts the manifest's bytes after inflation. The padding is one repeated letter
    // and packs to a small fraction of its size, so a check of the stored size would let the
    // compressed manifest over the limit pass.
    for (const bool compressed : {true, false}) {
        const std::string atLimit = scratch.File("at-limit.msix");
        const std::string overLimit = scratch.File("over-limit.msix");
        WritePackageWithManifest(atLimit, ManifestOfSize(kMaxManifestBytes), compressed);
        WritePackageWithManifest(overLimit, ManifestOfSize(kMaxManifestBytes + 1), compressed);

        const ReadResult accepted = Read(atLimit);
        const ReadResult refused = Read(overLimit);

        // gtest evaluates the streamed text only when the assertion fails, so error() is not
        // called on a successful result.
        ASSERT_TRUE(accepted.ok()) << Utf8(accepted.error().errorText);
        EXPECT_EQ(accepted.manifest().name, u"Contoso.App");
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().errorCode, kInvalidPackage);
        EXPECT_NE(Utf8(refused.error().errorText).find("larger than the limit of 1048576 bytes"),
                  std::string::npos)
            << Utf8(refused.error().errorText);
    }
}

TEST(PackageFileHostile, CompressionBombIsRefused) {
    ScratchDirectory scratch;
    const std::string path = scratch.File("bomb.msix");
    // The comment holds 16777216 spaces, sixteen times the limit of 1048576 bytes. Identity and
    // markup are valid, which leaves the size as the reason to refuse.
    WritePackageWithManifest(path,
                             Manifest(kIdentity + ("<!--" + std::string(16u << 20, ' ') + "-->")));

    const ReadResult result = Read(path);

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().errorCode, kInvalidPackage);
}

std::string FileBytes(const std::string& path) {
    // Binary mode keeps Windows from translating line ends, which would shift the offsets that the
    // callers patch. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rewrites the uncompressed size that the local header and the central directory claim for
// the archive's first entry.
void ClaimUncompressedSize(const std::string& path, std::uint32_t size) {
    std::string bytes = FileBytes(path);
    // The patch at offset 22 needs the first local header to start at byte 0. A failed ASSERT
    // leaves only this helper, not the calling test, though the test still counts as failed.
    ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
    std::memcpy(&bytes[22], &size, 4);  // little-endian host, as the ZIP format
    // The first match is taken as the record of the first entry, so the file to patch must come
    // first in the directory too. Only the uncompressed size changes; the checksum and the
    // compressed size stay as written.
    const std::size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    std::memcpy(&bytes[central + 24], &size, 4);
    WriteFile(path, bytes);
}

// The headers and the block map agree on a small manifest, and its first block is what they
// say; the deflate stream inflates to 4 MiB all the same, and is not read past the claim.
TEST(PackageFileHostile, HeadersThatUnderstateTheSizeDoNotLiftTheLimit) {
    // Far below the limit of 1048576 bytes, so a reader that trusts the headers has no reason to
    // refuse, although 4194304 bytes follow.
    constexpr std::uint32_t kClaimed = 1000;
    ScratchDirectory scratch;
    const std::string path = scratch.File("liar.msix");
    PackageLayout layout;
    layout.manifestXml = ManifestOfSize(4u << 20);
    WritePackageLayout(path, layout);  // the manifest comes first
    // The package is written twice. The first pass only yields the compressed size of the
    // manifest, which the block map of the second pass has to state.
    std::uint32_t compressedSize = 0;
    {
        const std::string bytes = FileBytes(path);
        std::memcpy(&compressedSize, &bytes[bytes.find("PK\x01\x02") + 20], 4);
    }
    // Captures by reference and runs during the second write, when `compressedSize` is already
    // known. `layout` must therefore outlive that call.
    layout.editBlockMap = [&](BlockMapSpec& map) {
        BlockMapFile& manifest = map.files.back();
        manifest.size = kClaimed;
        // The hash covers just the first 1000 bytes of the real manifest, so the block check
        // passes and the surplus data is left as the thing to notice.
        manifest.blocks = {{BlockHash(HashMethod::kSha256, layout.manifestXml.substr(0, kClaimed)),
                            compressedSize - 2}};
    };
    WritePackageLayout(path, layout);
    // Has to follow the second write, which would otherwise replace the patched headers with true
    // ones.
    ClaimUncompressedSize(path, kClaimed);

    const ReadResult result = Read(path);

    ASSERT_FALSE(result.ok());
    // Not kInvalidPackage as for an oversized manifest: the contradiction shows while the archive
    // is being opened and unpacked.
    EXPECT_EQ(result.error().errorCode, kOpenPackageFailed);
    EXPECT_EQ(result.error().extendedErrorCode, static_cast<HRESULT>(0x80080206u));
    EXPECT_NE(
        Utf8(result.error().errorText).find("AppxManifest.xml holds more data than its size says."),
        std::string::npos)
        << Utf8(result.error().errorText);
}

TEST(PackageFileHostile, DeeplyNestedElementsAreReadWithoutRecursion) {
    // Each level takes 7 bytes, `<a>` and `</a>`, so the nesting adds 700000 bytes and stays below
    // the size limit. A parser that called itself once per level could run out of stack here.
    constexpr int kDepth = 100000;
    std::string nested;
    for (int i = 0; i < kDepth; ++i) nested += "<a>";
    for (int i = 0; i < kDepth; ++i) nested += "</a>";
    ScratchDirectory scratch;
    const std::string path = scratch.File("deep.msix");
    WritePackageWithManifest(path, Manifest(kIdentity + nested));

    const ReadResult result = Read(path);

    ASSERT_TRUE(result.ok()) << Utf8(result.error().errorText);
    EXPECT_EQ(result.manifest().name, u"Contoso.App");
}

// A long comment once ended the process on Windows, where the manifest went through another
// parser than on Linux.
TEST(PackageFileHostile, LongCommentsAreSkipped) {
    ScratchDirectory scratch;
    const std::string path = scratch.File("comment.msix");
    // The long comment stands before Identity, so the reader must get past it to find the name.
    // The second one, `<!---->`, is the shortest comment XML allows.
    WritePackageWithManifest(
        path, Manifest("<!--" + std::string(200000, 'c') + "-->" + kIdentity + "<!---->"));

    const ReadResult result = Read(path);

    ASSERT_TRUE(result.ok()) << Utf8(result.error().errorText);
    EXPECT_EQ(result.manifest().name, u"Contoso.App");
}

TEST(PackageFileHostile, HugeAttributeValuesGiveShortTexts) {
    // The values stay below the manifest size limit, so they reach the checks of the single
    // attributes: 524288 letters and a `!` for the name, 8193 characters for the publisher, 524288
    // digits without a dot for the version.
    const struct {
        const char* what;
        std::string identity;
    } cases[] = {
        {"name", "<Identity Name=\"" + std::string(512u << 10, 'a') +
                     "!\" Publisher=\"CN=C\" "
                     "Version=\"1.0.0.0\"/>"},
        {"publisher", "<Identity Name=\"Contoso.App\" Publisher=\"CN=" + std::string(8190, 'p') +
                          "\" Version=\"1.0.0.0\"/>"},
        {"version", "<Identity Name=\"Contoso.App\" Publisher=\"CN=C\" Version=\"" +
                        std::string(512u << 10, '1') + "\"/>"},
        {"multi-byte characters cut", "<Identity Name=\"" +
                                          [] {
                                              std::string name =
                                                  "a";  // puts the cut inside a character
                                              // Each ä takes two bytes, and the leading `a` makes
                                              // them start at odd offsets. A cut after 100 bytes,
                                              // or any other even number within the name, thus
                                              // splits a character.
                                              for (int i = 0; i < 1000; ++i) name += "\xC3\xA4";
                                              return name;
                                          }() +
                                          "\" Publisher=\"CN=C\" Version=\"1.0.0.0\"/>"},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        const std::string path = scratch.File("huge.msix");
        WritePackageWithManifest(path, Manifest(c.identity));

        const ReadResult result = Read(path);

        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error().errorCode, kInvalidPackage) << c.what;
        // The message may quote the offending value only in part; with the whole name it would run
        // to more than half a million characters.
        EXPECT_LT(result.error().errorText.size(), 400u) << c.what;
        // U+FFFD is what a conversion commonly puts in place of broken UTF-8, so finding it would
        // mean that the value was cut in the middle of a character.
        EXPECT_EQ(result.error().errorText.find(u'\uFFFD'), std::u16string::npos) << c.what;
    }
}

}  // namespace
}  // namespace standin::package_file
