#include "fuzz/archive_bytes.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kelvo::fuzz {
namespace {

constexpr char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Override PartName=\"/AppxManifest.xml\" "
    "ContentType=\"application/vnd.ms-appx.manifest+xml\"/>"
    "<Override PartName=\"/AppxBlockMap.xml\" "
    "ContentType=\"application/vnd.ms-appx.blockmap+xml\"/>"
    "</Types>";

constexpr char kBlockMap[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<BlockMap xmlns=\"http://schemas.microsoft.com/appx/2010/blockmap\" "
    "HashMethod=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>";

void Append(std::string& bytes, std::uint64_t value, int count) {
    char little[8];
    for (int i = 0; i < count; ++i) little[i] = static_cast<char>(value >> (8 * i));
    bytes.append(little, static_cast<std::size_t>(count));
}

// One raw deflate stream for every input: made once, reset for each manifest.
class Deflater {
public:
    Deflater() {
        if (deflateInit2(&stream_, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() { deflateEnd(&stream_); }

    std::string Deflate(const std::string& data) {
        deflateReset(&stream_);
        std::string out(deflateBound(&stream_, data.size()), '\0');
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream_.avail_in = static_cast<uInt>(data.size());
        stream_.next_out = reinterpret_cast<Bytef*>(out.data());
        stream_.avail_out = static_cast<uInt>(out.size());
        if (deflate(&stream_, Z_FINISH) != Z_STREAM_END)
            throw std::runtime_error("deflate did not finish");
        out.resize(stream_.total_out);
        return out;
    }

private:
    z_stream stream_{};
};

struct Entry {
    const char* name;
    const std::string* data;
    bool deflated;
};

}  // namespace

std::string PackageArchiveBytes(const std::string& manifest, bool deflated,
                                const std::optional<std::string>& signature) {
    static Deflater deflater;
    static const std::string contentTypes = kContentTypes;
    static const std::string blockMap = kBlockMap;
    std::vector<Entry> entries{{"AppxManifest.xml", &manifest, deflated},
                               {"[Content_Types].xml", &contentTypes, false},
                               {"AppxBlockMap.xml", &blockMap, false}};
    if (signature) entries.push_back({"AppxSignature.p7x", &*signature, false});
    // Kept between inputs, so that their memory is reused.
    static std::string locals;
    static std::string central;
    locals.clear();
    central.clear();
    for (const Entry& entry : entries) {
        const std::string& data = *entry.data;
        const std::string stored = entry.deflated ? deflater.Deflate(data) : std::string();
        const std::string& written = entry.deflated ? stored : data;
        const auto crc =
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        const std::string name = entry.name;
        const std::uint64_t offset = locals.size();
        const int method = entry.deflated ? 8 : 0;
        Append(locals, 0x04034b50, 4);
        Append(locals, 20, 2);
        Append(locals, 0, 2);
        Append(locals, method, 2);
        Append(locals, 0, 4);  // time and date
        Append(locals, crc, 4);
        Append(locals, written.size(), 4);
        Append(locals, data.size(), 4);
        Append(locals, name.size(), 2);
        Append(locals, 0, 2);
        locals += name;
        locals += written;

        Append(central, 0x02014b50, 4);
        Append(central, 20, 2);
        Append(central, 20, 2);
        Append(central, 0, 2);
        Append(central, method, 2);
        Append(central, 0, 4);
        Append(central, crc, 4);
        Append(central, written.size(), 4);
        Append(central, data.size(), 4);
        Append(central, name.size(), 2);
        Append(central, 0, 6);  // extra and comment lengths, disk
        Append(central, 0, 2);  // internal attributes
        Append(central, 0, 4);  // external attributes
        Append(central, offset, 4);
        central += name;
    }
    std::string bytes;
    bytes.reserve(locals.size() + central.size() + 22);
    bytes += locals;
    bytes += central;
    Append(bytes, 0x06054b50, 4);
    Append(bytes, 0, 4);
    Append(bytes, entries.size(), 2);
    Append(bytes, entries.size(), 2);
    Append(bytes, central.size(), 4);
    Append(bytes, locals.size(), 4);
    Append(bytes, 0, 2);
    return bytes;
}

}  // namespace kelvo::fuzz
