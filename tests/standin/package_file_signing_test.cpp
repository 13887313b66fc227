// The test support's certificates and signer, which the signature tests build their packages
// with: what they make must be what the platform's tools make, on both hosts.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <zip.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/signable_package.h"
#include "support/package_builder.h"
#include "support/package_signer.h"
#include "support/test_certificates.h"

namespace kelvo::testing {
namespace {

// Signs small archives with SignPackage and checks the outcome from three sides: the raw bytes,
// libzip's reading of the entries and OpenSSL's reading of the signature. A test writes an
// unsigned archive, keeps its bytes where it needs them, and signs the file in place. The expected
// digests are computed here from the unsigned bytes, so they don't depend on the signer's own
// hashing. ReadEntries supplies the signature entry, SignedDigests cuts the digest list out of it,
// and SignatureVerifies checks the PKCS #7 structure around it. The refusal test also requires
// that a refused file keeps its bytes.
constexpr const char* kPublisher = kSignablePublisher;

const struct HashMethod {
    const char* uri;
    DigestAlgorithm algorithm;
    // A function rather than a pointer to the digest, because OpenSSL hands the digest out by a
    // call, which the test makes when it needs it.
    const EVP_MD* (*md)();
} kHashMethods[] = {
    {"http://www.w3.org/2001/04/xmlenc#sha256", DigestAlgorithm::Sha256, EVP_sha256},
    {"http://www.w3.org/2001/04/xmldsig-more#sha384", DigestAlgorithm::Sha384, EVP_sha384},
    {"http://www.w3.org/2001/04/xmlenc#sha512", DigestAlgorithm::Sha512, EVP_sha512},
};

// Gives the raw digest, not hex: 32 bytes for SHA-256. The string is built with an explicit length
// since a digest may contain zero bytes.
std::string Hash(const EVP_MD* md, const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, md, nullptr), 1);
    return std::string(reinterpret_cast<char*>(digest), length);
}

// Little-endian, as ZIP stores its numbers: the loop starts at the highest byte, so 50 4B 03 04
// gives 0x04034B50. The cast keeps bytes from 0x80 up from being sign-extended over the others.
// The caller must keep at + 3 inside the string.
std::uint32_t Get32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}
std::size_t Get16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}
// Overwrites four bytes in place, so the archive keeps its length and offsets computed earlier
// stay valid.
void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i, value >>= 8) bytes[at + i] = static_cast<char>(value & 0xFF);
}
// The lowest `size` bytes of the value, low byte first: Little(2, 45) gives 2D 00.
std::string Little(int size, std::uint64_t value) {
    std::string bytes;
    for (int i = 0; i < size; ++i, value >>= 8) bytes += static_cast<char>(value & 0xFF);
    return bytes;
}

std::size_t DirectoryOffset(const std::string& archive) {
    // An end record without a comment is 22 bytes long and holds the directory's offset at byte
    // 16. In an archive of 1000 bytes the field is read at 994. With a comment after the record
    // this would read the wrong bytes.
    return Get32(archive, archive.size() - 22 + 16);
}

// The entries libzip reads, in order, each read whole (so its CRC is checked).
struct ReadEntry {
    std::string name;
    std::uint16_t method;
    std::string contents;
};
// An archive that does not open gives a test failure and an empty list, so callers assert the size
// before they index into it.
std::vector<ReadEntry> ReadEntries(const std::string& path) {
    int error = 0;
    // ZIP_CHECKCONS makes libzip compare the local headers with the central directory, so a wrong
    // offset or size already fails here.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        ADD_FAILURE() << path << ": libzip error " << error;
        return {};
    }
    std::vector<ReadEntry> entries;
    // The index follows the central directory, not the order of the local records in the file.
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string contents(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        EXPECT_NE(file, nullptr) << stat.name;
        // The entry is left out of the result, so a count checked by the caller fails too.
        if (file == nullptr) continue;
        EXPECT_EQ(zip_fread(file, contents.data(), contents.size()),
                  static_cast<zip_int64_t>(contents.size()))
            << stat.name;
        char extra;
        // libzip compares the CRC when it reaches the end of the data, which this extra read
        // forces. The result is 0 at a good end, -1 for a CRC mismatch and 1 when the entry is
        // longer than its stated size.
        EXPECT_EQ(zip_fread(file, &extra, 1), 0) << stat.name << ": CRC or length";
        zip_fclose(file);
        // The name belongs to the archive, so it is copied before zip_close.
        entries.push_back({stat.name, stat.comp_method, contents});
    }
    zip_close(archive);
    return entries;
}

// The digests the signature holds: "APPX", then tag and hash for each part.
std::string SignedDigests(const std::string& signature, std::size_t hashSize) {
    // Searching for the first part's tag together with "APPX" fixes the start of the list. Without
    // a match the result is empty, which no expected list equals.
    const std::size_t at = signature.find("APPXAXPC");
    if (at == std::string::npos) return {};
    // Starts at the first tag and moves on by tag plus hash while another "AX" follows. With
    // SHA-256 each step is 36 bytes, so four parts end 148 bytes after `at`. The hash size must be
    // that of the digests, or the walk loses the tags.
    std::size_t end = at + 4;
    while (end + 4 <= signature.size() && signature.compare(end, 2, "AX") == 0) end += 4 + hashSize;
    return signature.substr(at, end - at);
}

// The signer's signature over the signed attributes, and their messageDigest over the content
// (SpcIndirectDataContent without its own tag and length).
bool SignatureVerifies(PKCS7& pkcs7, const EVP_MD* md) {
    // OpenSSL has no structure of its own for this content type and keeps it as a generic value,
    // whose bytes still include the outer tag and length.
    const ASN1_STRING* content = pkcs7.d.sign->contents->d.other->value.sequence;
    const std::string der(reinterpret_cast<const char*>(ASN1_STRING_get0_data(content)),
                          static_cast<std::size_t>(ASN1_STRING_length(content)));
    // A second byte below 0x80 is the length itself, so the header has two bytes. Otherwise its
    // low seven bits count the length bytes that follow: 30 82 01 0A has a header of four.
    const std::size_t header = static_cast<unsigned char>(der[1]) < 0x80
                                   ? 2
                                   : 2 + (static_cast<unsigned char>(der[1]) & 0x7F);
    // The digest BIO hashes what is written through it and the null BIO discards it.
    // PKCS7_signatureVerify later looks in the chain for this digest and compares it with the
    // messageDigest attribute.
    BIO* digest = BIO_new(BIO_f_md());
    BIO_set_md(digest, md);
    BIO* chain = BIO_push(digest, BIO_new(BIO_s_null()));
    BIO_write(chain, der.data() + header, static_cast<int>(der.size() - header));
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(&pkcs7);
    // The first embedded certificate is taken as the signer's, so the signing certificate must
    // come before its issuers. Like the signer info, it is borrowed from `pkcs7` and not freed
    // here.
    X509* signer = sk_X509_value(pkcs7.d.sign->cert, 0);
    // The count is tested first, so index 0 is read only when there is exactly one signer.
    const bool verifies =
        sk_PKCS7_SIGNER_INFO_num(signers) == 1 &&
        PKCS7_signatureVerify(chain, &pkcs7, sk_PKCS7_SIGNER_INFO_value(signers, 0), signer) == 1;
    BIO_free_all(chain);
    return verifies;
}

TEST(PackageFileSigning, AppendsTheSignatureOverTheArchivesDigestsForEachHashMethod) {
    ScratchDirectory scratch;
    for (const bool withCatalog : {false, true}) {
        for (const HashMethod& method : kHashMethods) {
            SCOPED_TRACE(std::string(method.uri) + (withCatalog ? " with a catalog" : ""));
            const std::string path = scratch.File("app.msix");
            // SignPackage gets no options in this test, so the hash method named in the block map
            // has to decide the digest algorithm.
            std::vector<ArchiveEntry> entries = SignableEntries(method.uri);
            if (withCatalog)
                entries.push_back({"AppxMetadata/CodeIntegrity.cat", "catalog bytes", true});
            WriteArchive(path, entries);
            const std::string unsigned_ = ReadBytes(path);

            SignPackage(path, MakeSigningCertificate(kPublisher));

            // The records before the old directory stay as they were, then the signature's.
            const std::string signed_ = ReadBytes(path);
            // The old directory began right after the last local record, so this is also where the
            // signature's local record must begin.
            const std::size_t directory = DirectoryOffset(unsigned_);
            EXPECT_EQ(signed_.compare(0, directory, unsigned_, 0, directory), 0);
            const std::vector<ReadEntry> read = ReadEntries(path);
            // Fatal, because the loop and read.back() below depend on the entries being there.
            ASSERT_EQ(read.size(), entries.size() + 1);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                EXPECT_EQ(read[i].name, entries[i].name);
                EXPECT_EQ(read[i].contents, entries[i].bytes);
            }
            const ReadEntry& signature = read.back();
            EXPECT_EQ(signature.name, "AppxSignature.p7x");
            EXPECT_EQ(signature.method, ZIP_CM_STORE);
            // Its local header: 30 bytes and the name, no extra field.
            EXPECT_EQ(signed_.compare(directory, 4, "PK\x03\x04"), 0);
            // The name length, 17 or 0x11, and the extra field length, 0, each in two bytes. The
            // explicit 4 keeps the zero bytes in the string.
            EXPECT_EQ(signed_.substr(directory + 26, 4), std::string("\x11\x00\x00\x00", 4));
            EXPECT_EQ(signed_.substr(directory + 30, 17), "AppxSignature.p7x");
            ASSERT_EQ(signature.contents.substr(0, 4), "PKCX");

            const EVP_MD* md = method.md();
            // The catalog's digest comes last in the list, and its tag is absent altogether when
            // the package has no catalog.
            const std::string ci = withCatalog ? "AXCI" + Hash(md, "catalog bytes") : "";
            // AXPC covers the unsigned archive's local records, and AXCD everything from its
            // directory to the end of the file. Both are over the bytes before signing, which
            // moved the directory. The other digests are over the contents of single entries.
            EXPECT_EQ(SignedDigests(signature.contents, EVP_MD_get_size(md)),
                      "APPXAXPC" + Hash(md, unsigned_.substr(0, directory)) + "AXCD" +
                          Hash(md, unsigned_.substr(directory)) + "AXCT" +
                          Hash(md, SignableContentTypes()) + "AXBM" +
                          Hash(md, SignableBlockMap(method.uri)) + ci);

            const std::string der = signature.contents.substr(4);
            // d2i_PKCS7 moves this pointer past what it parsed, so it is separate from `der`,
            // which is searched again below.
            const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
            const std::unique_ptr<PKCS7, decltype(&PKCS7_free)> pkcs7(
                d2i_PKCS7(nullptr, &bytes, static_cast<long>(der.size())), PKCS7_free);
            ASSERT_NE(pkcs7, nullptr);
            ASSERT_TRUE(PKCS7_type_is_signed(pkcs7.get()));
            char type[64];
            // The last argument asks for the dotted form, so the result does not depend on whether
            // OpenSSL knows a name for the type.
            OBJ_obj2txt(type, sizeof type, pkcs7->d.sign->contents->type, 1);
            EXPECT_STREQ(type, "1.3.6.1.4.1.311.2.1.4");
            EXPECT_TRUE(SignatureVerifies(*pkcs7, md));
            // The package's subject interface package.
            EXPECT_NE(der.find(std::string("\x04\x10\x4B\xDF\xC5\x0A\x07\xCE\xE2\x4D\xB7\x6E"
                                           "\x23\xC8\x39\xA0\x9F\xD1",
                                           18)),
                      std::string::npos);
        }
    }
}

// The whole entry, prefix included. Without a signature it is empty, and comparisons with it fail
// instead of throwing.
std::string SignatureOf(const std::string& path) {
    const std::vector<ReadEntry> entries = ReadEntries(path);
    for (const ReadEntry& entry : entries)
        if (entry.name == "AppxSignature.p7x") return entry.contents;
    return {};
}

// Starts from the defaults and lets `set` change what one case needs. It takes a plain function
// pointer, so the lambdas passed in cannot capture.
SigningOptions Options(void (*set)(SigningOptions&)) {
    SigningOptions options;
    set(options);
    return options;
}

// Each case writes the archive anew, because SignPackage refuses one that is already signed.
TEST(PackageFileSigning, MakesTheBrokenSignaturesAsked) {
    ScratchDirectory scratch;
    const std::string path = scratch.File("app.msix");
    const SigningCertificate signer = MakeSigningCertificate(kPublisher);

    // Another prefix.
    WriteArchive(path, SignableEntries(kHashMethods[0].uri));
    SignPackage(path, signer, Options([](SigningOptions& o) { o.prefix = "PKCS"; }));
    EXPECT_EQ(SignatureOf(path).substr(0, 4), "PKCS");

    // Digests of SHA-384 where the block map says SHA-256, with the algorithm's own id.
    WriteArchive(path, SignableEntries(kHashMethods[0].uri));
    const std::string unsigned_ = ReadBytes(path);
    SignPackage(path, signer,
                Options([](SigningOptions& o) { o.digestAlgorithm = DigestAlgorithm::Sha384; }));
    const std::string signature = SignatureOf(path);
    // 48 is the length of a SHA-384 hash. The first 8 + 48 bytes are "APPX", the first tag and the
    // digest over the local records.
    EXPECT_EQ(SignedDigests(signature, 48).substr(0, 8 + 48),
              "APPXAXPC" + Hash(EVP_sha384(), unsigned_.substr(0, DirectoryOffset(unsigned_))));
    // An object identifier in DER: tag 06, length 09 and nine bytes of value, 11 in all.
    EXPECT_NE(signature.find(std::string("\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x02", 11)),
              std::string::npos);

    // The signature before the last entry, locally and in the directory; the archive stays
    // whole, its other records moved.
    WriteArchive(path, SignableEntries(kHashMethods[0].uri));
    SignPackage(path, signer, Options([](SigningOptions& o) { o.notLastEntry = true; }));
    const std::vector<ReadEntry> read = ReadEntries(path);
    // Five entries from SignableEntries and the signature.
    ASSERT_EQ(read.size(), 6u);
    EXPECT_EQ(read[4].name, "AppxSignature.p7x");
    EXPECT_EQ(read[5].name, "AppxBlockMap.xml");
    EXPECT_EQ(read[5].contents, SignableBlockMap(kHashMethods[0].uri));
    const std::string moved = ReadBytes(path);
    // Local records: the name, then the data.
    const std::size_t signatureRecord = moved.find("AppxSignature.p7xPKCX");
    // The prefix directly after the name can match only the local record, as a directory record
    // has no entry data behind its name.
    ASSERT_NE(signatureRecord, std::string::npos);
    EXPECT_LT(signatureRecord, moved.find("AppxBlockMap.xml<?xml"));

    // The bundle's subject interface package.
    WriteArchive(path, SignableEntries(kHashMethods[0].uri));
    SignPackage(path, signer, Options([](SigningOptions& o) { o.format = SignedFormat::Bundle; }));
    // An octet string in DER: tag 04, length 16 and the sixteen bytes, hence 18.
    EXPECT_NE(SignatureOf(path).find(std::string("\x04\x10\xB3\x58\x5F\x0F\xDE\xAA\x9A\x4B\xA4"
                                                 "\x34\x95\x74\x2D\x92\xEC\xEB",
                                                 18)),
              std::string::npos);
}

// The same archive with a ZIP64 end record and its locator before the end record, as a writer
// that always writes them makes it.
std::string WithZip64EndRecords(std::string archive) {
    const std::size_t end = archive.size() - 22;
    const std::uint64_t entries = Get16(archive, end + 10);
    // The record is 56 bytes long, and its size field leaves out the first 12, which gives 44. The
    // entry count appears twice, for this disk and in total.
    const std::string zip64End = Little(4, 0x06064B50) + Little(8, 44) + Little(2, 45) +
                                 Little(2, 45) + Little(4, 0) + Little(4, 0) + Little(8, entries) +
                                 Little(8, entries) + Little(8, Get32(archive, end + 12)) +
                                 Little(8, Get32(archive, end + 16));
    // The ZIP64 record takes the place where the old end record began, so `end` is its offset. The
    // old end record follows unchanged with its real values, so only the presence of the two new
    // records shows ZIP64.
    const std::string locator =
        Little(4, 0x07064B50) + Little(4, 0) + Little(8, end) + Little(4, 1);
    return archive.substr(0, end) + zip64End + locator + archive.substr(end);
}

TEST(PackageFileSigning, RefusesWhatItCannotSignHonestly) {
    ScratchDirectory scratch;
    const SigningCertificate signer = MakeSigningCertificate(kPublisher);
    const auto without = [](const char* name) {
        std::vector<ArchiveEntry> entries = SignableEntries(kHashMethods[0].uri);
        std::erase_if(entries, [name](const ArchiveEntry& entry) { return entry.name == name; });
        return entries;
    };
    const auto withBlockMap = [](const std::string& blockMap) {
        std::vector<ArchiveEntry> entries = SignableEntries(kHashMethods[0].uri);
        // Relies on the block map being the last of the signable entries.
        entries.back().bytes = blockMap;
        return entries;
    };
    std::vector<ArchiveEntry> noOverride = SignableEntries(kHashMethods[0].uri);
    // Index 3 is the content types entry, and the order in SignableEntries must keep it there.
    noOverride[3].bytes = SignableContentTypes(false);
    const struct {
        const char* what;
        std::vector<ArchiveEntry> entries;
        // Takes its own copy of the bytes to change. Null leaves the archive as WriteArchive made
        // it.
        std::string (*change)(std::string archive);  // of the archive's bytes, if any
        const char* reason;                          // in the refusal's text
    } cases[] = {
        {"no content types", without("[Content_Types].xml"), nullptr, "no [Content_Types].xml"},
        {"content types without the signature's Override", noOverride, nullptr,
         "no Override for /AppxSignature.p7x"},
        {"no block map", without("AppxBlockMap.xml"), nullptr, "no AppxBlockMap.xml"},
        {"a block map without HashMethod",
         withBlockMap("<BlockMap xmlns=\"http://schemas.microsoft.com/appx/2010/blockmap\"/>"),
         nullptr, "without HashMethod"},
        {"a HashMethod the platform does not take",
         withBlockMap("<BlockMap HashMethod=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"), nullptr,
         "HashMethod http://www.w3.org/2000/09/xmldsig#sha1"},
        {"an archive comment", SignableEntries(kHashMethods[0].uri),
         [](std::string archive) {
             // The comment length is the end record's last two bytes. Setting its low byte to 2
             // and adding "hi" keeps the ZIP valid, but its end record is no longer the last 22
             // bytes.
             archive[archive.size() - 2] = 2;
             return archive + "hi";
         },
         "no ZIP end record at the end"},
        {"ZIP64 end records", SignableEntries(kHashMethods[0].uri), WithZip64EndRecords, "ZIP64"},
        {"an end record pointing at ZIP64 fields", SignableEntries(kHashMethods[0].uri),
         [](std::string archive) {
             // All ones in the directory offset is ZIP's sign that the real value stands in a
             // ZIP64 record.
             Put32(archive, archive.size() - 22 + 16, 0xFFFFFFFF);
             return archive;
         },
         "ZIP64"},
        {"bytes before the first local record", SignableEntries(kHashMethods[0].uri),
         [](std::string archive) {
             // Every offset moves with them, so the archive reads as before.
             const std::size_t end = archive.size() - 22;
             // A directory record has 46 fixed bytes, then the name, extra field and comment,
             // whose lengths are at 28, 30 and 32. A 16-byte name with nothing after it puts the
             // next record 62 bytes on. The local record's offset, at 42, grows by the four bytes
             // of "junk".
             for (std::size_t at = DirectoryOffset(archive); at < end;
                  at +=
                  46 + Get16(archive, at + 28) + Get16(archive, at + 30) + Get16(archive, at + 32))
                 Put32(archive, at + 42, Get32(archive, at + 42) + 4);
             // Changed after the loop, which finds the directory through this field while the
             // bytes have not moved yet.
             Put32(archive, end + 16, Get32(archive, end + 16) + 4);
             return "junk" + archive;
         },
         "bytes between the local records"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.what);
        const std::string path = scratch.File("app.msix");
        WriteArchive(path, example.entries);
        if (example.change != nullptr) WriteFile(path, example.change(ReadBytes(path)));
        // Read after the change, so the comparison below is with exactly what SignPackage was
        // given.
        const std::string before = ReadBytes(path);
        try {
            SignPackage(path, signer);
            ADD_FAILURE() << "signed";
        } catch (const std::invalid_argument& refusal) {
            // Matches a fragment of the text, to show that the refusal came for this case's reason
            // and not another.
            EXPECT_NE(std::string(refusal.what()).find(example.reason), std::string::npos)
                << refusal.what();
        }
        EXPECT_EQ(ReadBytes(path), before);
    }

    // Signed already.
    const std::string path = scratch.File("signed.msix");
    WriteArchive(path, SignableEntries(kHashMethods[0].uri));
    SignPackage(path, signer);
    const std::string signed_ = ReadBytes(path);
    EXPECT_THROW(SignPackage(path, signer), std::invalid_argument);
    // The refused second signing leaves the first signature in place.
    EXPECT_EQ(ReadBytes(path), signed_);
}

TEST(PackageFileSigning, ChangesAfterSigningLeaveAWellFormedArchive) {
    ScratchDirectory scratch;
    const std::string path = scratch.File("app.msix");
    WriteArchive(path, SignableEntries(kHashMethods[0].uri));
    SignPackage(path, MakeSigningCertificate(kPublisher));
    const std::string signature = SignatureOf(path);
    const std::string before = ReadBytes(path);

    ChangeStoredEntry(path, "stored.txt", [](std::string bytes) {
        bytes[0] = 'S';
        return bytes;
    });
    std::vector<ReadEntry> read = ReadEntries(path);
    ASSERT_EQ(read.size(), 6u);
    // ReadEntries checks the CRC, so this also shows that the stored CRC followed the changed
    // byte.
    EXPECT_EQ(read[2].contents, "Stored payload");
    // The signature is untouched and still holds the digests of the archive before the change.
    EXPECT_EQ(read[5].contents, signature);

    const std::string changed = ReadBytes(path);
    ChangeDirectoryRecord(path, "stored.txt");
    const std::string recorded = ReadBytes(path);
    // Equal lengths let the loop below compare the two byte by byte at the same positions.
    ASSERT_EQ(recorded.size(), changed.size());
    std::size_t firstDifference = 0;
    while (recorded[firstDifference] == changed[firstDifference]) ++firstDifference;
    // The first difference lies in the directory or after it, so the local records are the same as
    // before.
    EXPECT_GE(firstDifference, DirectoryOffset(changed));
    EXPECT_EQ(ReadEntries(path).size(), 6u);

    // A deflated entry cannot change in place.
    EXPECT_THROW(ChangeStoredEntry(path, "deflated.txt", [](std::string bytes) { return bytes; }),
                 std::runtime_error);
    EXPECT_NE(before, changed);
}

}  // namespace
}  // namespace kelvo::testing
