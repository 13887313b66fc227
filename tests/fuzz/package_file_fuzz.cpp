// The stand-in's package-file reader on hostile files: any bytes as a whole file, or any text
// as the manifest of a well-formed archive. It must answer, never crash or hang, and answer
// either a manifest with an identity or one of the platform's two package-file errors.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "package_file/package_file.h"
#include "support/package_builder.h"

namespace {

using kelvo::fuzz::Broken;
namespace package_file = standin::package_file;

const std::string& ScratchPath() {
    static const std::string path = "/tmp/kelvo-fuzz-package-" + std::to_string(getpid()) + ".msix";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelvo::fuzz::Input input(data, size);
    const bool manifestOnly = (input.Byte() & 1) != 0;
    const std::string bytes = input.Rest();
    if (manifestOnly)
        kelvo::testing::WritePackageWithManifest(ScratchPath(), bytes);
    else
        kelvo::testing::WriteFile(ScratchPath(), bytes);

    const package_file::ReadResult read = package_file::Read(ScratchPath());
    if (read.ok()) {
        const package_file::PackageManifest& manifest = read.manifest();
        if (manifest.name.empty() || manifest.publisher.empty())
            Broken("a manifest read without its identity");
        if (manifest.contentHash.size() != 64) Broken("a manifest read without its hash");
    } else {
        const package_file::ReadError& error = read.error();
        if (error.errorCode != package_file::kOpenPackageFailed &&
            error.errorCode != package_file::kInvalidPackage)
            Broken("a package-file error the platform does not report");
        if (error.errorText.empty()) Broken("a package-file error without its text");
    }
    return 0;
}
