// Package files that cannot be deployed: the codes and texts a failed deployment reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "package_file/package_file.h"
#include "runtime/trace.h"
#include "support/package_builder.h"

namespace standin::package_file {
namespace {

using kelvo::testing::ArchiveEntry;
using kelvo::testing::PackageLayout;
using kelvo::testing::ScratchDirectory;
using kelvo::testing::WriteArchive;
using kelvo::testing::WriteFile;
using kelvo::testing::WritePackageLayout;
using kelvo::testing::WritePackageWithManifest;

// Checks what Read reports for package files it must refuse, from paths that cannot be opened,
// through archives with broken records, to manifests that break a rule. Most tests write a file
// into a scratch directory, pass its path to ReadFails and compare the two codes and the text of
// the returned error. Faults of the file or archive carry kOpenPackageFailed with a more specific
// extended code, whereas faults in the manifest's content carry the same code in both fields. A
// few tests read a valid package instead, to pin down where refusal has to stop.
constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003u);
// The cast is needed because HRESULT is signed and these values have the top bit set.
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);

// A read that succeeds is recorded as a test failure naming the package, and an empty error is
// returned. The caller therefore carries on, and its own comparisons will usually fail too; the
// first message is the one that explains them.
ReadError ReadFails(const std::string& path) {
    const ReadResult result = Read(path);
    if (result.ok()) {
        ADD_FAILURE() << path << " was read as " << Utf8(result.manifest().name);
        return {};
    }
    return result.error();
}

// The parent directory is missing here, while in the next test only the file is. The two differ in
// extended code and in the system's wording, so a reader that merges both cases into one "not
// found" fails one of them.
TEST(PackageFileErrors, MissingDirectoryIsPathNotFound) {
    ScratchDirectory scratch;
    const std::string path = scratch.File("no-such-dir/app.msix");

    const ReadError error = ReadFails(path);

    EXPECT_EQ(error.errorCode, kOpenPackageFailed);
    EXPECT_EQ(error.extendedErrorCode, kPathNotFound);
    // The whole text is compared, with the path exactly as it was passed in, so a reader that
    // normalizes the path before reporting it would fail here.
    EXPECT_EQ(Utf8(error.errorText), "error 0x80070003: Opening file from location: " + path +
                                         " failed with error: The system cannot find the path "
                                         "specified.");
}

TEST(PackageFileErrors, MissingFileInExistingDirectoryIsFileNotFound) {
    ScratchDirectory scratch;
    const std::string path = scratch.File("app.msix");

    const ReadError error = ReadFails(path);

    EXPECT_EQ(error.errorCode, kOpenPackageFailed);
    EXPECT_EQ(error.extendedErrorCode, kFileNotFound);
    EXPECT_EQ(Utf8(error.errorText), "error 0x80070002: Opening file from location: " + path +
                                         " failed with error: The system cannot find the file "
                                         "specified.");
}

// The parent exists but is a regular file, so nothing can be looked up below it. That counts as a
// missing path, not as a missing file.
TEST(PackageFileErrors, AFileWhereADirectoryShouldBeIsPathNotFound) {
    ScratchDirectory scratch;
    WriteFile(scratch.File("plain"), "x");

    EXPECT_EQ(ReadFails(scratch.File("plain/app.msix")).extendedErrorCode, kPathNotFound);
}

// Some platforms let a directory be opened for reading like a file, so success in opening is not
// enough to go on. The expected code is the one for denied access.
TEST(PackageFileErrors, ADirectoryIsNoPackageFile) {
    ScratchDirectory scratch;

    const ReadError error = ReadFails(scratch.path());

    EXPECT_EQ(error.errorCode, kOpenPackageFailed);
    EXPECT_EQ(error.extendedErrorCode, static_cast<HRESULT>(0x80070005u));
}

// A device opens like a file, and reading it would never end or never start.
TEST(PackageFileErrors, ADeviceIsNoPackageFile) {
#ifdef _WIN32
    // Both names are the system's null device, which exists without any setup and is a character
    // device on either platform, so the expected text can be shared.
    const std::string device = "NUL";
#else
    const std::string device = "/dev/null";
#endif
    const ReadError error = ReadFails(device);

    EXPECT_EQ(error.errorCode, kOpenPackageFailed);
    EXPECT_EQ(error.extendedErrorCode, static_cast<HRESULT>(0x80070005u));
    EXPECT_EQ(Utf8(error.errorText),
              "error 0x80070005: Opening file from location: " + device +
                  " failed with error: Access is denied. It is a character device, not a package "
                  "file.");
}

TEST(PackageFileErrors, FilesThatAreNoZipArchive) {
    const struct {
        const char* what;
        // The second case holds a zero byte, so it is built with an explicit length: from the bare
        // literal, std::string would stop at the zero and keep five bytes instead of six.
        std::string bytes;
    } cases[] = {
        {"text", "<Package/> this is not a zip archive"},
        {"truncated zip signature", std::string("PK\x03\x04\x14\x00", 6)},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        const std::string path = scratch.File("broken.msix");
        WriteFile(path, c.bytes);

        const ReadError error = ReadFails(path);

        EXPECT_EQ(error.errorCode, kOpenPackageFailed) << c.what;
        EXPECT_EQ(error.extendedErrorCode, static_cast<HRESULT>(0x8051100Fu)) << c.what;
        // Both inputs give the same text, though one starts like a ZIP file: what counts is the
        // end of central directory, not the first bytes.
        EXPECT_EQ(Utf8(error.errorText), "error 0x8051100F: Opening the package from location " +
                                             path + " failed. It has no end of central directory.")
            << c.what;
    }
}

TEST(PackageFileErrors, ArchivesWithoutARootManifest) {
    const struct {
        const char* what;
        // Name and content of each entry, and the archive gets nothing else. Only an entry at the
        // root with exactly the manifest's name counts: a folder, a "../" in front or a longer
        // name such as "AppxManifest.xml.bak" must not match.
        std::vector<ArchiveEntry> entries;
    } cases[] = {
        {"empty archive", {}},
        {"manifest in a folder", {{"sub/AppxManifest.xml", "<Package/>"}}},
        {"manifest above the root", {{"../AppxManifest.xml", "<Package/>"}}},
        {"similar name", {{"AppxManifest.xml.bak", "<Package/>"}, {"AppxBlockMap.xml", "<x/>"}}},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        const std::string path = scratch.File("nomanifest.msix");
        WriteArchive(path, c.entries);

        const ReadError error = ReadFails(path);

        EXPECT_EQ(error.errorCode, kOpenPackageFailed) << c.what;
        EXPECT_EQ(error.extendedErrorCode, static_cast<HRESULT>(0x80080203u)) << c.what;
        // The first sentence is the general one for this code and also speaks of block maps and
        // signatures. The last one says what is missing in this package.
        EXPECT_EQ(Utf8(error.errorText),
                  "error 0x80080203: The file is not a valid Appx package because it is missing "
                  "a manifest or block map, or missing a signature file when the code integrity "
                  "file is present. The package has no AppxManifest.xml.")
            << c.what;
    }
}

// The manifest's bytes in the archive do not match what the headers say of them: its blocks
// are checked against the block map as it is read, and what libzip finds wrong past them is
// corrupt content.
TEST(PackageFileErrors, CorruptManifestDataIsAReadFailure) {
    // Valid on its own, so an error can only come from the bytes changed below.
    const std::string manifest =
        "<Package xmlns='http://schemas.microsoft.com/appx/manifest/foundation/windows10'>"
        "<Identity Name='Contoso.Corrupt' Publisher='CN=C' Version='1.0.0.0'/></Package>";
    const struct {
        const char* what;
        bool compressed;
        // Offset 14 in a local header and 16 in a central directory record are where ZIP keeps the
        // CRC-32. Both copies are changed alike, so the headers still agree with each other and
        // only the data contradicts them.
        std::size_t localOffset;    // of the field changed in the local header
        std::size_t centralOffset;  // and in the central directory record
        // Zero selects the header change and makes the two offsets count. Any other value leaves
        // the headers alone, and the offsets are then ignored.
        std::size_t dataByte;       // changes a byte of the data instead, counted from its start
        std::uint32_t code;
        std::string detail;
    } cases[] = {
        {"checksum of deflated data", true, 14, 16, 0, 0x80080206,
         "AppxManifest.xml fails its checksum."},
        {"checksum of stored data", false, 14, 16, 0, 0x80080206,
         "AppxManifest.xml fails its checksum."},
        {"deflate stream", true, 0, 0, 1, 0x80080206,
         "Block 1 of AppxManifest.xml cannot be read."},
        {"stored byte", false, 0, 0, 40, 0x80080207,
         "Block 1 of AppxManifest.xml does not match its hash."},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        const std::string path = scratch.File("corrupt.msix");
        WritePackageWithManifest(path, manifest, c.compressed);  // the manifest comes first
        std::string bytes;
        {
            // The inner scope closes the stream before the same path is written again, which
            // matters on Windows, where an open file can block the write.
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // The first record signature belongs to the manifest because its entry comes first. If the
        // entry order changed, the patches would hit another file's record.
        const std::size_t central = bytes.find("PK\x01\x02");
        ASSERT_NE(central, std::string::npos) << c.what;
        // A local header has 30 fixed bytes followed by the name. With the 16 characters of
        // "AppxManifest.xml" the data starts at byte 46, provided the header has no extra field.
        const std::size_t data = 30 + std::string("AppxManifest.xml").size();
        // XOR with a nonzero constant is sure to change a byte, whatever the checksum happens to
        // be. The data still matches the block map in these cases, so the fault shows only in the
        // checksum.
        if (c.dataByte == 0) {
            bytes[c.localOffset] = static_cast<char>(bytes[c.localOffset] ^ 0x5A);
            bytes[central + c.centralOffset] =
                static_cast<char>(bytes[central + c.centralOffset] ^ 0x5A);
        } else if (c.compressed) {
            // Block type 3 is reserved: no inflater takes it.
            bytes[data] = static_cast<char>(bytes[data] | 0x06);
        } else {
            // Offset 40 in the data is byte 86 of the file, a dot inside the namespace URI. Stored
            // data has no structure to break, so the block is read in full and fails by its hash.
            // The checksum is wrong now as well, but the expected code shows that the hash is
            // reported first.
            bytes[data + c.dataByte] = static_cast<char>(bytes[data + c.dataByte] ^ 0x20);
        }
        WriteFile(path, bytes);

        const ReadError error = ReadFails(path);

        EXPECT_EQ(error.errorCode, kOpenPackageFailed) << c.what;
        EXPECT_EQ(error.extendedErrorCode, static_cast<HRESULT>(c.code)) << c.what;
        const std::string text = Utf8(error.errorText);
        // Only the detail is searched for, since the codes differ between rows and the text around
        // it is covered by other tests.
        EXPECT_NE(text.find(c.detail), std::string::npos) << c.what << ": " << text;
    }
}

// The names differ only in case, and as manifest names are compared without case, both entries
// qualify. Read must refuse the package instead of picking one, and the text quotes the name in
// lower case, not as either entry spells it.
TEST(PackageFileErrors, TwoManifestsMakeThePackageAmbiguous) {
    ScratchDirectory scratch;
    const std::string path = scratch.File("two.msix");
    WriteArchive(path, {{"AppxManifest.xml", "<a/>"}, {"appxmanifest.XML", "<b/>"}});

    const ReadError error = ReadFails(path);

    EXPECT_EQ(error.errorCode, kOpenPackageFailed);
    EXPECT_EQ(error.extendedErrorCode, static_cast<HRESULT>(0x8051100Bu));
    EXPECT_EQ(Utf8(error.errorText), "error 0x8051100B: Opening the package from location " + path +
                                         " failed. It holds more than one entry named "
                                         "\"appxmanifest.xml\".");
}

// Archives broken in their records get the code the platform gives each case, and the text
// says what is wrong in the reader's words, never the ZIP library's.
TEST(PackageFileErrors, BrokenArchivesHaveTheCodeOfTheirFault) {
    const struct {
        const char* what;
        // Gets the offsets of the manifest's central directory record and of the end record; the
        // manifest's local header is at offset 0. Of the fields touched, byte 26 is the low byte
        // of the local name length, end + 4 the number of the disk, and end + 16 the low byte of
        // the central directory's offset.
        std::function<void(std::string& bytes, std::size_t central, std::size_t end)> patch;
        std::uint32_t code;
        const char* detail;
    } cases[] = {
        {"a method other than deflate",
         [](std::string& bytes, std::size_t central, std::size_t) {
             // The method is at offset 8 of the local header and 10 of the central record. Both
             // get the same value, so the fault is the method itself and not a disagreement
             // between headers.
             bytes[8] = bytes[central + 10] = 12;
         },
         0x80511008,
         "Its entry \"AppxManifest.xml\" is compressed by a method other than deflate."},
        {"an encrypted entry",
         [](std::string& bytes, std::size_t central, std::size_t) {
             // Bit 0 of the general purpose flags marks an encrypted entry. It is set with OR to
             // keep the other flags, and in both headers so that they agree.
             bytes[6] |= 1;
             bytes[central + 8] |= 1;
         },
         0x80511008, "Its entry \"AppxManifest.xml\" is encrypted."},
        {"a local header that is not there",
         [](std::string& bytes, std::size_t, std::size_t) { bytes[0] = 'X'; }, 0x80511005,
         "The local header of AppxManifest.xml is missing."},
        {"a local header of another name",
         [](std::string& bytes, std::size_t, std::size_t) { bytes[26] += 1; }, 0x80511005,
         "The local header of AppxManifest.xml names another file."},
        {"data past the end of the file",
         [](std::string& bytes, std::size_t central, std::size_t) {
             // The compressed size takes the four bytes from offset 20, lowest first, so byte 23
             // is the highest: 0x7F there means at least 0x7F000000, or 2,130,706,432 bytes, far
             // more than the file holds.
             bytes[central + 23] = 0x7F;  // a compressed size of about 2 GB
         },
         0x80511001, "The data of AppxManifest.xml runs past the end of the file."},
        {"a central directory that is not where the end says",
         [](std::string& bytes, std::size_t, std::size_t end) { bytes[end + 16] += 1; }, 0x80511002,
         "Its central directory is not where its end says."},
        {"a central directory record that is no record",
         [](std::string& bytes, std::size_t central, std::size_t) { bytes[central] = 'X'; },
         0x80511006, "Its central directory holds fewer entries than its end says."},
        {"an archive spread over disks",
         [](std::string& bytes, std::size_t, std::size_t end) { bytes[end + 4] = 1; }, 0x80511008,
         "It spans several disks."},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        // Labels every failure in this pass, including one raised inside ReadFails, which does not
        // know the case.
        SCOPED_TRACE(c.what);
        const std::string path = scratch.File("broken.msix");
        WritePackageWithManifest(path, "<Package/>");  // the manifest comes first
        std::string bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // The first match is the manifest's record, as its entry leads the directory. The end
        // record is searched from the back because it closes the archive.
        c.patch(bytes, bytes.find("PK\x01\x02"), bytes.rfind("PK\x05\x06"));
        WriteFile(path, bytes);

        const ReadError error = ReadFails(path);

        char code[16];
        // The texts print codes with eight upper-case digits, so 0x80511008 becomes "0x80511008".
        // That is ten characters and a terminator, which the buffer holds.
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(c.code));
        EXPECT_EQ(error.errorCode, kOpenPackageFailed);
        EXPECT_EQ(error.extendedErrorCode, static_cast<HRESULT>(c.code));
        EXPECT_EQ(Utf8(error.errorText), "error " + std::string(code) +
                                             ": Opening the package from location " + path +
                                             " failed. " + c.detail);
    }
}

// The counterpart to the test with two manifests: a single entry in another case is the manifest,
// and the package reads normally.
TEST(PackageFileErrors, ManifestNameIsComparedWithoutRegardToCase) {
    ScratchDirectory scratch;
    const std::string path = scratch.File("case.msix");
    PackageLayout layout;
    layout.manifestXml =
        "<Package xmlns='http://schemas.microsoft.com/appx/manifest/foundation/windows10'>"
        "<Identity Name='Contoso.Case' Publisher='CN=C' Version='1.0.0.0'/></Package>";
    // Renames the entry through the layout's hook, so the rest of the package is still produced by
    // the builder.
    layout.editEntries = [](std::vector<ArchiveEntry>& entries) {
        for (ArchiveEntry& entry : entries)
            if (entry.name == "AppxManifest.xml") entry.name = "APPXMANIFEST.XML";
    };
    WritePackageLayout(path, layout);

    const ReadResult result = Read(path);

    // Stops the test on failure, because the next line needs a manifest to look at.
    ASSERT_TRUE(result.ok()) << Utf8(result.error().errorText);
    EXPECT_EQ(result.manifest().name, u"Contoso.Case");
}

// Wraps the given XML in a valid root, so that a case is wrong only in what it passes. The second
// argument lands after the Identity, still inside Package. The uap prefix is bound here because
// the protocol case uses it, and an unbound prefix would be a different fault.
std::string Manifest(const std::string& identity, const std::string& rest = "") {
    return "<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/windows10\" "
           "xmlns:uap=\"http://schemas.microsoft.com/appx/manifest/uap/windows10\">" +
           identity + rest + "</Package>";
}

TEST(PackageFileErrors, InvalidManifestsAreInvalidPackages) {
    const std::string good =
        "<Identity Name=\"Contoso.App\" Publisher=\"CN=C\" Version=\"1.0.0.0\"/>";
    const struct {
        const char* what;
        // Holds the whole document, since the first rows break the XML or the root itself and
        // cannot go through Manifest.
        std::string manifest;
    } cases[] = {
        {"not XML", "this is not xml"},
        {"unclosed element",
         "<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/"
         "foundation/windows10\"><Identity"},
        {"other root",
         "<Bundle xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/"
         "windows10\">" +
             good + "</Bundle>"},
        {"root without namespace", "<Package>" + good + "</Package>"},
        {"root in a foreign namespace", "<Package xmlns=\"urn:contoso\">" + good + "</Package>"},
        {"no Identity", Manifest("")},
        {"two Identity elements", Manifest(good, good)},
        {"no Name", Manifest("<Identity Publisher=\"CN=C\" Version=\"1.0.0.0\"/>")},
        {"no Publisher", Manifest("<Identity Name=\"Contoso.App\" Version=\"1.0.0.0\"/>")},
        {"no Version", Manifest("<Identity Name=\"Contoso.App\" Publisher=\"CN=C\"/>")},
        {"empty Publisher",
         Manifest("<Identity Name=\"Contoso.App\" Publisher=\"\" Version=\"1.0.0.0\"/>")},
        {"repeated Name", Manifest("<Identity Name=\"Contoso.App\" Name=\"Contoso.Other\" "
                                   "Publisher=\"CN=C\" Version=\"1.0.0.0\"/>")},
        {"short Name", Manifest("<Identity Name=\"ab\" Publisher=\"CN=C\" Version=\"1.0.0.0\"/>")},
        {"Name with _",
         Manifest("<Identity Name=\"Contoso_App\" Publisher=\"CN=C\" Version=\"1.0.0.0\"/>")},
        {"Name with a path",
         Manifest("<Identity Name=\"../../etc\" Publisher=\"CN=C\" Version=\"1.0.0.0\"/>")},
        {"unknown architecture", Manifest("<Identity Name=\"Contoso.App\" Publisher=\"CN=C\" "
                                          "Version=\"1.0.0.0\" ProcessorArchitecture=\"mips\"/>")},
        {"architecture in upper case",
         Manifest("<Identity Name=\"Contoso.App\" Publisher=\"CN=C\" "
                  "Version=\"1.0.0.0\" ProcessorArchitecture=\"X64\"/>")},
        {"ResourceId with a space", Manifest("<Identity Name=\"Contoso.App\" Publisher=\"CN=C\" "
                                             "Version=\"1.0.0.0\" ResourceId=\"en us\"/>")},
        {"Framework yes", Manifest(good, "<Properties><Framework>yes</Framework></Properties>")},
        {"ResourcePackage yes",
         Manifest(good, "<Properties><ResourcePackage>yes</ResourcePackage></Properties>")},
        {"dependency without MinVersion",
         Manifest(good,
                  "<Dependencies><PackageDependency Name=\"Contoso.Base\" "
                  "Publisher=\"CN=C\"/></Dependencies>")},
        {"dependency with a bad MinVersion",
         Manifest(good,
                  "<Dependencies><PackageDependency Name=\"Contoso.Base\" "
                  "Publisher=\"CN=C\" MinVersion=\"1.0\"/></Dependencies>")},
        {"protocol that is no scheme",
         Manifest(good,
                  "<Applications><Application Id=\"A\"><Extensions><uap:Extension "
                  "Category=\"windows.protocol\"><uap:Protocol Name=\"no scheme\"/>"
                  "</uap:Extension></Extensions></Application></Applications>")},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        const std::string path = scratch.File("invalid.msix");
        WritePackageWithManifest(path, c.manifest);

        const ReadError error = ReadFails(path);

        EXPECT_EQ(error.errorCode, kInvalidPackage) << c.what;
        EXPECT_EQ(error.extendedErrorCode, kInvalidPackage) << c.what;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. The reason after the prefix is left open, and is printed when the test fails.
        EXPECT_EQ(
            Utf8(error.errorText)
                .rfind("error 0x80073CF2: AppxManifest.xml in " + path + " is not valid: ", 0),
            0u)
            << c.what << ": " << Utf8(error.errorText);
    }
}

// The rules of the manifest's schema for device families, main packages and dependency versions:
// ErrorCode and extended code 0x80080204, the rule in the text.
TEST(PackageFileErrors, BrokenSchemaRulesAreInvalidManifests) {
    // Correct in every row, so the rule broken is always one about Dependencies.
    const std::string identity =
        "<Identity Name=\"Contoso.App\" Publisher=\"CN=C\" Version=\"1.0.0.0\"/>";
    // Left open on purpose: each row that uses it adds its own version attributes and closes the
    // element.
    const std::string family = "<TargetDeviceFamily Name=\"Windows.Desktop\" ";
    const struct {
        std::string dependencies;
        // The full reason without its closing period, which the comparison below adds.
        std::string reason;
    } cases[] = {
        {"<PackageDependency Name=\"Contoso.Base\" Publisher=\"CN=C\" MinVersion=\"0.1.0.0\"/>",
         "the MinVersion of PackageDependency has the major version 0"},
        {family + "MinVersion=\"0.0.0.0\" MaxVersionTested=\"10.0.22621.0\"/>",
         "the MinVersion of TargetDeviceFamily has the major version 0"},
        {family + "MinVersion=\"10.0.17763.0\" MaxVersionTested=\"0.9.0.0\"/>",
         "the MaxVersionTested of TargetDeviceFamily has the major version 0"},
        {family + "MinVersion=\"10.0.17763.0\"/>",
         "TargetDeviceFamily has no MaxVersionTested attribute"},
        {"<TargetDeviceFamily MinVersion=\"10.0.17763.0\" MaxVersionTested=\"10.0.22621.0\"/>",
         "TargetDeviceFamily has no Name attribute"},
        {"<TargetDeviceFamily Name=\"\" MinVersion=\"10.0.17763.0\" "
         "MaxVersionTested=\"10.0.22621.0\"/>",
         "TargetDeviceFamily has an empty Name"},
        {family + "MinVersion=\"10.0\" MaxVersionTested=\"10.0.22621.0\"/>",
         "the MinVersion \"10.0\" of TargetDeviceFamily is not a version "
         "Major.Minor.Build.Revision"},
        {"<uap3:MainPackageDependency/>", "uap3:MainPackageDependency has no Name attribute"},
        {"<uap3:MainPackageDependency Name=\"Contoso.Main\"/>"
         "<uap3:MainPackageDependency Name=\"Contoso.Other\"/>",
         "Dependencies has more than one uap3:MainPackageDependency"},
        {"<uap3:MainPackageDependency Name=\"Contoso.Main\" Publisher=\"\"/>",
         "the Publisher of uap3:MainPackageDependency must have 1 to 8192 characters"},
        {"<PackageDependency Name=\"Contoso.Base\" Publisher=\"CN=C\" MinVersion=\"1.0.0.0\"/>"
         "<PackageDependency Name=\"Contoso.Base\" Publisher=\"CN=D\" MinVersion=\"2.0.0.0\"/>",
         "Dependencies names the package Contoso.Base more than once"},
        {"<PackageDependency Name=\"Contoso.Base\" Publisher=\"CN=C\" MinVersion=\"1.0.0.0\" "
         "xmlns:uap6=\"http://schemas.microsoft.com/appx/manifest/uap/windows10/6\" "
         "uap6:Optional=\"yes\"/>",
         "uap6:Optional must be true or false, not \"yes\""},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        const std::string path = scratch.File("schema.msix");
        // Built here instead of with Manifest because the rows need the uap3 prefix on the root.
        // The one row that uses uap6 binds that prefix on its own element.
        WritePackageWithManifest(
            path,
            "<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/"
            "windows10\" xmlns:uap3=\"http://schemas.microsoft.com/appx/manifest/uap/"
            "windows10/3\">" +
                identity + "<Dependencies>" + c.dependencies + "</Dependencies></Package>");

        const ReadError error = ReadFails(path);

        // The split between the two manifest codes is finer than well-formed against malformed. A
        // TargetDeviceFamily with MinVersion "10.0" belongs here, while a PackageDependency with
        // MinVersion "1.0" is expected as kInvalidPackage in the test above.
        EXPECT_EQ(error.errorCode, kInvalidManifest) << c.reason;
        EXPECT_EQ(error.extendedErrorCode, kInvalidManifest) << c.reason;
        EXPECT_EQ(Utf8(error.errorText), "error 0x80080204: AppxManifest.xml in " + path +
                                             " is not valid: " + c.reason + ".");
    }
}

TEST(PackageFileErrors, BadVersionsAreRefused) {
    const char* const versions[] = {"",         "1",        "1.0.0",       "1.0.0.0.0",
                                    "1.0.0.",   ".1.0.0",   "65536.0.0.0", "1.0.0.99999",
                                    "-1.0.0.0", "+1.0.0.0", "1.a.0.0",     " 1.0.0.0",
                                    "01.0.0.0", "1..0.0",   "0x10.0.0.0",  "100000.0.0.0"};
    ScratchDirectory scratch;
    for (const char* version : versions) {
        const std::string path = scratch.File("version.msix");
        WritePackageWithManifest(path, Manifest(std::string("<Identity Name=\"Contoso.App\" "
                                                            "Publisher=\"CN=C\" Version=\"") +
                                                version + "\"/>"));

        const ReadError error = ReadFails(path);

        // The quotes in the message keep the empty version and the one with a leading space
        // recognizable.
        EXPECT_EQ(error.errorCode, kInvalidPackage) << '"' << version << '"';
        // Requires only that the text mentions the attribute, not a certain wording.
        EXPECT_NE(Utf8(error.errorText).find("Version"), std::string::npos)
            << Utf8(error.errorText);
    }
}

TEST(PackageFileErrors, VersionBoundsAreAccepted) {
    const struct {
        const char* text;
        std::uint64_t value;
    } cases[] = {{"0.0.0.0", 0},
                 {"65535.65535.65535.65535", ~std::uint64_t{0}},
                 {"1.2.3.4", 0x0001000200030004ull}};
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        const std::string path = scratch.File("version.msix");
        WritePackageWithManifest(path, Manifest(std::string("<Identity Name=\"Contoso.App\" "
                                                            "Publisher=\"CN=C\" Version=\"") +
                                                c.text + "\"/>"));
        const ReadResult result = Read(path);
        ASSERT_TRUE(result.ok()) << c.text << ": " << Utf8(result.error().errorText);
        EXPECT_EQ(result.manifest().version, c.value) << c.text;
    }
}

}  // namespace
}  // namespace standin::package_file
