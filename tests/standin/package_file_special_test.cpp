// Package paths that are no package file, or archives made to exhaust their reader: FIFOs,
// devices, directories and sockets are refused before anything is read from them; a huge file
// that is no archive is refused from its end; an archive is bounded by its number of entries.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>

#include "package_file/package_file.h"
#include "package_file/read_error.h"
#include "runtime/trace.h"
#include "support/package_builder.h"

namespace standin::package_file {
namespace {

using kelvo::testing::ArchiveEntry;
using kelvo::testing::PackageArchiveEntries;
using kelvo::testing::PackageLayout;
using kelvo::testing::ScratchDirectory;
using kelvo::testing::WriteFile;

std::string TextOf(const ReadResult& result) {
    return result.ok() ? std::string("<read>") : Utf8(result.error().errorText);
}

// Reads `path` on another thread. When the read does not answer in a minute (it blocked on
// the file), `unblock` is run so that the test can end and report it.
ReadResult ReadGuarded(const std::string& path, void (*unblock)(const std::string&)) {
    auto reading = std::async(std::launch::async, [path] { return Read(path); });
    if (reading.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        ADD_FAILURE() << "the read of " << path << " blocked";
        unblock(path);
    }
    return reading.get();
}

// A writer that opens and closes the FIFO ends a reader blocked in opening or reading it.
void OpenAsWriter(const std::string& path) {
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
}

// A Unix socket bound at `path`; -1 when the system refuses one.
int BindSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(PackageFileSpecial, WhatIsNoRegularFileIsRefusedWithoutBlocking) {
    ScratchDirectory scratch;
    const std::string fifo = scratch.File("pipe.msix");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = scratch.File("s.msix");
    const int socket = BindSocket(socketPath);
    const struct {
        std::string path;
        const char* kind;
    } cases[] = {
        {fifo, "a named pipe (FIFO)"},
        {"/dev/null", "a character device"},
        {"/dev/zero", "a character device"},
        {scratch.path(), "a directory"},
        {socket >= 0 ? socketPath : std::string(), "a socket"},
    };
    for (const auto& c : cases) {
        if (c.path.empty()) continue;  // no socket on this system
        SCOPED_TRACE(c.path);

        const ReadResult result = ReadGuarded(c.path, OpenAsWriter);

        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().errorCode, kOpenPackageFailed);
        EXPECT_EQ(result.error().extendedErrorCode, kAccessDenied);
        EXPECT_EQ(TextOf(result), "error 0x80070005: Opening file from location: " + c.path +
                                      " failed with error: Access is denied. It is " + c.kind +
                                      ", not a package file.");
    }
    if (socket >= 0) ::close(socket);
}

// 20 GB of nothing: refused from its last bytes. Read whole, it took half a minute.
TEST(PackageFileSpecial, AHugeFileThatIsNoArchiveIsRefusedFromItsEnd) {
    ScratchDirectory scratch;
    const std::string path = scratch.File("huge.msix");
    WriteFile(path, "");
    if (::truncate(path.c_str(), 20ll << 30) != 0) GTEST_SKIP() << "no sparse file of 20 GB here";

    const ReadResult result = Read(path);

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().extendedErrorCode, kZipMissingEndOfCentralDirectory);
    EXPECT_EQ(TextOf(result), "error 0x8051100F: Opening the package from location " + path +
                                  " failed. It has no end of central directory.");
}

// A ZIP archive written byte by byte: `count` stored entries (empty files, the manifest and the
// footprint that lists them), and an end record whose entry count and central directory can be
// made to lie.
class RawArchive {
public:
    RawArchive(std::uint64_t count, const std::string& manifest) {
        PackageLayout layout;
        layout.manifestXml = manifest;
        layout.manifestCompressed = false;
        for (std::uint64_t i = 3; i < count; ++i)
            layout.payload.push_back({"f" + std::to_string(i) + ".dat", "", false});
        for (ArchiveEntry& entry : PackageArchiveEntries(layout)) AddEntry(entry.name, entry.bytes);
    }

    // The end records claim `entries` (default: the true count); beyond 65535 entries the end
    // record defers to the ZIP64 records, which `withZip64Records` false leaves out.
    std::string Bytes(std::uint64_t entries = 0, bool withZip64Records = true) const {
        std::string bytes = locals_ + central_;
        const std::uint64_t claimed = entries != 0 ? entries : count_;
        const bool zip64 = claimed > 0xFFFF;
        if (zip64 && withZip64Records) {
            const std::uint64_t recordOffset = bytes.size();
            Append(bytes, 0x06064b50, 4);
            Append(bytes, 44, 8);  // the size of the rest of the record
            Append(bytes, 45, 2);  // version made by
            Append(bytes, 45, 2);  // version needed
            Append(bytes, 0, 8);   // disk numbers
            Append(bytes, claimed, 8);
            Append(bytes, claimed, 8);
            Append(bytes, central_.size(), 8);
            Append(bytes, locals_.size(), 8);
            Append(bytes, 0x07064b50, 4);
            Append(bytes, 0, 4);
            Append(bytes, recordOffset, 8);
            Append(bytes, 1, 4);  // disks
        }
        Append(bytes, 0x06054b50, 4);
        Append(bytes, 0, 4);  // disk numbers
        Append(bytes, zip64 ? 0xFFFF : claimed, 2);
        Append(bytes, zip64 ? 0xFFFF : claimed, 2);
        Append(bytes, central_.size(), 4);
        Append(bytes, locals_.size(), 4);
        Append(bytes, 0, 2);
        return bytes;
    }

private:
    static void Append(std::string& bytes, std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    }

    static std::uint32_t Crc32(const std::string& data) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const char byte : data) {
            crc ^= static_cast<unsigned char>(byte);
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

    void AddEntry(const std::string& name, const std::string& data) {
        const std::uint32_t crc = Crc32(data);
        const std::uint64_t offset = locals_.size();
        Append(locals_, 0x04034b50, 4);
        Append(locals_, 20, 2);  // version needed
        Append(locals_, 0, 2);   // flags
        Append(locals_, 0, 2);   // stored
        Append(locals_, 0, 4);   // time and date
        Append(locals_, crc, 4);
        Append(locals_, data.size(), 4);
        Append(locals_, data.size(), 4);
        Append(locals_, name.size(), 2);
        Append(locals_, 0, 2);
        locals_ += name + data;

        Append(central_, 0x02014b50, 4);
        Append(central_, 20, 2);  // version made by
        Append(central_, 20, 2);  // version needed
        Append(central_, 0, 2);
        Append(central_, 0, 2);
        Append(central_, 0, 4);
        Append(central_, crc, 4);
        Append(central_, data.size(), 4);
        Append(central_, data.size(), 4);
        Append(central_, name.size(), 2);
        Append(central_, 0, 2);  // extra
        Append(central_, 0, 2);  // comment
        Append(central_, 0, 2);  // disk
        Append(central_, 0, 2);  // internal attributes
        Append(central_, 0, 4);  // external attributes
        Append(central_, offset, 4);
        central_ += name;
        ++count_;
    }

    std::string locals_;
    std::string central_;
    std::uint64_t count_ = 0;
};

TEST(PackageFileSpecial, ArchivesAreBoundedByTheirNumberOfEntries) {
    const std::string manifest =
        "<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/windows10\">"
        "<Identity Name=\"Contoso.App\" Publisher=\"CN=C\" Version=\"1.0.0.0\"/></Package>";
    const RawArchive atLimit(kMaxArchiveEntries, manifest);
    const RawArchive overLimit(kMaxArchiveEntries + 1, manifest);
    const RawArchive small(3, manifest);
    const struct {
        const char* what;
        std::string bytes;
        std::string refusal;  // empty: read
    } cases[] = {
        {"at the limit", atLimit.Bytes(), ""},
        {"one over the limit", overLimit.Bytes(),
         "error 0x80511009: Opening the package from location {} failed. It has 100001 entries, "
         "more than the limit of 100000."},
        {"a small archive that claims more entries than its directory holds", small.Bytes(1000),
         "error 0x80511002: Opening the package from location {} failed. Its central directory "
         "is too small for the entries it claims."},
        {"a claim of ZIP64 without its records", small.Bytes(70000, false),
         "error 0x8051100F: Opening the package from location {} failed. Its ZIP64 end of "
         "central directory locator is missing."},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch.File("many.msix");
        WriteFile(path, c.bytes);

        const ReadResult result = Read(path);

        if (c.refusal.empty()) {
            ASSERT_TRUE(result.ok()) << TextOf(result);
            EXPECT_EQ(result.manifest().name, u"Contoso.App");
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().errorCode, kOpenPackageFailed);
        std::string expected = c.refusal;
        expected.replace(expected.find("{}"), 2, path);
        EXPECT_EQ(TextOf(result), expected);
    }
}

}  // namespace
}  // namespace standin::package_file
