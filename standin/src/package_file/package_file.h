// The stand-in's reader of package files (.msix/.appx): a ZIP archive whose root holds
// AppxManifest.xml. It reads the package identity, dependencies, framework flag and URI
// protocols, and fails with the HRESULTs and texts the platform's deployment reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <platform_sdk.h>

namespace standin::package_file {

class PackageSource;

// The platform's deployment codes for package files.
constexpr HRESULT kOpenPackageFailed =
    static_cast<HRESULT>(0x80073CF0u);  // ERROR_INSTALL_OPEN_PACKAGE_FAILED
constexpr HRESULT kInvalidPackage =
    static_cast<HRESULT>(0x80073CF2u);  // ERROR_INSTALL_INVALID_PACKAGE
constexpr HRESULT kInvalidManifest = static_cast<HRESULT>(0x80080204u);  // APPX_E_INVALID_MANIFEST

// The largest AppxManifest.xml accepted, in uncompressed bytes.
constexpr std::uint64_t kMaxManifestBytes = 1u << 20;

// The most entries, and the largest central directory, of an archive that is read: a library
// that opens an archive holds every entry of its central directory in memory.
constexpr std::uint64_t kMaxArchiveEntries = 100000;
constexpr std::uint64_t kMaxCentralDirectoryBytes = 32u << 20;

struct PackageDependency {
    std::u16string name;
    std::u16string publisher;
    std::uint64_t minVersion = 0;  // Major << 48 | Minor << 32 | Build << 16 | Revision
    bool optional = false;         // uap6:Optional: the package deploys without it
};

// A device family the package targets, and the lowest OS version it needs there.
struct TargetDeviceFamily {
    std::u16string name;
    std::uint64_t minVersion = 0;
};

// The main package that an optional package belongs to.
struct MainPackageDependency {
    std::u16string name;
    std::u16string publisher;  // the optional package's own when the manifest names none
};

struct PackageManifest {
    std::u16string name;
    std::u16string publisher;
    std::uint64_t version = 0;  // Major << 48 | Minor << 32 | Build << 16 | Revision
    std::uint32_t processorArchitecture = PROCESSOR_ARCHITECTURE_NEUTRAL;
    std::u16string resourceId;
    bool isFramework = false;
    bool isResourcePackage = false;  // Properties/ResourcePackage; a ResourceId alone is not one
    std::vector<TargetDeviceFamily> targetDeviceFamilies;
    std::optional<MainPackageDependency> mainPackage;  // only an optional package has one
    std::vector<PackageDependency> dependencies;
    std::vector<std::u16string> protocols;  // URI scheme names, as the manifest writes them
    // SHA-256 of the whole file, lower-case hex: tells the same package from a rebuilt one.
    std::string contentHash;
};

// Why a package file could not be read, as a failed deployment reports it:
// kOpenPackageFailed when the file cannot be opened (extended: 0x80070003 missing directory,
// 0x80070002 missing file, 0x80070005 access denied), is no ZIP archive the reader takes
// (OPC_E_ZIP_*) or its footprint fails (APPX_E_* for required parts and the block map, OPC_E_*
// for the content types); kInvalidPackage when the manifest is malformed or its identity
// invalid (extended: the same code); kInvalidManifest (extended: the same) for a broken schema
// rule of its device families, main package or dependency versions; ERROR_INSTALL_FAILED when
// a file fails its block map as it is staged (APPX_E_BLOCK_HASH_INVALID, APPX_E_CORRUPT_CONTENT,
// ERROR_INVALID_DATA).
struct ReadError {
    HRESULT errorCode = kOpenPackageFailed;
    HRESULT extendedErrorCode = kOpenPackageFailed;
    std::u16string errorText;
};

class ReadResult {
public:
    ReadResult(PackageManifest manifest) : value_(std::move(manifest)) {}  // NOLINT: implicit
    ReadResult(ReadError error) : value_(std::move(error)) {}              // NOLINT: implicit

    bool ok() const noexcept { return std::holds_alternative<PackageManifest>(value_); }
    // Only when ok().
    const PackageManifest& manifest() const { return std::get<PackageManifest>(value_); }
    // Only when !ok().
    const ReadError& error() const { return std::get<ReadError>(value_); }

private:
    std::variant<PackageManifest, ReadError> value_;
};

struct TrustList;

// Whether a package without a signature is read: the deployment service refuses one, the
// package reader's own view of a file does not ask for one.
enum class UnsignedPackages { Read, Refused };

// Reads the package file at the host path `path`, checking its signature against `trust`.
// Never throws for bad input; the file is treated as hostile (bounded manifest and signature, no
// DTD processing, entry names are only compared).
ReadResult Read(const std::string& path, const TrustList& trust,
                UnsignedPackages unsignedPackages = UnsignedPackages::Read);
// The same, trusting only the certificates that KELVO_STANDIN_TRUST names.
ReadResult Read(const std::string& path);
// The same for a package file already open (a payload in place in its bundle); `path` names it
// in messages.
ReadResult Read(PackageSource file, const std::string& path, const TrustList& trust,
                UnsignedPackages unsignedPackages = UnsignedPackages::Read);

// Reads every file that the package's block map lists, as staging the package does, checking
// each 64 KiB block against its hash: the failure of the first bad block, or none. The file is
// opened and its footprint checked anew.
// `contentHash` is the SHA-256 its read gave: a file that changed since is refused.
std::optional<ReadError> CheckPayload(const std::string& path, const std::string& contentHash);

}  // namespace standin::package_file
