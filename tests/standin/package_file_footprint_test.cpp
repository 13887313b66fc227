// A package's footprint as the reader checks it when the package is opened: the required parts,
// the content types and the block map against the archive, each refusal with the platform's
// codes and sentence, and in the platform's order when a file breaks several rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "package_file/package_archive.h"
#include "package_file/package_file.h"
#include "runtime/sha256.h"
#include "runtime/trace.h"
#include "support/package_builder.h"

namespace standin::package_file {
namespace {

using kelvo::testing::ArchiveEntry;
using kelvo::testing::BlockMapFile;
using kelvo::testing::BlockMapSpec;
using kelvo::testing::HashMethod;
using kelvo::testing::PackageLayout;
using kelvo::testing::ScratchDirectory;
using kelvo::testing::WritePackageLayout;

// The cases that expect a readable package compare this Identity Name with Contoso.Footprint, so
// the two change together.
constexpr char kManifest[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/windows10\">"
    "<Identity Name=\"Contoso.Footprint\" Publisher=\"CN=C\" Version=\"1.0.0.0\"/></Package>";

// A package with a payload file of three blocks (deflated) and a small stored one.
PackageLayout Layout() {
    // Each caller gets a fresh layout by value and may alter it freely. Many cases below rely on
    // its exact names, sizes and file order, so a change here shifts the numbers in their expected
    // texts.
    PackageLayout layout;
    layout.manifestXml = kManifest;
    // Block maps cut a file into blocks of 65536 bytes, so 150000 bytes give 65536 + 65536 +
    // 18928, three blocks. The case with a block too few expects exactly this count.
    std::string large(150000, '\0');
    // 7919 % 251 is 138, so the bytes run 0, 138, 25 and so on, repeating after 251. That keeps
    // the content the same on each run and lets it deflate well, while 65536 is no multiple of
    // 251, so the blocks differ from one another.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) % 251);
    // The false stores readme.txt without compression. Its 8 bytes and its 10-character name are
    // behind the Size and LfhSize that the cases below expect.
    layout.payload = {{"Assets/large.bin", large}, {"readme.txt", "Read me.", false}};
    return layout;
}

// The platform's sentence for each code, as a failed deployment's text carries it.
std::string Sentence(std::uint32_t code) {
    // A code that gains a sentence in the reader needs a case here too; otherwise the expected
    // prefix runs straight on to the detail and the comparison fails.
    switch (code) {
        case 0x80080201:
            return "The file is not a valid Appx package because its contents are interleaved.";
        case 0x80080202:
            return "The file is not a valid Appx package because it contains OPC relationships.";
        case 0x80080203:
            return "The file is not a valid Appx package because it is missing a manifest or "
                   "block map, or missing a signature file when the code integrity file is "
                   "present.";
        case 0x80080205:
            return "The Appx package's block map is invalid.";
        case 0x80080207:
            return "The computed hash value of the block does not match the one stored in the "
                   "block map.";
        // The signature's code 0x800B0100 ends up here as well, so its expected text goes from
        // "error 0x800B0100: " directly to the detail.
        default:
            return "";  // the content types' codes: the platform has no sentence of its own
    }
}

std::string Hex(std::uint32_t code) {
    // The result takes 11 bytes: "0x", eight digits and the terminator. The digits are upper case,
    // as in 0x8051000F, and the comparison with the reader's text is case-sensitive.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

// Removes each entry with exactly this name, case included. A name that matches nothing is no
// error: the package stays whole, and the case fails later because it is read instead of refused.
void DropEntry(std::vector<ArchiveEntry>& entries, const std::string& name) {
    std::erase_if(entries, [&](const ArchiveEntry& entry) { return entry.name == name; });
}

// Returns a reference into map.files, so edits through it change the map itself; it holds until
// the vector is next modified. The name must be spelled as the block map has it, with a backslash
// between folders: "Assets\\large.bin" in source.
BlockMapFile& Listed(BlockMapSpec& map, const std::string& name) {
    for (BlockMapFile& file : map.files)
        if (file.name == name) return file;
    // A misspelt name ends the test here rather than letting a case run with an unchanged map.
    throw std::logic_error(name + " is not listed");
}

// Makes an editFootprint hook that replaces the content types whole and leaves the block map
// alone. The hook runs later, inside WritePackageLayout, so the lambda holds its own copy of xml.
std::function<void(std::string&, std::string&)> ContentTypes(std::string xml) {
    return [xml](std::string&, std::string& contentTypes) { contentTypes = xml; };
}

// Content types for Layout()'s parts, with `entries`; `bin` false leaves the .bin file untyped.
std::string Types(const std::string& entries, bool bin = true) {
    // The block map needs its Override because the xml Default would otherwise give it the
    // manifest's type. The extra entries come last, so when one repeats an earlier element it is
    // the second of the pair. The first literal is wrapped in std::string because two plain
    // literals cannot be joined with +.
    return std::string(
               "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"xml\" ContentType=\"application/vnd.ms-appx.manifest+xml\"/>"
               "<Default Extension=\"txt\" ContentType=\"text/plain\"/>") +
           (bin ? "<Default Extension=\"bin\" ContentType=\"application/octet-stream\"/>" : "") +
           "<Override PartName=\"/AppxBlockMap.xml\" "
           "ContentType=\"application/vnd.ms-appx.blockmap+xml\"/>" +
           entries + "</Types>";
}

struct Case {
    const char* what;
    // Applied to a fresh Layout() before the package is written, so no case sees another's
    // changes.
    std::function<void(PackageLayout&)> change;
    std::uint32_t extendedErrorCode;  // 0: the package is read
    // Compared as a prefix, so it may stop early where the rest is a parser's message or a
    // computed sum.
    const char* detail;               // the text after the code's sentence
};

// The hooks act at different levels. editBlockMap changes the map's fields before it becomes XML,
// editFootprint changes the finished text of the two documents, and editEntries changes the
// archive's entries without touching the block map. Dropping readme.txt through editEntries
// therefore leaves it listed, and adding extra.txt leaves it unlisted.
const Case kCases[] = {
    // The required parts, the relationships and the pieces.
    {"no block map",
     [](PackageLayout& layout) {
         layout.editEntries = [](auto& entries) { DropEntry(entries, "AppxBlockMap.xml"); };
     },
     0x80080203, "The package has no AppxBlockMap.xml."},
    {"no manifest, and no block map either",
     [](PackageLayout& layout) {
         // Both parts are missing, but the expected detail names the manifest: it is looked for
         // first.
         layout.editEntries = [](auto& entries) {
             DropEntry(entries, "AppxManifest.xml");
             DropEntry(entries, "AppxBlockMap.xml");
         };
     },
     0x80080203, "The package has no AppxManifest.xml."},
    {"a code integrity catalog without a signature",
     [](PackageLayout& layout) {
         layout.payload.push_back({"AppxMetadata/CodeIntegrity.cat", "catalog"});
     },
     0x80080203, "The package has AppxMetadata/CodeIntegrity.cat but no AppxSignature.p7x."},
    {"a catalog beside a signature: the footprint holds, and the signature is read next",
     [](PackageLayout& layout) {
         // As payload the catalog is listed in the block map too. The signature goes in through
         // editEntries and stays unlisted, which the footprint accepts; the refusal then comes
         // from its four bytes, which are no signed data.
         layout.payload.push_back({"AppxMetadata/CodeIntegrity.cat", "catalog"});
         layout.forSigning = true;
         layout.editEntries = [](auto& entries) {
             entries.push_back({"AppxSignature.p7x", "PKCX", false});
         };
     },
     0x800B0100,
     "The app package's signature AppxSignature.p7x is not valid: it holds no PKCS #7 signed "
     "data."},
    {"package relationships",
     [](PackageLayout& layout) {
         // This entry is absent from the block map as well, yet the relationship code is expected,
         // so that rule comes before the comparison with the map.
         layout.editEntries = [](auto& entries) { entries.push_back({"_rels/.rels", "<x/>"}); };
     },
     0x80080202, "It holds \"_rels/.rels\"."},
    {"a part's relationships, and no content types",
     [](PackageLayout& layout) {
         // Two rules are broken at once. The relationships win over the missing content types,
         // which fixes the order of those two checks.
         layout.editEntries = [](auto& entries) {
             entries.push_back({"Assets/_rels/large.bin.rels", "<x/>"});
             DropEntry(entries, "[Content_Types].xml");
         };
     },
     0x80080202, "It holds \"Assets/_rels/large.bin.rels\"."},
    {"an interleaved part",
     [](PackageLayout& layout) {
         layout.editEntries = [](auto& entries) {
             entries.push_back({"Assets/big.bin/[0].piece", "x"});
         };
     },
     0x80080201, "It holds \"Assets/big.bin/[0].piece\"."},

    // The content types.
    {"no content types, and a block map that lists too much",
     [](PackageLayout& layout) {
         // Dropping readme.txt alone would give 0x80080205. With the content types gone too,
         // 0x80510007 is expected, so they are checked before the block map is compared with the
         // archive.
         layout.editEntries = [](auto& entries) {
             DropEntry(entries, "[Content_Types].xml");
             DropEntry(entries, "readme.txt");
         };
     },
     0x80510007, "The package has no [Content_Types].xml."},
    {"content types that are no XML",
     [](PackageLayout& layout) { layout.editFootprint = ContentTypes("<Types"); }, 0x80510006,
     "Its [Content_Types].xml cannot be read: "},
    {"content types of another namespace",
     [](PackageLayout& layout) {
         // Well-formed XML with the wrong root namespace gets 0x80510008, apart from the
         // 0x80510006 for text that cannot be parsed.
         layout.editFootprint = ContentTypes("<Types xmlns=\"urn:contoso\"/>");
     },
     0x80510008,
     "Its [Content_Types].xml has no Types element of the content types namespace at its root."},
    {"a part without a type",
     [](PackageLayout& layout) { layout.editFootprint = ContentTypes(Types("", false)); },
     0x80510008, "The part /Assets/large.bin has no content type."},
    {"an Override without its ContentType",
     [](PackageLayout& layout) {
         // The txt Default already gives readme.txt a type, so the refusal is for the incomplete
         // element and not for an untyped part.
         layout.editFootprint = ContentTypes(Types("<Override PartName=\"/readme.txt\"/>"));
     },
     0x80510008, "An Override element of its [Content_Types].xml lacks ContentType."},
    {"a Default twice, in other cases",
     [](PackageLayout& layout) {
         // Types() already has a Default for "txt". Extensions are compared without regard to
         // case, and the text quotes the later spelling, "TXT".
         layout.editFootprint =
             ContentTypes(Types("<Default Extension=\"TXT\" ContentType=\"text/plain\"/>"));
     },
     0x8051000F, "The extension \"TXT\" has more than one."},
    {"an Override twice",
     [](PackageLayout& layout) {
         // Part names ignore case as well: /README.txt repeats /readme.txt, and the second one is
         // the one reported.
         layout.editFootprint =
             ContentTypes(Types("<Override PartName=\"/readme.txt\" ContentType=\"text/plain\"/>"
                                "<Override PartName=\"/README.txt\" ContentType=\"text/plain\"/>"));
     },
     0x8051000D, "The part \"/README.txt\" is overridden more than once."},
    {"an Override of a name without its slash",
     [](PackageLayout& layout) {
         layout.editFootprint =
             ContentTypes(Types("<Override PartName=\"readme.txt\" ContentType=\"text/plain\"/>"));
     },
     0x8051000C, "The part name \"readme.txt\" is not valid."},
    {"a Default of an extension with its dot",
     [](PackageLayout& layout) {
         // No part of the layout is a .png, so the element is refused for its own form even though
         // nothing uses it.
         layout.editFootprint =
             ContentTypes(Types("<Default Extension=\".png\" ContentType=\"image/png\"/>"));
     },
     0x8051000E, "The extension \".png\" is not valid."},

    // The block map against the archive.
    {"a block map that is no XML",
     [](PackageLayout& layout) {
         // Broken XML has to go in through editFootprint, since a BlockMapSpec is always turned
         // into a document of its own.
         layout.editFootprint = [](std::string& blockMap, std::string&) { blockMap = "<BlockMap"; };
     },
     0x80080205, "Its AppxBlockMap.xml cannot be read: "},
    {"a block map of another namespace",
     [](PackageLayout& layout) {
         layout.editBlockMap = [](BlockMapSpec& map) { map.xmlNamespace = "urn:contoso"; };
     },
     0x80080205,
     "Its AppxBlockMap.xml has no BlockMap element of a block map namespace at its root."},
    {"the 2015 namespace",
     [](PackageLayout& layout) {
         layout.editBlockMap = [](BlockMapSpec& map) {
             map.xmlNamespace = "http://schemas.microsoft.com/appx/2015/blockmap";
         };
     },
     0, ""},
    {"the 2017 namespace, with SHA-512",
     [](PackageLayout& layout) {
         // layout.hashMethod selects the algorithm the hashes are really computed with, while
         // map.hashMethod, used in the next cases, changes only the method the document names.
         layout.hashMethod = HashMethod::kSha512;
         layout.editBlockMap = [](BlockMapSpec& map) {
             map.xmlNamespace = "http://schemas.microsoft.com/appx/2017/blockmap";
         };
     },
     0, ""},
    {"SHA-384", [](PackageLayout& layout) { layout.hashMethod = HashMethod::kSha384; }, 0, ""},
    {"an unknown hash method",
     [](PackageLayout& layout) {
         layout.editBlockMap = [](BlockMapSpec& map) {
             map.hashMethod = "http://www.w3.org/2000/09/xmldsig#sha1";
         };
     },
     0x80080205, "Its HashMethod is none of SHA-256, SHA-384 and SHA-512."},
    {"SHA-256 hashes under the SHA-512 method",
     [](PackageLayout& layout) {
         // The hashes are still SHA-256, 32 bytes each, where SHA-512 calls for 64. The length
         // alone refuses the block, with 0x80080205 rather than the mismatch code 0x80080207.
         layout.editBlockMap = [](BlockMapSpec& map) {
             map.hashMethod = "http://www.w3.org/2001/04/xmlenc#sha512";
         };
     },
     0x80080205, "A Block of the File Assets/large.bin has no valid Hash."},
    {"a file the block map lacks",
     [](PackageLayout& layout) {
         layout.editEntries = [](auto& entries) { entries.push_back({"extra.txt", "extra"}); };
     },
     0x80080205, "It does not list extra.txt, which the archive holds."},
    {"a file the archive lacks",
     [](PackageLayout& layout) {
         layout.editEntries = [](auto& entries) { DropEntry(entries, "readme.txt"); };
     },
     0x80080205, "It lists readme.txt, which the archive does not hold."},
    {"a file listed twice",
     [](PackageLayout& layout) {
         layout.editBlockMap = [](BlockMapSpec& map) {
             // Inserts a copy at the front, so the map holds two equal entries for one archive
             // entry.
             map.files.insert(map.files.begin(), Listed(map, "readme.txt"));
         };
     },
     0x80080205, "It lists readme.txt more than once."},
    {"the manifest not listed",
     [](PackageLayout& layout) {
         // The manifest is the last file in the map, after the payload; the case with the wrong
         // manifest hash relies on the same order through files.back().
         layout.editBlockMap = [](BlockMapSpec& map) { map.files.pop_back(); };
     },
     0x80080205, "It does not list AppxManifest.xml, which the archive holds."},
    {"the content types listed",
     [](PackageLayout& layout) {
         layout.editBlockMap = [](BlockMapSpec& map) {
             // The 49 is a correct local header size, 30 fixed bytes plus the 19 characters of the
             // name, so the refusal is for listing the part at all.
             map.files.push_back({"[Content_Types].xml", 1, 49, {}});
         };
     },
     0x80080205, "It lists [Content_Types].xml, which no block map lists."},
    {"a wrong size",
     [](PackageLayout& layout) {
         layout.editBlockMap = [](BlockMapSpec& map) { Listed(map, "readme.txt").size = 9; };
     },
     0x80080205, "The File readme.txt has the Size 9; the archive holds 8 bytes."},
    {"a wrong local header size",
     [](PackageLayout& layout) {
         // A local header is 30 fixed bytes plus the name: 30 + 10 for readme.txt gives the 40 in
         // the expected text.
         layout.editBlockMap = [](BlockMapSpec& map) { Listed(map, "readme.txt").lfhSize = 50; };
     },
     0x80080205, "The File readme.txt has the LfhSize 50; its local header has 40 bytes."},
    {"a block too few",
     [](PackageLayout& layout) {
         layout.editBlockMap = [](BlockMapSpec& map) {
             Listed(map, "Assets\\large.bin").blocks.pop_back();
         };
     },
     0x80080205, "The File Assets/large.bin has 2 blocks; its size needs 3."},
    {"a block's size in the archive wrong",
     [](PackageLayout& layout) {
         // Size is optional, and the dereference needs it present, as it is for the blocks of a
         // deflated file. One byte too many breaks the sum of the block sizes against the
         // compressed size; the detail stops before the numbers, which depend on the compressor.
         layout.editBlockMap = [](BlockMapSpec& map) {
             *Listed(map, "Assets\\large.bin").blocks[1].size += 1;
         };
     },
     0x80080205, "The blocks of the File Assets/large.bin have "},
    {"block sizes that count the final empty block too",
     [](PackageLayout& layout) {
         // An empty final deflate block takes 3 header bits and 7 end-of-block bits, 10 in all,
         // hence 2 bytes. The reader accepts the sum with these two bytes as well as the layout's
         // usual sum without them, but not a sum that is off by one, as in the case before.
         layout.editBlockMap = [](BlockMapSpec& map) {
             *Listed(map, "Assets\\large.bin").blocks.back().size += 2;
         };
     },
     0, ""},
    {"a stored file's block with a size",
     [](PackageLayout& layout) {
         // The value 8 is the true length, so it is the presence of a Size on a stored file that
         // is refused.
         layout.editBlockMap = [](BlockMapSpec& map) {
             Listed(map, "readme.txt").blocks[0].size = 8;
         };
     },
     0x80080205, "The File readme.txt is stored, and a block has a Size."},
    {"a manifest block whose hash is wrong",
     [](PackageLayout& layout) {
         // Flipping one bit always changes the hash and keeps its length, so the block passes the
         // check of its form and fails on comparison. Opening the package verifies the manifest's
         // blocks.
         layout.editBlockMap = [](BlockMapSpec& map) { map.files.back().blocks[0].hash[0] ^= 1; };
     },
     0x80080207, "Block 1 of AppxManifest.xml does not match its hash."},
    {"a payload block whose hash is wrong: checked when staged",
     [](PackageLayout& layout) {
         // The same damage as in the manifest case, but to the third payload block, and the
         // package still opens: payload hashes are left for CheckPayload.
         layout.editBlockMap = [](BlockMapSpec& map) {
             Listed(map, "Assets\\large.bin").blocks[2].hash[0] ^= 1;
         };
     },
     0, ""},
};

TEST(PackageFileFootprint, EachRuleOfTheFootprintHasItsCodeAndText) {
    ScratchDirectory scratch;
    for (const Case& c : kCases) {
        // Puts the case's description into any failure message below, as all cases share the same
        // assertions.
        SCOPED_TRACE(c.what);
        PackageLayout layout = Layout();
        c.change(layout);
        const std::string path = WritePackageLayout(scratch.File("footprint.msix"), layout);

        const ReadResult result = Read(path);

        if (c.extendedErrorCode == 0) {
            // A fatal assertion leaves the whole test, so the cases after a failing one do not
            // run. The streamed error text is evaluated only on failure, when there is an error to
            // read.
            ASSERT_TRUE(result.ok()) << Utf8(result.error().errorText);
            EXPECT_EQ(result.manifest().name, u"Contoso.Footprint");
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().errorCode, kOpenPackageFailed);
        // HRESULT is signed, so the codes with the top bit set become negative: 0x80080203 is
        // -2146958845. The cast makes both sides the same type.
        EXPECT_EQ(result.error().extendedErrorCode, static_cast<HRESULT>(c.extendedErrorCode));
        const std::string sentence = Sentence(c.extendedErrorCode);
        // With a sentence the text runs "error 0x80080202: The file is not ... relationships. It
        // holds ..."; without one it is "error 0x80510007: The package has no ...", with a single
        // space either way.
        const std::string prefix =
            "error " + Hex(c.extendedErrorCode) + ": " + (sentence.empty() ? "" : sentence + " ");
        const std::string text = Utf8(result.error().errorText);
        // Starting at 0, rfind can match only at the very beginning, so this is a starts-with test
        // that allows more text after the detail.
        EXPECT_EQ(text.rfind(prefix + c.detail, 0), 0u) << text;
    }
}

// What checks the signature later needs from the archive: the block map as parsed, with its
// method, and the very bytes of the two documents.
TEST(PackageFileFootprint, TheArchiveKeepsTheFootprintItRead) {
    ScratchDirectory scratch;
    PackageLayout layout = Layout();
    layout.hashMethod = HashMethod::kSha384;
    std::string blockMapXml;
    std::string contentTypesXml;
    // Copies both documents as the builder hands them over and changes nothing. It runs during
    // WritePackageLayout, so the two strings are empty until that call returns.
    layout.editFootprint = [&](std::string& blockMap, std::string& contentTypes) {
        blockMapXml = blockMap;
        contentTypesXml = contentTypes;
    };
    const std::string path = WritePackageLayout(scratch.File("kept.msix"), layout);

    // The package is unsigned, so an empty trust list is enough for it to be read.
    const auto read = ReadPackageArchive(path, TrustList{});

    ASSERT_TRUE(std::holds_alternative<PackageArchive>(read))
        << Utf8(std::get<ReadError>(read).errorText);
    const PackageArchive& archive = std::get<PackageArchive>(read);
    EXPECT_EQ(archive.blockMapBytes, blockMapXml);
    EXPECT_EQ(archive.contentTypesBytes, contentTypesXml);
    EXPECT_EQ(archive.blockMap.hashMethod, DigestAlgorithm::kSha384);
    // Two payload files and the manifest; the block map and the content types are not listed in
    // the map.
    ASSERT_EQ(archive.blockMap.files.size(), 3u);
    // The document spells this name with a backslash; the parsed map holds it with the archive's
    // forward slash.
    EXPECT_EQ(archive.blockMap.files[0].name, "Assets/large.bin");
    EXPECT_EQ(archive.blockMap.files[0].blocks.size(), 3u);
    // parts.blockMap and a file's entry are indexes into directory.entries, so they hold only for
    // this archive's own directory.
    EXPECT_EQ(archive.directory.entries[archive.parts.blockMap].name, "AppxBlockMap.xml");
    EXPECT_EQ(archive.directory.entries[archive.blockMap.files[2].entry].name, "AppxManifest.xml");
}

TEST(PackageFileFootprint, DigestsOfEachMethod) {
    const std::string abc = "abc";
    // The digest takes unsigned bytes; the pointer stays valid because abc is not modified.
    const auto* bytes = reinterpret_cast<const unsigned char*>(abc.data());
    const struct {
        // The hex texts have 64, 96 and 128 digits, for digests of 32, 48 and 64 bytes.
        DigestAlgorithm algorithm;
        const char* hex;
    } cases[] = {
        {DigestAlgorithm::kSha256,
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {DigestAlgorithm::kSha384,
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca1"
         "34c825a7"},
        {DigestAlgorithm::kSha512,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c2"
         "3a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto& c : cases) {
        // In two parts: the digest is over everything given.
        Digest digest(c.algorithm);
        // "a" and then "bc" must give the digest of "abc", which shows that state carries over
        // from one Update to the next.
        digest.Update(bytes, 1);
        digest.Update(bytes + 1, 2);
        std::string hex;
        // Finish is called once, before the loop starts, and its result lives until the loop ends.
        for (const unsigned char byte : digest.Finish()) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", byte);
            hex += pair;
        }
        EXPECT_EQ(hex, c.hex);
    }
}

// Staging opens the file again to check its blocks: they must be the blocks of the package whose
// identity was read, not of a file put in its place since.
TEST(PackageFileFootprint, StagingRefusesAFileThatChangedSinceItWasRead) {
    ScratchDirectory scratch;
    const std::string path = WritePackageLayout(scratch.File("changed.msix"), Layout());
    // Binary mode matters: on Windows, text mode would translate line ends and the hash would not
    // be that of the file's bytes.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    standin::Sha256 digest;
    unsigned char buffer[4096];
    // fread may return fewer bytes than the buffer holds, as at the end of the file, so only the
    // bytes it got are hashed; a result of 0 ends the loop.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        digest.Update(buffer, got);
    std::fclose(file);
    std::string hash;
    for (const unsigned char byte : digest.Finish()) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        hash += hex;
    }

    // An empty result means the payload passed. This comes first to show that the hash is computed
    // and spelled as CheckPayload expects, so the refusal below is due to the changed digit alone.
    EXPECT_FALSE(CheckPayload(path, hash).has_value());
    std::string other = hash;
    // The file itself stays as it was; a different expected hash stands for the change. The first
    // digit always becomes another one, 0 to 1 and anything else to 0, so the text keeps its
    // length and is still hex.
    other[0] = other[0] == '0' ? '1' : '0';
    const auto refused = CheckPayload(path, other);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->errorCode, static_cast<HRESULT>(0x80073CF9u));
    EXPECT_EQ(refused->extendedErrorCode, static_cast<HRESULT>(0x80080206u));
    // Compared whole and not as a prefix, with the path exactly as it was passed in.
    EXPECT_EQ(Utf8(refused->errorText),
              "error 0x80080206: The Appx package's content cannot be read because it is corrupt. "
              "The package file " +
                  path + " changed after it was opened.");
}

}  // namespace
}  // namespace standin::package_file
