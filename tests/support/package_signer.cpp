/*
 * Signs a ZIP-based package in memory, writes it back, and patches finished archives. SignPackage
 * has ReadLayout check and index the records, hashes the parts into one digest string, wraps that
 * in DER (IndirectData) and PKCS#7 (SignedData), and splices the result in as one more stored
 * entry. A Layout holds offsets into the bytes it was read from, so it fits them only while no
 * record moves. Each public function writes the file as its last step, so an archive refused
 * before then stays as it was. The two change functions reuse the layout to patch bytes in place.
 */
#include "support/package_signer.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "support/footprint_writer.h"
#include "support/package_builder.h"

namespace kelvo::testing {
namespace {

// SignedData uses this id twice, as the contentType attribute and as the type of the content
// itself. PKCS#7 wants the two to agree, so change them together.
constexpr char kIndirectDataOid[] = "1.3.6.1.4.1.311.2.1.4";
constexpr char kSipInfoOid[] = "1.3.6.1.4.1.311.2.1.30";
constexpr char kOpusInfoOid[] = "1.3.6.1.4.1.311.2.1.12";
// The subject interface packages' GUIDs, as their bytes are stored.
constexpr unsigned char kPackageSip[16] = {0x4B, 0xDF, 0xC5, 0x0A, 0x07, 0xCE, 0xE2, 0x4D,
                                           0xB7, 0x6E, 0x23, 0xC8, 0x39, 0xA0, 0x9F, 0xD1};
constexpr unsigned char kBundleSip[16] = {0xB3, 0x58, 0x5F, 0x0F, 0xDE, 0xAA, 0x9A, 0x4B,
                                          0xA4, 0x34, 0x95, 0x74, 0x2D, 0x92, 0xEC, 0xEB};

// Throws std::invalid_argument, for an archive whose form or contents rule it out. ReadLayout
// calls it too, so the change functions can also throw it.
[[noreturn]] void Refuse(const std::string& why) {
    throw std::invalid_argument("cannot sign: " + why);
}
// Throws std::runtime_error, for file and library failures and for an edit that cannot be made, as
// opposed to an archive that Refuse turns down.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("signer: " + what);
}

// Going through char8_t makes the path read as UTF-8 on each platform. A path built from plain
// char would be read in the native narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path HostPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(HostPath(path), std::ios::binary);
    if (!file) Fail("cannot open " + path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Reads a little-endian number of up to 4 bytes, from its last byte down: 50 4B 03 04 gives
// 0x04034B50. The range is checked first, so ReadLayout can follow offsets taken from the archive
// itself, and a false one ends in Refuse.
std::uint32_t Get(const std::string& bytes, std::size_t at, int size) {
    if (at + static_cast<std::size_t>(size) > bytes.size()) Refuse("a record runs past the end");
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}
// The counterpart of Get, lowest byte first. It overwrites in place and checks no range, so the
// caller must pass an offset whose `size` bytes already exist.
void Put(std::string& bytes, std::size_t at, int size, std::uint32_t value) {
    for (int i = 0; i < size; ++i, value >>= 8)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
}
std::string Little(int size, std::uint32_t value) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    Put(bytes, 0, size, value);
    return bytes;
}

constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kDirectorySignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t kDescriptorSignature = 0x08074B50;
// The size of an end record without a comment. ReadLayout relies on it to find the record at a
// fixed distance from the end instead of searching backwards.
constexpr std::size_t kEndSize = 22;

// One archive entry as its directory record describes it. Sizes and CRC come from there and not
// from the local header, which may hold zeros when a data descriptor follows the data. The offsets
// count from the start of the archive.
struct Entry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::size_t localOffset = 0;
    std::size_t dataOffset = 0;
    std::size_t localEnd = 0;  // past its data and data descriptor
    std::size_t recordOffset = 0;
    std::size_t recordSize = 0;
};

struct Layout {
    std::vector<Entry> entries;  // in the directory's order
    std::size_t directoryOffset = 0;
    std::size_t endOffset = 0;

    // Compares names byte for byte and returns the first match, or null. The pointer leads into
    // `entries`, so it lasts only as long as this Layout does.
    const Entry* Find(const std::string& name) const {
        for (const Entry& entry : entries)
            if (entry.name == name) return &entry;
        return nullptr;
    }
};

// The archive's records, checked to be a plain single-disk archive whose local records fill
// everything before the directory, which the end record follows at once: what the digests cover
// is then exactly its bytes.
Layout ReadLayout(const std::string& bytes) {
    // Without this check the subtraction below would wrap around for a shorter file.
    if (bytes.size() < kEndSize) Refuse("no ZIP end record");
    const std::size_t end = bytes.size() - kEndSize;
    if (Get(bytes, end, 4) != kEndSignature)
        Refuse("no ZIP end record at the end (an archive comment?)");
    // A ZIP64 locator is 20 bytes long and stands directly before the end record, so one look at
    // that place is enough.
    if (end >= 20 && Get(bytes, end - 20, 4) == kZip64LocatorSignature) Refuse("a ZIP64 archive");
    const std::uint32_t entries = Get(bytes, end + 10, 2);
    const std::uint32_t directorySize = Get(bytes, end + 12, 4);
    const std::uint32_t directoryOffset = Get(bytes, end + 16, 4);
    if (Get(bytes, end + 4, 2) != 0 || Get(bytes, end + 6, 2) != 0 ||
        Get(bytes, end + 8, 2) != entries)
        Refuse("a spanned archive");
    // These all-ones values are ZIP64's markers for "the real value is elsewhere", so they cannot
    // be taken as counts or offsets.
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
        Refuse("a ZIP64 archive");
    // The sum is made in std::size_t, so that two large 32-bit values do not wrap where that type
    // is 64 bits wide.
    if (static_cast<std::size_t>(directoryOffset) + directorySize != end)
        Refuse("bytes between the directory and the end record");

    Layout layout;
    layout.directoryOffset = directoryOffset;
    layout.endOffset = end;
    std::size_t at = directoryOffset;
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (Get(bytes, at, 4) != kDirectorySignature) Refuse("a broken directory record");
        Entry entry;
        entry.flags = static_cast<std::uint16_t>(Get(bytes, at + 8, 2));
        entry.method = static_cast<std::uint16_t>(Get(bytes, at + 10, 2));
        entry.crc = Get(bytes, at + 16, 4);
        entry.compressedSize = Get(bytes, at + 20, 4);
        entry.uncompressedSize = Get(bytes, at + 24, 4);
        const std::size_t nameLength = Get(bytes, at + 28, 2);
        // A directory record is 46 fixed bytes followed by the name, the extra field and the
        // comment, whose lengths stand at 28, 30 and 32.
        const std::size_t recordSize =
            46 + nameLength + Get(bytes, at + 30, 2) + Get(bytes, at + 32, 2);
        if (Get(bytes, at + 34, 2) != 0) Refuse("a spanned archive");
        entry.localOffset = Get(bytes, at + 42, 4);
        if (entry.compressedSize == 0xFFFFFFFF || entry.uncompressedSize == 0xFFFFFFFF ||
            entry.localOffset == 0xFFFFFFFF)
            Refuse("a ZIP64 entry");
        if ((entry.flags & 0x0001) != 0) Refuse("an encrypted entry");
        // Get only guards against the end of the whole string. This keeps the variable part of the
        // record from reaching into the end record.
        if (at + recordSize > end) Refuse("a directory record past the directory");
        entry.name = bytes.substr(at + 46, nameLength);
        entry.recordOffset = at;
        entry.recordSize = recordSize;
        at += recordSize;

        const std::size_t local = entry.localOffset;
        if (Get(bytes, local, 4) != kLocalSignature) Refuse("a broken local header");
        // The local header has its own name and extra lengths, and its extra field may differ from
        // the directory's, so the start of the data is worked out from the local ones.
        entry.dataOffset = local + 30 + Get(bytes, local + 26, 2) + Get(bytes, local + 28, 2);
        entry.localEnd = entry.dataOffset + entry.compressedSize;
        // Flag bit 3 means a data descriptor follows the data: CRC and two sizes, 12 bytes, or 16
        // with the optional signature in front. With data at 50 and 100 compressed bytes, the
        // record ends at 162 or 166.
        if ((entry.flags & 0x0008) != 0)
            entry.localEnd += Get(bytes, entry.localEnd, 4) == kDescriptorSignature ? 16 : 12;
        if (entry.localEnd > directoryOffset) Refuse("a local record past the directory");
        layout.entries.push_back(std::move(entry));
    }
    if (at != end) Refuse("a directory of another size than its end record says");

    // The directory may list entries in another order than they are stored, so the check for gaps
    // needs them sorted by offset. The pointers stay good because `entries` no longer grows.
    std::vector<const Entry*> byOffset;
    for (const Entry& entry : layout.entries) byOffset.push_back(&entry);
    std::sort(byOffset.begin(), byOffset.end(),
              [](const Entry* a, const Entry* b) { return a->localOffset < b->localOffset; });
    // Walks the records end to end: each must start where the one before ended, which rules out
    // overlaps as well as gaps. If the first ends at 120, the second must start at 120. An archive
    // without entries passes with its directory at 0.
    std::size_t next = 0;
    for (const Entry* entry : byOffset) {
        if (entry->localOffset != next) Refuse("bytes between the local records");
        next = entry->localEnd;
    }
    if (next != directoryOffset) Refuse("bytes between the local records and the directory");
    return layout;
}

// Returns the entry's uncompressed bytes, proved against the directory's size and CRC-32.
// SignPackage hashes these, so that digest does not depend on how the entry was compressed.
std::string Contents(const std::string& bytes, const Entry& entry) {
    const std::string stored = bytes.substr(entry.dataOffset, entry.compressedSize);
    std::string contents;
    if (entry.method == 0) {
        contents = stored;
    } else if (entry.method == 8) {
        contents.resize(entry.uncompressedSize);
        z_stream stream{};
        // Negative window bits select raw deflate, the form ZIP stores, without zlib's header and
        // checksum.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) Fail("no inflater");
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
        stream.avail_in = static_cast<uInt>(stored.size());
        stream.next_out = reinterpret_cast<Bytef*>(contents.data());
        stream.avail_out = static_cast<uInt>(contents.size());
        // The output buffer has the full expected size, so one call with Z_FINISH must reach the
        // end of the stream. Data that would inflate to more or less than that size fails the
        // check below.
        const int status = inflate(&stream, Z_FINISH);
        const bool whole = status == Z_STREAM_END && stream.total_out == contents.size();
        inflateEnd(&stream);
        if (!whole) Refuse(entry.name + " does not inflate to its size");
    } else {
        Refuse(entry.name + " is neither stored nor deflated");
    }
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(contents.data()),
                           static_cast<uInt>(contents.size()));
    if (contents.size() != entry.uncompressedSize || crc != entry.crc)
        Refuse(entry.name + " does not match its size and CRC-32");
    return contents;
}

const EVP_MD* Md(DigestAlgorithm algorithm) {
    switch (algorithm) {
        case DigestAlgorithm::Sha256:
            return EVP_sha256();
        case DigestAlgorithm::Sha384:
            return EVP_sha384();
        case DigestAlgorithm::Sha512:
            return EVP_sha512();
    }
    Fail("no such digest algorithm");
}

// Returns the raw hash bytes, not hex: 32, 48 or 64 of them depending on the algorithm. The buffer
// has room for the largest digest OpenSSL offers.
std::string Digest(DigestAlgorithm algorithm, const char* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, Md(algorithm), nullptr) != 1) Fail("no digest");
    return std::string(reinterpret_cast<const char*>(digest), length);
}
std::string Digest(DigestAlgorithm algorithm, const std::string& bytes) {
    return Digest(algorithm, bytes.data(), bytes.size());
}

// The HashMethod attribute of the block map's root.
std::string HashMethodOf(const std::string& blockMap) {
    // A plain text search instead of an XML parse. When the root is not found, the second search
    // starts at npos and finds nothing either, so one check covers both.
    const std::size_t root = blockMap.find("<BlockMap");
    const std::size_t rootEnd = blockMap.find('>', root);
    if (root == std::string::npos || rootEnd == std::string::npos) Refuse("no BlockMap element");
    const std::string element = blockMap.substr(root, rootEnd - root);
    constexpr std::string_view kAttribute = "HashMethod=";
    // The attribute, not the end of another's name: XML white space before it.
    const auto spaceBefore = [&element](std::size_t at) {
        return std::string_view(" \t\r\n").find(element[at - 1]) != std::string_view::npos;
    };
    // A name that merely ends in the same letters, such as XHashMethod=, is skipped and the search
    // goes on one character later.
    std::size_t attribute = element.find(kAttribute);
    while (attribute != std::string::npos && !spaceBefore(attribute))
        attribute = element.find(kAttribute, attribute + 1);
    if (attribute == std::string::npos) Refuse("a block map without HashMethod");
    const std::size_t open = attribute + kAttribute.size();
    const char quote = open < element.size() ? element[open] : '\0';
    const std::size_t close =
        (quote == '"' || quote == '\'') ? element.find(quote, open + 1) : std::string::npos;
    if (close == std::string::npos) Refuse("a block map whose HashMethod is not quoted");
    return element.substr(open + 1, close - open - 1);
}

// Compares the whole URI exactly. An unknown one gives nullopt, which SignPackage refuses even
// when its options name another algorithm to hash with.
std::optional<DigestAlgorithm> DigestAlgorithmOf(const std::string& hashMethod) {
    if (hashMethod == "http://www.w3.org/2001/04/xmlenc#sha256") return DigestAlgorithm::Sha256;
    if (hashMethod == "http://www.w3.org/2001/04/xmldsig-more#sha384")
        return DigestAlgorithm::Sha384;
    if (hashMethod == "http://www.w3.org/2001/04/xmlenc#sha512") return DigestAlgorithm::Sha512;
    return std::nullopt;
}

// DER: tag, definite length, contents.
std::string Der(unsigned char tag, const std::string& contents) {
    std::string encoded(1, static_cast<char>(tag));
    const std::size_t length = contents.size();
    // Lengths below 0x80 take one octet. Longer ones take a count octet with the high bit set,
    // then the length in big-endian order with no leading zeros: 300 bytes of contents give 82 01
    // 2C.
    if (length < 0x80) {
        encoded += static_cast<char>(length);
    } else {
        std::string octets;
        for (std::size_t rest = length; rest != 0; rest >>= 8)
            octets.insert(octets.begin(), static_cast<char>(rest & 0xFF));
        encoded += static_cast<char>(0x80 | octets.size());
        encoded += octets;
    }
    return encoded + contents;
}
std::string DerSequence(const std::string& contents) {
    return Der(0x30, contents);
}
std::string DerOctets(const std::string& contents) {
    return Der(0x04, contents);
}
// The encoding already contains the tag and length, so it goes into a sequence as it is. OpenSSL
// allocates the buffer, which is freed once copied.
std::string DerOid(const ASN1_OBJECT& object) {
    unsigned char* bytes = nullptr;
    const int length = i2d_ASN1_OBJECT(&object, &bytes);
    if (length <= 0) Fail("cannot encode an object id");
    std::string der(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    OPENSSL_free(bytes);
    return der;
}

struct ObjectFree {
    void operator()(ASN1_OBJECT* object) const noexcept { ASN1_OBJECT_free(object); }
};
using Object = std::unique_ptr<ASN1_OBJECT, ObjectFree>;
// The 1 accepts only dotted numbers, not OpenSSL's names. The caller owns the object and must
// release() it where OpenSSL takes it over.
Object NewObject(const char* dotted) {
    Object object(OBJ_txt2obj(dotted, 1));
    if (!object) Fail(std::string("no object id ") + dotted);
    return object;
}

// SpcIndirectDataContent: the subject interface package and the digest of the archive's parts.
std::string IndirectData(SignedFormat format, DigestAlgorithm algorithm,
                         const std::string& digests) {
    const auto* sip = format == SignedFormat::Bundle ? kBundleSip : kPackageSip;
    const std::string zero = Der(0x02, std::string(1, '\0'));
    // The explicit length 4 keeps the zero bytes of the integer, which would otherwise end the
    // string. The sequence comes to 6 + 18 + 5 * 3 = 39 bytes of contents.
    const std::string sipInfo =
        DerSequence(Der(0x02, std::string("\x01\x01\x00\x00", 4)) +
                    DerOctets(std::string(reinterpret_cast<const char*>(sip), 16)) + zero + zero +
                    zero + zero + zero);
    const std::string data = DerSequence(DerOid(*NewObject(kSipInfoOid)) + sipInfo);
    // The algorithm written here must be the one that made `digests`. The object from OBJ_nid2obj
    // belongs to OpenSSL's own table and is not freed. The NULL after it stands for absent
    // parameters.
    const std::string algorithmId =
        DerSequence(DerOid(*OBJ_nid2obj(EVP_MD_get_type(Md(algorithm)))) + Der(0x05, {}));
    return DerSequence(data + DerSequence(algorithmId + DerOctets(digests)));
}

// The length of a DER element's tag and length octets.
std::size_t DerHeaderSize(const std::string& der) {
    const auto first = static_cast<unsigned char>(der.at(1));
    return first < 0x80 ? 2 : 2 + (first & 0x7F);
}

struct Pkcs7Free {
    void operator()(PKCS7* pkcs7) const noexcept { PKCS7_free(pkcs7); }
};
using Pkcs7 = std::unique_ptr<PKCS7, Pkcs7Free>;

// A PKCS#7 SignedData whose content is `indirectData`, signed by `signer` over the signed
// attributes, whose messageDigest is the hash of the content's value without its own tag and
// length; with `timestamp` over the signature when there is one.
std::string SignedData(const std::string& indirectData, DigestAlgorithm algorithm,
                       const SigningCertificate& signer,
                       const std::optional<TimestampSpec>& timestamp) {
    Pkcs7 signedData(PKCS7_new());
    if (!signedData || PKCS7_set_type(signedData.get(), NID_pkcs7_signed) != 1)
        Fail("no SignedData");
    // `info` belongs to signedData and must not be freed here. The certificates added below are
    // counted references, so the caller keeps its own.
    PKCS7_SIGNER_INFO* info = PKCS7_add_signature(signedData.get(), signer.certificate.get(),
                                                  signer.key.get(), Md(algorithm));
    if (info == nullptr || PKCS7_add_certificate(signedData.get(), signer.certificate.get()) != 1)
        Fail("cannot add the signer");
    for (const Certificate& certificate : signer.chain)
        if (PKCS7_add_certificate(signedData.get(), certificate.get()) != 1)
            Fail("cannot add the chain");

    // The attribute takes over the object, hence release(). The unique_ptr would otherwise free it
    // a second time.
    if (PKCS7_add_signed_attribute(info, NID_pkcs9_contentType, V_ASN1_OBJECT,
                                   NewObject(kIndirectDataOid).release()) != 1)
        Fail("cannot add the content type");
    // An empty SpcSpOpusInfo, as signing tools write it.
    ASN1_STRING* opus = ASN1_STRING_type_new(V_ASN1_SEQUENCE);
    // A string of type V_ASN1_SEQUENCE holds the complete encoding, tag and length included, so
    // the empty sequence is the two bytes 30 00.
    if (opus == nullptr || ASN1_STRING_set(opus, "\x30\x00", 2) != 1) Fail("no memory");
    ASN1_OBJECT* opusObject = NewObject(kOpusInfoOid).release();
    // With length -1 OpenSSL copies the string passed in, and it copies the object as well, so
    // both are freed here whether or not the call succeeded.
    X509_ATTRIBUTE* opusAttribute =
        X509_ATTRIBUTE_create_by_OBJ(nullptr, opusObject, V_ASN1_SEQUENCE, opus, -1);
    ASN1_OBJECT_free(opusObject);
    ASN1_STRING_free(opus);
    // X509at_add1_attr stores a duplicate, which is why our own attribute is freed afterwards.
    if (opusAttribute == nullptr || X509at_add1_attr(&info->auth_attr, opusAttribute) == nullptr)
        Fail("cannot add the opus info");
    X509_ATTRIBUTE_free(opusAttribute);

    // The hash starts after the outer header: for content beginning 30 82 01 2C the first four
    // bytes are left out. It is set by hand because the content never runs through OpenSSL's own
    // data pass.
    const std::size_t header = DerHeaderSize(indirectData);
    const std::string contentDigest =
        Digest(algorithm, indirectData.data() + header, indirectData.size() - header);
    ASN1_OCTET_STRING* digest = ASN1_OCTET_STRING_new();
    if (digest == nullptr ||
        ASN1_OCTET_STRING_set(digest, reinterpret_cast<const unsigned char*>(contentDigest.data()),
                              static_cast<int>(contentDigest.size())) != 1 ||
        PKCS7_add_signed_attribute(info, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, digest) != 1)
        Fail("cannot add the message digest");
    // Signs the encoded attributes, not the content, so every signed attribute must be in place by
    // now. The timestamp covers the signature this call produces and can only come after it.
    if (PKCS7_SIGNER_INFO_sign(info) != 1) Fail("cannot sign");
    if (timestamp) AddTimestamp(*signedData, *info, *timestamp);

    // The content type is not one OpenSSL's PKCS7 knows, so the value goes in as a generic ASN.1
    // value holding the finished DER. ASN1_TYPE_set hands `value` to `other`, and `content` then
    // owns `other`.
    Pkcs7 content(PKCS7_new());
    ASN1_STRING* value = ASN1_STRING_type_new(V_ASN1_SEQUENCE);
    ASN1_TYPE* other = ASN1_TYPE_new();
    if (!content || value == nullptr || other == nullptr ||
        ASN1_STRING_set(value, indirectData.data(), static_cast<int>(indirectData.size())) != 1)
        Fail("no memory");
    ASN1_TYPE_set(other, V_ASN1_SEQUENCE, value);
    ASN1_OBJECT_free(content->type);
    content->type = NewObject(kIndirectDataOid).release();
    content->d.other = other;
    if (PKCS7_set_content(signedData.get(), content.get()) != 1) Fail("cannot set the content");
    (void)content.release();  // the SignedData owns it now

    unsigned char* der = nullptr;
    const int length = i2d_PKCS7(signedData.get(), &der);
    if (length <= 0) Fail("cannot encode the SignedData");
    std::string encoded(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return encoded;
}

std::uint32_t Crc(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// 1980-01-01 00:00, the earliest DOS time: the signature's records carry no clock time.
constexpr std::uint16_t kDosTime = 0;
// Year since 1980, month and day, packed from bit 9, bit 5 and bit 0, which gives 0x21. Month and
// day count from 1, so a plain zero would not be a date.
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

// The data is stored, not deflated, so both sizes are the same. The flags are 0: CRC and sizes
// stand in the header and no data descriptor follows, which makes the record 30 bytes plus name
// and data.
std::string LocalRecord(const std::string& name, const std::string& data) {
    return Little(4, kLocalSignature) + Little(2, 20) + Little(2, 0) + Little(2, 0) +
           Little(2, kDosTime) + Little(2, kDosDate) + Little(4, Crc(data)) +
           Little(4, static_cast<std::uint32_t>(data.size())) +
           Little(4, static_cast<std::uint32_t>(data.size())) +
           Little(2, static_cast<std::uint32_t>(name.size())) + Little(2, 0) + name + data;
}

// Must agree with LocalRecord on CRC, sizes, method and time. `localOffset` is where that local
// record finally lies in the signed archive.
std::string DirectoryRecord(const std::string& name, const std::string& data,
                            std::size_t localOffset) {
    return Little(4, kDirectorySignature) + Little(2, 20) + Little(2, 20) + Little(2, 0) +
           Little(2, 0) + Little(2, kDosTime) + Little(2, kDosDate) + Little(4, Crc(data)) +
           Little(4, static_cast<std::uint32_t>(data.size())) +
           Little(4, static_cast<std::uint32_t>(data.size())) +
           Little(2, static_cast<std::uint32_t>(name.size())) + Little(2, 0) + Little(2, 0) +
           Little(2, 0) + Little(2, 0) + Little(4, 0) +
           Little(4, static_cast<std::uint32_t>(localOffset)) + name;
}

}  // namespace

void SignPackage(const std::string& path, const SigningCertificate& signer,
                 const SigningOptions& options) {
    const std::string bytes = ReadFile(path);
    const Layout layout = ReadLayout(bytes);
    if (layout.Find(kSignaturePart) != nullptr) Refuse("the archive is signed already");
    const Entry* contentTypes = layout.Find(kContentTypesPart);
    const Entry* blockMap = layout.Find(kBlockMapPart);
    if (contentTypes == nullptr) Refuse("no [Content_Types].xml");
    if (blockMap == nullptr) Refuse("no AppxBlockMap.xml");
    const std::string contentTypesXml = Contents(bytes, *contentTypes);
    // The Override has to be there beforehand: the signature covers the digest of this part, so it
    // could not be added afterwards without breaking that digest.
    if (contentTypesXml.find("PartName=\"/AppxSignature.p7x\"") == std::string::npos)
        Refuse("[Content_Types].xml has no Override for /AppxSignature.p7x");
    const std::string blockMapXml = Contents(bytes, *blockMap);
    const std::string hashMethod = HashMethodOf(blockMapXml);
    const std::optional<DigestAlgorithm> blockMapAlgorithm = DigestAlgorithmOf(hashMethod);
    if (!blockMapAlgorithm) Refuse("the block map's HashMethod " + hashMethod);
    const DigestAlgorithm algorithm = options.digestAlgorithm.value_or(*blockMapAlgorithm);

    // The archive before the signature is added: its local records, then its directory and
    // end record as they are, which is what they are "as if the signature were absent".
    std::string digests = "APPX";
    digests += "AXPC" + Digest(algorithm, bytes.data(), layout.directoryOffset);
    digests += "AXCD" + Digest(algorithm, bytes.data() + layout.directoryOffset,
                               bytes.size() - layout.directoryOffset);
    // These are hashes of the uncompressed parts, while the two above cover the archive's bytes.
    // With SHA-256 the string is 4 + 4 * (4 + 32) = 148 bytes long, and a catalog adds 36.
    digests += "AXCT" + Digest(algorithm, contentTypesXml);
    digests += "AXBM" + Digest(algorithm, blockMapXml);
    if (const Entry* catalog = layout.Find(kCatalogPart))
        digests += "AXCI" + Digest(algorithm, Contents(bytes, *catalog));
    const std::string signature =
        options.prefix + SignedData(IndirectData(options.format, algorithm, digests), algorithm,
                                    signer, options.timestamp);

    // Where the signature's local record goes, and the records after it, which move by its size.
    std::size_t insertAt = layout.directoryOffset;
    std::size_t lastRecord = layout.entries.size();  // its directory record goes before this one
    // Takes the entry stored last, which need not be the one listed last. With records at 0, 100
    // and 250, the directory at 400 and a signature record of 1000 bytes, the signature goes to
    // 250, the old record there moves to 1250 and the directory to 1400.
    if (options.notLastEntry) {
        if (layout.entries.empty()) Refuse("no entry to put the signature before");
        insertAt = 0;
        for (const Entry& entry : layout.entries) insertAt = std::max(insertAt, entry.localOffset);
        lastRecord = layout.entries.size() - 1;
    }
    const std::string local = LocalRecord(kSignaturePart, signature);
    std::string directory;
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const Entry& entry = layout.entries[i];
        if (i == lastRecord) directory += DirectoryRecord(kSignaturePart, signature, insertAt);
        std::string record = bytes.substr(entry.recordOffset, entry.recordSize);
        // Only records at or after the insertion point move, and only their local offset at 42
        // changes. Without the option the signature follows all records, so every directory record
        // is copied unchanged.
        if (entry.localOffset >= insertAt && options.notLastEntry)
            Put(record, 42, 4, static_cast<std::uint32_t>(entry.localOffset + local.size()));
        directory += record;
    }
    if (lastRecord == layout.entries.size())
        directory += DirectoryRecord(kSignaturePart, signature, insertAt);

    const std::size_t directoryOffset = layout.directoryOffset + local.size();
    // All-ones values are reserved as ZIP64 markers, so reaching them is already too much. Local
    // offsets are smaller than the directory's, so this also covers those narrowed to 32 bits
    // above.
    if (directoryOffset + directory.size() >= 0xFFFFFFFF || layout.entries.size() + 1 >= 0xFFFF)
        Refuse("the signed archive would need ZIP64");
    // Starts from the old end record and changes only the two entry counts, the directory's size
    // and its offset.
    std::string endRecord = bytes.substr(layout.endOffset);
    Put(endRecord, 8, 2, static_cast<std::uint32_t>(layout.entries.size() + 1));
    Put(endRecord, 10, 2, static_cast<std::uint32_t>(layout.entries.size() + 1));
    Put(endRecord, 12, 4, static_cast<std::uint32_t>(directory.size()));
    Put(endRecord, 16, 4, static_cast<std::uint32_t>(directoryOffset));

    WriteFile(path, bytes.substr(0, insertAt) + local +
                        bytes.substr(insertAt, layout.directoryOffset - insertAt) + directory +
                        endRecord);
}

void ChangeStoredEntry(const std::string& path, const std::string& name,
                       const std::function<std::string(std::string)>& edit) {
    std::string bytes = ReadFile(path);
    const Layout layout = ReadLayout(bytes);
    const Entry* entry = layout.Find(name);
    if (entry == nullptr) Fail("no entry " + name + " to change");
    if (entry->method != 0) Fail(name + " is not stored");
    const std::string changed = edit(bytes.substr(entry->dataOffset, entry->compressedSize));
    // A different length would move every later record and make the stored offsets wrong, so it is
    // rejected before anything is patched.
    if (changed.size() != entry->compressedSize) Fail("a change of " + name + "'s size");
    bytes.replace(entry->dataOffset, changed.size(), changed);
    const std::uint32_t crc = Crc(changed);
    // With a data descriptor the local header may hold 0 in place of the CRC. It is updated only
    // if it held the real one, so a zero there stays zero.
    if (Get(bytes, entry->localOffset + 14, 4) == entry->crc)
        Put(bytes, entry->localOffset + 14, 4, crc);
    if ((entry->flags & 0x0008) != 0) {
        const std::size_t descriptor = entry->dataOffset + entry->compressedSize;
        // The CRC is the descriptor's first field, or follows the 4-byte signature when there is
        // one.
        Put(bytes, descriptor + (Get(bytes, descriptor, 4) == kDescriptorSignature ? 4 : 0), 4,
            crc);
    }
    Put(bytes, entry->recordOffset + 16, 4, crc);
    WriteFile(path, bytes);
}

// Touches only the external attributes at offset 38. For an entry other than the signature, the
// bytes hashed under AXPC stay the same while those under AXCD change.
void ChangeDirectoryRecord(const std::string& path, const std::string& name) {
    std::string bytes = ReadFile(path);
    const Layout layout = ReadLayout(bytes);
    const Entry* entry = layout.Find(name);
    if (entry == nullptr) Fail("no entry " + name + " to change");
    const std::size_t attributes = entry->recordOffset + 38;
    // XOR changes the value whatever it was before; a second call restores it.
    Put(bytes, attributes, 4, Get(bytes, attributes, 4) ^ 0x20);  // the DOS archive bit
    WriteFile(path, bytes);
}

}  // namespace kelvo::testing
