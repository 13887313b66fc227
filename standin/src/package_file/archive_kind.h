// Whether an archive is read as a package (AppxManifest.xml, every file in its block map) or as
// a bundle (AppxMetadata/AppxBundleManifest.xml, the only file its block map lists, and the
// bundle's subject interface in its signature).
#pragma once

namespace standin::package_file {

enum class ArchiveKind { kPackage, kBundle };

}  // namespace standin::package_file
