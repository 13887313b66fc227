// ZIP archives for tests written with libzip. A deflated entry is deflated here, block by block,
// and handed to libzip as data already compressed: libzip copies it as it is.
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "support/builder_parts.h"
#include "support/package_builder.h"

namespace kelvo::testing {
namespace {

// A fixed modification time keeps equal descriptions bitwise identical.
constexpr time_t kEntryTime = 1700000000;

struct ArchiveDiscarder {
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};

// An entry's deflated bytes, with what libzip must be told of them to take them as they are.
struct Compressed {
    std::string bytes;
    zip_uint64_t size = 0;
    zip_uint32_t crc = 0;
    zip_uint64_t position = 0;
};

zip_int64_t ServeCompressed(void* state, void* data, zip_uint64_t length,
                            zip_source_cmd_t command) {
    auto* entry = static_cast<Compressed*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            entry->position = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const zip_uint64_t count =
                std::min<zip_uint64_t>(length, entry->bytes.size() - entry->position);
            std::memcpy(data, entry->bytes.data() + entry->position, count);
            entry->position += count;
            return static_cast<zip_int64_t>(count);
        }
        case ZIP_SOURCE_STAT: {
            auto* status = static_cast<zip_stat_t*>(data);
            zip_stat_init(status);
            status->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD |
                            ZIP_STAT_CRC | ZIP_STAT_MTIME;
            status->size = entry->size;
            status->comp_size = entry->bytes.size();
            status->comp_method = ZIP_CM_DEFLATE;
            status->crc = entry->crc;
            status->mtime = kEntryTime;
            return sizeof *status;
        }
        case ZIP_SOURCE_ERROR:
            return 2 * sizeof(int);
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE;
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        default:
            return -1;
    }
}

}  // namespace

void WriteArchive(const std::string& path, const std::vector<ArchiveEntry>& entries) {
    if (entries.empty()) {
        // libzip writes no file for an empty archive: the end record alone is one.
        WriteFile(path, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
        return;
    }
    // Alive until zip_close below, which is when libzip reads them.
    std::vector<std::unique_ptr<Compressed>> compressed;
    int error = 0;
    std::unique_ptr<zip_t, ArchiveDiscarder> archive(
        zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) throw std::runtime_error("cannot create the archive " + path);
    for (const ArchiveEntry& entry : entries) {
        zip_source_t* source = nullptr;
        if (entry.compressed) {
            compressed.push_back(std::make_unique<Compressed>());
            Compressed& data = *compressed.back();
            data.bytes = DeflateInBlocks(entry.bytes).bytes;
            data.size = entry.bytes.size();
            data.crc = static_cast<zip_uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(entry.bytes.data()),
                      static_cast<uInt>(entry.bytes.size())));
            source = zip_source_function(archive.get(), ServeCompressed, &data);
        } else {
            source = zip_source_buffer(archive.get(), entry.bytes.data(), entry.bytes.size(), 0);
        }
        if (source == nullptr) throw std::runtime_error("cannot add " + entry.name);
        const zip_int64_t index =
            zip_file_add(archive.get(), entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw std::runtime_error("cannot add " + entry.name + ": " +
                                     zip_strerror(archive.get()));
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if ((!entry.compressed &&
             zip_set_file_compression(archive.get(), at, ZIP_CM_STORE, 0) != 0) ||
            zip_file_set_mtime(archive.get(), at, kEntryTime, 0) != 0)
            throw std::runtime_error("cannot set up " + entry.name);
    }
    if (zip_close(archive.get()) != 0)
        throw std::runtime_error("cannot write the archive " + path + ": " +
                                 zip_strerror(archive.get()));
    (void)archive.release();  // zip_close freed it
}

}  // namespace kelvo::testing
