#include "package_file/package_file.h"

#include "package_file/manifest_parser.h"
#include "package_file/package_archive.h"
#include "package_file/package_source.h"
#include "package_file/read_error.h"

namespace standin::package_file {

namespace {

ReadResult FromArchive(std::variant<PackageArchive, ReadError> archive, const std::string& path) {
    if (auto* error = std::get_if<ReadError>(&archive)) return std::move(*error);
    PackageArchive& contents = std::get<PackageArchive>(archive);

    auto parsed = ParseManifest(contents.manifest);
    if (auto* problem = std::get_if<ManifestProblem>(&parsed)) {
        const std::string what =
            "AppxManifest.xml in " + path + " is not valid: " + problem->reason + ".";
        return problem->schemaRule ? InvalidManifest(what) : InvalidPackage(what);
    }
    PackageManifest& manifest = std::get<PackageManifest>(parsed);
    manifest.contentHash = std::move(contents.contentHash);
    return std::move(manifest);
}

}  // namespace

ReadResult Read(const std::string& path) {
    return FromArchive(ReadPackageArchive(path), path);
}

ReadResult Read(PackageSource file, const std::string& path) {
    return FromArchive(ReadPackageArchive(std::move(file), path), path);
}

std::optional<ReadError> CheckPayload(const std::string& path) {
    return CheckPackageBlocks(path);
}

}  // namespace standin::package_file
