// Package archives written with libzip.
#include <zip.h>

#include <ctime>
#include <memory>
#include <stdexcept>

#include "support/package_builder.h"

namespace kelvo::testing {
namespace {

// A fixed modification time keeps equal descriptions bitwise identical.
constexpr time_t kEntryTime = 1700000000;

struct ArchiveDiscarder {
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};

}  // namespace

void WriteArchive(const std::string& path, const std::vector<ArchiveEntry>& entries) {
    if (entries.empty()) {
        // libzip writes no file for an empty archive: the end record alone is one.
        WriteFile(path, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
        return;
    }
    int error = 0;
    std::unique_ptr<zip_t, ArchiveDiscarder> archive(
        zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) throw std::runtime_error("cannot create the archive " + path);
    for (const ArchiveEntry& entry : entries) {
        // The buffers stay alive until zip_close below, which is when libzip reads them.
        zip_source_t* source =
            zip_source_buffer(archive.get(), entry.bytes.data(), entry.bytes.size(), 0);
        if (source == nullptr) throw std::runtime_error("cannot add " + entry.name);
        const zip_int64_t index =
            zip_file_add(archive.get(), entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw std::runtime_error("cannot add " + entry.name + ": " +
                                     zip_strerror(archive.get()));
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive.get(), at,
                                     entry.compressed ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0 ||
            zip_file_set_mtime(archive.get(), at, kEntryTime, 0) != 0)
            throw std::runtime_error("cannot set up " + entry.name);
    }
    if (zip_close(archive.get()) != 0)
        throw std::runtime_error("cannot write the archive " + path + ": " +
                                 zip_strerror(archive.get()));
    (void)archive.release();  // zip_close freed it
}

}  // namespace kelvo::testing
