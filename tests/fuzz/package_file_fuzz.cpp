// The stand-in's package-file reader on hostile files: any bytes as a whole file (read as a
// bundle too when it looks like one), any text as the manifest of a well-formed archive, or any
// bytes as its signature. It must answer, never
// crash or hang, and answer either a manifest with an identity or one of the platform's
// package-file errors.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/archive_bytes.h"
#include "fuzz/fuzz_input.h"
#include "package_file/bundle_file.h"
#include "package_file/package_file.h"
#include "package_file/trust_list.h"

namespace {

using kelvo::fuzz::Broken;
namespace package_file = standin::package_file;

constexpr char kSignedManifest[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/windows10\">"
    "<Identity Name=\"Contoso.Notes\" Publisher=\"CN=Contoso Software, O=Contoso Ltd., C=US\" "
    "Version=\"1.0.0.0\"/>"
    "<Properties><DisplayName>Notes</DisplayName><PublisherDisplayName>Contoso</"
    "PublisherDisplayName>"
    "<Logo>logo.png</Logo></Properties></Package>";

// One file in memory for every input, named by its descriptor: each input costs a write (and a
// cut when it is shorter than the last), and nothing on a disk.
class Scratch {
public:
    Scratch() : fd_(::memfd_create("kelvo-fuzz-package", MFD_CLOEXEC)) {
        if (fd_ < 0) Broken("no memory file for the inputs");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }

    const std::string& Write(const std::string& bytes) {
        // Cut only when the file would be longer than the input: a write lengthens it.
        if (bytes.size() < size_ && ::ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0)
            Broken("the memory file cannot be cut");
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote =
                ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (wrote <= 0) Broken("the memory file cannot be written");
            done += static_cast<std::size_t>(wrote);
        }
        size_ = bytes.size();
        return path_;
    }

private:
    int fd_;
    std::string path_;
    std::size_t size_ = 0;  // of the file
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The archive library converts each entry's time through the time zone, which the C
    // library otherwise looks up in the file system every time.
    static const bool zoned = ::setenv("TZ", "UTC", 0) == 0;
    static_cast<void>(zoned);
    static Scratch scratch;
    kelvo::fuzz::Input input(data, size);
    // Bit 0: the rest is a manifest inside a well-formed archive, else the whole file; bit 1:
    // that manifest is stored rather than deflated; bit 2 (with bit 0): the rest is instead the
    // DER after "PKCX" of the archive's AppxSignature.p7x, beside a valid manifest.
    const std::uint8_t flags = input.Byte();
    const std::string bytes = input.Rest();
    std::string file = bytes;
    if ((flags & 5) == 5)
        file = kelvo::fuzz::PackageArchiveBytes(kSignedManifest, (flags & 2) == 0, "PKCX" + bytes);
    else if ((flags & 1) != 0)
        file = kelvo::fuzz::PackageArchiveBytes(bytes, (flags & 2) == 0);
    const std::string& path = scratch.Write(file);

    // A deployment reads as a bundle what has a bundle's manifest and no package's: the bundle's
    // reader on the same file answers a bundle or one of the platform's errors.
    if (package_file::IsBundle(path)) {
        static const package_file::TrustList trust = package_file::LoadTrustList({});
        const auto bundle = package_file::ReadBundle(path, trust);
        if (const auto* error = std::get_if<package_file::ReadError>(&bundle)) {
            if (error->errorText.empty()) Broken("a bundle error without its text");
        } else if (std::get<package_file::BundleFile>(bundle).payloads.empty()) {
            Broken("a bundle read without its packages");
        }
    }

    const package_file::ReadResult read = package_file::Read(path);
    if (read.ok()) {
        const package_file::PackageManifest& manifest = read.manifest();
        if (manifest.name.empty() || manifest.publisher.empty())
            Broken("a manifest read without its identity");
        if (manifest.contentHash.size() != 64) Broken("a manifest read without its hash");
        // Staging reads the rest of a package that opened: refused as staging refuses, or not.
        const auto payload = package_file::CheckPayload(path, manifest.contentHash);
        if (payload &&
            (payload->errorCode != static_cast<HRESULT>(0x80073CF9u) || payload->errorText.empty()))
            Broken("a payload error the platform does not report");
    } else {
        const package_file::ReadError& error = read.error();
        // An untrusted root is reported with its own code twice.
        if (error.errorCode != package_file::kOpenPackageFailed &&
            error.errorCode != package_file::kInvalidPackage &&
            error.errorCode != package_file::kInvalidManifest &&
            error.errorCode != static_cast<HRESULT>(0x800B0109u))
            Broken("a package-file error the platform does not report");
        if (error.errorText.empty()) Broken("a package-file error without its text");
    }
    return 0;
}
