// Well-formed package files: identity, dependencies, protocols and the framework flag as the
// manifest declares them, whichever namespace spelling the manifest uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "package_file/package_file.h"
#include "package_file/trust_list.h"
#include "runtime/trace.h"
#include "support/package_builder.h"
#include "support/test_certificates.h"

namespace standin::package_file {
namespace {

using kelvo::testing::PackageSpec;
using kelvo::testing::ScratchDirectory;
using kelvo::testing::WriteFile;
using kelvo::testing::WritePackage;
using kelvo::testing::WritePackageWithManifest;

constexpr std::uint64_t Version(std::uint16_t major, std::uint16_t minor, std::uint16_t build,
                                std::uint16_t revision) {
    // The parts are widened before the shift. A uint16_t would be promoted to int, normally 32
    // bits wide, where a shift by 48 is undefined.
    return std::uint64_t{major} << 48 | std::uint64_t{minor} << 32 | std::uint64_t{build} << 16 |
           revision;
}

// The builder signs its packages with certificates the test root issued.
PackageManifest ReadOk(const std::string& path) {
    // Passing the test root in the trust list lets the signatures of the builder's packages lead
    // to a trusted certificate.
    const ReadResult result = Read(
        path,
        LoadTrustList({kelvo::testing::CertificateDer(*kelvo::testing::TestRootCertificate())}));
    // ASSERT macros need a function that returns void, so the failure is recorded and an empty
    // manifest returned. The calling test runs on, and its later failures may only follow from
    // this one.
    if (!result.ok()) {
        ADD_FAILURE() << Utf8(result.error().errorText);
        return {};
    }
    return result.manifest();
}

TEST(PackageFileRead, ReadsIdentityDependenciesAndProtocols) {
    ScratchDirectory scratch;
    PackageSpec package;
    package.name = "Contoso.Editor";
    package.publisher = "CN=Contoso & Sons, O=\"Contoso\", C=US";
    package.version = "10.2103.8.65535";
    package.architecture = "x64";
    package.resourceId = "en-us";
    package.dependencies = {{"Contoso.Runtime", "CN=Contoso", "2.1.0.0"},
                            {"Contoso.VCRuntime.140", "CN=Contoso Runtime", "14.0.30704.0"}};
    package.protocols = {"contoso-edit", "ms-contoso"};

    const PackageManifest manifest = ReadOk(WritePackage(package, scratch.path()));

    EXPECT_EQ(manifest.name, u"Contoso.Editor");
    // The ampersand and the quotes have to be escaped inside an XML attribute, so this checks that
    // they come back as the plain characters.
    EXPECT_EQ(Utf8(manifest.publisher), "CN=Contoso & Sons, O=\"Contoso\", C=US");
    // 65535 is the largest value a 16-bit part can hold; a carry or a narrower type would show in
    // the neighbouring parts.
    EXPECT_EQ(manifest.version, Version(10, 2103, 8, 65535));
    EXPECT_EQ(manifest.processorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_EQ(manifest.resourceId, u"en-us");
    EXPECT_FALSE(manifest.isFramework);
    ASSERT_EQ(manifest.dependencies.size(), 2u);
    EXPECT_EQ(manifest.dependencies[0].name, u"Contoso.Runtime");
    EXPECT_EQ(manifest.dependencies[0].publisher, u"CN=Contoso");
    EXPECT_EQ(manifest.dependencies[0].minVersion, Version(2, 1, 0, 0));
    EXPECT_EQ(manifest.dependencies[1].name, u"Contoso.VCRuntime.140");
    EXPECT_EQ(manifest.dependencies[1].minVersion, Version(14, 0, 30704, 0));
    EXPECT_EQ(manifest.protocols, (std::vector<std::u16string>{u"contoso-edit", u"ms-contoso"}));
}

TEST(PackageFileRead, DeviceFamiliesAndTheResourceFlagAreRead) {
    ScratchDirectory scratch;
    PackageSpec package;
    package.name = "Contoso.App";
    package.resourceId = "split.language-de";
    package.isResourcePackage = true;
    package.deviceFamilies = {{"Windows.Universal", "10.0.10240.0", "10.0.22621.0"},
                              {"Windows.Desktop", "10.0.22000.120", "10.0.22621.0"}};

    const PackageManifest manifest = ReadOk(WritePackage(package, scratch.path()));

    EXPECT_TRUE(manifest.isResourcePackage);
    // ASSERT rather than EXPECT, because the indexing below would read past the end of a shorter
    // list. The checks also expect the order of the declarations to be kept.
    ASSERT_EQ(manifest.targetDeviceFamilies.size(), 2u);
    EXPECT_EQ(manifest.targetDeviceFamilies[0].name, u"Windows.Universal");
    EXPECT_EQ(manifest.targetDeviceFamilies[0].minVersion, Version(10, 0, 10240, 0));
    EXPECT_EQ(manifest.targetDeviceFamilies[1].name, u"Windows.Desktop");
    EXPECT_EQ(manifest.targetDeviceFamilies[1].minVersion, Version(10, 0, 22000, 120));
    // A device family is also something the package depends on, but it must not be taken for a
    // main package.
    EXPECT_FALSE(manifest.mainPackage.has_value());

    // The trace stays active to the end of the test and is added to failures from here on,
    // including those that ReadOk records.
    SCOPED_TRACE("a ResourceId alone makes no resource package");
    package.isResourcePackage = false;
    // The ResourceId is still `split.language-de`; just the flag has changed since the first read,
    // so the flag alone decides.
    EXPECT_FALSE(ReadOk(WritePackage(package, scratch.path())).isResourcePackage);
}

// uap3 names the main package; uap4 adds its publisher, else it is the optional package's own.
TEST(PackageFileRead, AnOptionalPackageNamesItsMainPackage) {
    // `publisher` is the expected result. A Publisher without a prefix or in uap4 counts, while
    // `x:Publisher`, bound to `urn:contoso`, is passed over, and the result falls back to
    // `CN=Optional` from Identity.
    const struct {
        const char* what;
        std::string element;
        const char16_t* publisher;
    } cases[] = {
        {"name only", "<uap3:MainPackageDependency Name=\"Contoso.Main\"/>", u"CN=Optional"},
        {"unqualified Publisher",
         "<uap3:MainPackageDependency Name=\"Contoso.Main\" Publisher=\"CN=Main\"/>", u"CN=Main"},
        {"uap4 Publisher",
         "<uap3:MainPackageDependency Name=\"Contoso.Main\" uap4:Publisher=\"CN=Main\"/>",
         u"CN=Main"},
        {"a Publisher of another namespace",
         "<uap3:MainPackageDependency xmlns:x=\"urn:contoso\" Name=\"Contoso.Main\" "
         "x:Publisher=\"CN=Other\"/>",
         u"CN=Optional"},
        {"the element in uap4",
         "<uap4:MainPackageDependency Name=\"Contoso.Main\" Publisher=\"CN=Main\"/>", u"CN=Main"},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        const std::string path = scratch.File("optional.msix");
        // The manifest is spelled out because its Package element must bind the prefixes uap3 and
        // uap4. Without these bindings the elements in the table would not be well-formed under
        // XML namespaces.
        WritePackageWithManifest(
            path,
            "<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/windows10\" "
            "xmlns:uap3=\"http://schemas.microsoft.com/appx/manifest/uap/windows10/3\" "
            "xmlns:uap4=\"http://schemas.microsoft.com/appx/manifest/uap/windows10/4\">"
            "<Identity Name=\"Contoso.Optional\" Publisher=\"CN=Optional\" Version=\"1.0.0.0\"/>"
            "<Dependencies>" +
                c.element + "</Dependencies></Package>");

        const PackageManifest manifest = ReadOk(path);

        // Guards the dereferences below, which are undefined on an empty optional.
        ASSERT_TRUE(manifest.mainPackage.has_value()) << c.what;
        EXPECT_EQ(manifest.mainPackage->name, u"Contoso.Main") << c.what;
        EXPECT_EQ(manifest.mainPackage->publisher, c.publisher) << c.what;
        EXPECT_TRUE(manifest.targetDeviceFamilies.empty()) << c.what;
    }
}

TEST(PackageFileRead, FrameworkWithoutArchitectureIsNeutral) {
    ScratchDirectory scratch;
    // Only the name and the framework flag are set, so the checks below show what the reader
    // reports for things the package does not declare.
    PackageSpec package;
    package.name = "Contoso.Runtime";
    package.isFramework = true;

    const PackageManifest manifest = ReadOk(WritePackage(package, scratch.path()));

    EXPECT_TRUE(manifest.isFramework);
    EXPECT_EQ(manifest.processorArchitecture, PROCESSOR_ARCHITECTURE_NEUTRAL);
    EXPECT_TRUE(manifest.resourceId.empty());
    EXPECT_TRUE(manifest.dependencies.empty());
    EXPECT_TRUE(manifest.protocols.empty());
}

TEST(PackageFileRead, ArchitectureNamesGiveThePlatformCodes) {
    // The codes are written as numbers instead of the PROCESSOR_ARCHITECTURE constants, so the
    // test also pins the values themselves.
    const struct {
        const char* text;
        std::uint32_t code;
    } cases[] = {{"x86", 0},      {"arm", 5},    {"x64", 9},
                 {"neutral", 11}, {"arm64", 12}, {"x86a64", 14}};
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        PackageSpec package;
        package.name = "Contoso.App";
        package.architecture = c.text;
        // EXPECT keeps the loop going after a mismatch, and the streamed text tells which
        // architecture it was.
        EXPECT_EQ(ReadOk(WritePackage(package, scratch.path())).processorArchitecture, c.code)
            << c.text;
    }
}

TEST(PackageFileRead, ContentHashTellsIdenticalFilesFromRebuiltOnes) {
    // Two directories give the same package two paths, so equal hashes show that the location does
    // not enter into them. This relies on the builder writing identical bytes for identical specs.
    ScratchDirectory first;
    ScratchDirectory second;
    PackageSpec package;
    package.name = "Contoso.App";
    const PackageManifest original = ReadOk(WritePackage(package, first.path()));
    const PackageManifest copy = ReadOk(WritePackage(package, second.path()));
    package.buildMark = "rebuilt";
    // Written after `copy` was read. `copy` is a value of its own, so the new file does not change
    // its hash.
    const PackageManifest rebuilt = ReadOk(WritePackage(package, second.path()));

    // 64 hexadecimal digits stand for 32 bytes. The next check allows lowercase digits only, so
    // hashes can be compared as plain text.
    EXPECT_EQ(original.contentHash.size(), 64u);
    EXPECT_EQ(original.contentHash.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(original.contentHash, copy.contentHash);
    EXPECT_NE(original.contentHash, rebuilt.contentHash);
    // The version is the same in both builds, so it could not tell them apart; the content hash
    // does.
    EXPECT_EQ(original.version, rebuilt.version);
}

// The path reaches the host as the UTF-8 text it is (on Windows: as UTF-16, not in the ANSI
// code page).
TEST(PackageFileRead, FilesWithNonAsciiNamesAreRead) {
    ScratchDirectory scratch;
    // The escapes are the UTF-8 bytes of ä and 中, two and three bytes long.
    const std::string path = scratch.File("\xC3\xA4pp \xE4\xB8\xAD.msix");
    WritePackageWithManifest(path,
                             "<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/"
                             "foundation/windows10\"><Identity Name=\"Contoso.Wide\" "
                             "Publisher=\"CN=C\" Version=\"1.0.0.0\"/></Package>");

    EXPECT_EQ(ReadOk(path).name, u"Contoso.Wide");
    // Nothing was written under this name, so the read has to fail. The message must repeat the
    // path with its UTF-8 bytes intact, not as question marks or mangled letters.
    const ReadResult missing = Read(scratch.File("\xC3\xA4pp.msix"));
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(Utf8(missing.error().errorText).find("\xC3\xA4pp.msix failed with error"),
              std::string::npos)
        << Utf8(missing.error().errorText);
}

TEST(PackageFileRead, OlderManifestNamespaceWithItsOwnProtocolElements) {
    ScratchDirectory scratch;
    // The raw string begins right after the parenthesis, since a line break before the XML
    // declaration would make the document malformed.
    const std::string path =
        WritePackageWithManifest(scratch.File("old.appx"), R"(<?xml version="1.0"?>
<Package xmlns="http://schemas.microsoft.com/appx/2010/manifest">
  <Identity Name="Contoso.Old" Publisher="CN=Old" Version="1.2.3.4" ProcessorArchitecture="x86"/>
  <Properties><Framework> true </Framework></Properties>
  <Dependencies><PackageDependency Name="Contoso.Base" Publisher="CN=Old" MinVersion="1.0.0.0"/></Dependencies>
  <Applications><Application Id="App"><Extensions>
    <Extension Category="windows.protocol"><Protocol Name="old-scheme"/></Extension>
    <Extension Category="windows.fileTypeAssociation"><Protocol Name="not-a-protocol"/></Extension>
  </Extensions></Application></Applications>
</Package>)");

    const PackageManifest manifest = ReadOk(path);

    EXPECT_EQ(manifest.name, u"Contoso.Old");
    EXPECT_EQ(manifest.version, Version(1, 2, 3, 4));
    EXPECT_EQ(manifest.processorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
    // The element holds ` true ` with spaces around it, which the reader has to disregard.
    EXPECT_TRUE(manifest.isFramework);
    ASSERT_EQ(manifest.dependencies.size(), 1u);
    EXPECT_EQ(manifest.dependencies[0].name, u"Contoso.Base");
    // The second Extension contains a Protocol element as well, but its Category is
    // `windows.fileTypeAssociation`. The category decides, so `not-a-protocol` must not appear.
    EXPECT_EQ(manifest.protocols, std::vector<std::u16string>{u"old-scheme"});
}

// Elements count by namespace, not by prefix: another prefix for the same namespace is the
// same element, and the same local name in a foreign namespace is not.
TEST(PackageFileRead, ElementsAreMatchedByNamespaceNotByPrefix) {
    ScratchDirectory scratch;
    // The foreign Identity comes first, so a reader that took the first element of that local name
    // would report `Wrong.Name`. The Protocol `foreign` is itself in the right namespace, but its
    // Extension is not, which is enough to leave it out.
    const std::string path = WritePackageWithManifest(scratch.File("prefixed.msix"),
                                                      R"(<?xml version="1.0" encoding="utf-8"?>
<m:Package xmlns:m="http://schemas.microsoft.com/appx/manifest/foundation/windows10"
           xmlns:u="http://schemas.microsoft.com/appx/manifest/uap/windows10"
           xmlns:other="urn:contoso:other">
  <other:Identity Name="Wrong.Name" Publisher="CN=Wrong" Version="9.9.9.9"/>
  <m:Identity Name="Contoso.Prefixed" Publisher="CN=A&amp;B &#x4E2D;" Version="0.0.0.1"/>
  <m:Dependencies>
    <other:PackageDependency Name="Not.A.Dependency" Publisher="CN=X" MinVersion="1.0.0.0"/>
  </m:Dependencies>
  <m:Applications><m:Application Id="App"><m:Extensions>
    <u:Extension Category="windows.protocol"><u:Protocol Name="prefixed"/></u:Extension>
    <other:Extension Category="windows.protocol"><u:Protocol Name="foreign"/></other:Extension>
  </m:Extensions></m:Application></m:Applications>
</m:Package>)");

    const PackageManifest manifest = ReadOk(path);

    EXPECT_EQ(manifest.name, u"Contoso.Prefixed");
    // `&amp;` and the character reference `&#x4E2D;` are resolved even though no document type is
    // present: both belong to XML itself.
    EXPECT_EQ(manifest.publisher, u"CN=A&B \u4E2D");
    EXPECT_EQ(manifest.version, 1u);
    EXPECT_TRUE(manifest.dependencies.empty());
    EXPECT_EQ(manifest.protocols, std::vector<std::u16string>{u"prefixed"});
}

TEST(PackageFileRead, Utf16ManifestWithByteOrderMark) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-16\"?><Package "
        "xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/windows10\">"
        "<Identity Name=\"Contoso.Wide\" Publisher=\"CN=Wide\" Version=\"3.0.0.0\"/></Package>";
    // FF FE is the byte order mark of little-endian UTF-16, so the low byte of each unit has to
    // come first in the loop below.
    std::string bytes = "\xFF\xFE";
    // The text is pure ASCII, so each character becomes a UTF-16 unit by adding a zero high byte:
    // `<` turns into 3C 00.
    for (const char c : text) {
        bytes += c;
        bytes += '\0';
    }
    ScratchDirectory scratch;

    const PackageManifest manifest =
        ReadOk(WritePackageWithManifest(scratch.File("wide.msix"), bytes));

    EXPECT_EQ(manifest.name, u"Contoso.Wide");
    EXPECT_EQ(manifest.version, Version(3, 0, 0, 0));
}

// Appends the lowest `size` bytes of `value`, least significant first, as ZIP stores its numbers:
// 45 in two bytes becomes 2D 00. Higher bytes are dropped silently, so the value has to fit.
void Append(std::string& bytes, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}
// The reverse of Append: goes from the last byte down to the first, so 2D 00 gives 0 and then 45.
// The caller must make sure that `at + size` lies within the string.
std::uint64_t Field(const std::string& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    // Without the cast, a byte from 0x80 up would be negative where char is signed, and its sign
    // bits would overwrite the bytes already gathered.
    for (int i = size; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Rewrites an archive the way writers of large packages store it: every size and offset of
// the central directory and of the end record saturated, the real values in ZIP64 extra
// fields and a ZIP64 end record with its locator.
void ConvertToZip64(const std::string& path) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The end record is 22 bytes long only if the archive carries no comment. The signature check
    // stops the conversion otherwise.
    const std::size_t end = bytes.size() - 22;
    ASSERT_EQ(bytes.compare(end, 4, "PK\x05\x06"), 0);
    const std::uint64_t entries = Field(bytes, end + 10, 2);
    const std::size_t directoryOffset = Field(bytes, end + 16, 4);
    std::string directory;
    // Expects the directory to run right up to the end record. Each round copies one entry in its
    // new form, and `at` keeps moving through the old bytes.
    for (std::size_t at = directoryOffset; at < end;) {
        ASSERT_EQ(bytes.compare(at, 4, "PK\x01\x02"), 0);
        const std::size_t name = Field(bytes, at + 28, 2);
        const std::size_t extra = Field(bytes, at + 30, 2);
        const std::size_t comment = Field(bytes, at + 32, 2);
        std::string header = bytes.substr(at, 46);
        std::string zip64;
        Append(zip64, 1, 2);  // the ZIP64 extra field
        // The three values that follow take 8 bytes each. They must keep this order, because a
        // reader tells them apart by position alone.
        Append(zip64, 24, 2);
        Append(zip64, Field(bytes, at + 24, 4), 8);  // uncompressed size
        Append(zip64, Field(bytes, at + 20, 4), 8);  // compressed size
        Append(zip64, Field(bytes, at + 42, 4), 8);  // local header offset
        // Covers both 4-byte sizes at offsets 20 and 24. All bits set tells the reader to take the
        // real value from the ZIP64 field; the offset at 42 is marked the same way.
        std::memset(&header[20], 0xFF, 8);
        std::memset(&header[42], 0xFF, 4);
        // The length of the extra data grows by 28 bytes, 4 for the field's head and 24 for its
        // values. An entry without extra data so far gets 1C 00.
        header[30] = static_cast<char>((extra + zip64.size()) & 0xFF);
        header[31] = static_cast<char>((extra + zip64.size()) >> 8);
        // The new field goes behind the existing extra data and before the comment, which fits the
        // length just written.
        directory += header + bytes.substr(at + 46, name) + bytes.substr(at + 46 + name, extra) +
                     zip64 + bytes.substr(at + 46 + name + extra, comment);
        at += 46 + name + extra + comment;
    }
    // Local headers and file data stay where they were, so the stored offsets remain right. The
    // directory keeps its start too and only becomes longer.
    std::string converted = bytes.substr(0, directoryOffset) + directory;
    // Taken before the record is appended, since the locator further down must point to its first
    // byte.
    const std::size_t zip64End = converted.size();
    converted += "PK\x06\x06";
    // The fields after this one take 2 + 2 + 4 + 4 + 8 + 8 + 8 + 8 = 44 bytes.
    Append(converted, 44, 8);  // the record's size after this field
    Append(converted, 45, 2);  // made by 4.5
    Append(converted, 45, 2);  // needs 4.5
    Append(converted, 0, 4);   // this disk
    Append(converted, 0, 4);   // the directory's disk
    // The count goes in twice, for this disk and for the whole archive; with a single disk they
    // are equal.
    Append(converted, entries, 8);
    Append(converted, entries, 8);
    // The size of the rewritten directory, not the old one, which was 28 bytes shorter per entry.
    Append(converted, directory.size(), 8);
    Append(converted, directoryOffset, 8);
    converted += "PK\x06\x07";
    Append(converted, 0, 4);  // the disk of the ZIP64 end record
    Append(converted, zip64End, 8);
    Append(converted, 1, 4);  // disks
    converted += "PK\x05\x06";
    // Four zero bytes fill two fields of 2 bytes, the number of this disk and that of the
    // directory's disk.
    Append(converted, 0, 4);
    // Count, size and offset are saturated in the classic end record as well, which sends the
    // reader to the ZIP64 record through the locator. The final zero is the comment length.
    Append(converted, 0xFFFF, 2);
    Append(converted, 0xFFFF, 2);
    Append(converted, 0xFFFFFFFF, 4);
    Append(converted, 0xFFFFFFFF, 4);
    Append(converted, 0, 2);
    WriteFile(path, converted);
}

TEST(PackageFileRead, Zip64ArchivesAreRead) {
    ScratchDirectory scratch;
    PackageSpec package;
    package.name = "Contoso.Large";
    package.version = "2.0.0.0";
    package.sign = false;  // converted after it is written: no signature would hold
    const std::string path = WritePackage(package, scratch.path());
    // If an ASSERT inside fails, the file is left unconverted and the test goes on reading it, but
    // the test is already marked as failed.
    ConvertToZip64(path);

    // ReadOk passes its trust list here too, yet the package carries no signature; reading is
    // expected to succeed all the same.
    const PackageManifest manifest = ReadOk(path);

    EXPECT_EQ(manifest.name, u"Contoso.Large");
    EXPECT_EQ(manifest.version, Version(2, 0, 0, 0));
}

}  // namespace
}  // namespace standin::package_file
