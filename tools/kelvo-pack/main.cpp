// kelvo-pack <folder> <package file>: packs the folder's AppxManifest.xml and its other files
// (the payload, in folders too) into a package file, with the block map and content types
// computed from them. The folder holds no footprint file of its own.
// kelvo-pack --bundle <bundle file> <version> <folder>...: packs each folder so, and stores the
// packages in a bundle of that version, whose manifest describes each from its AppxManifest.xml
// (a ResourcePackage with its languages, else an application package); the bundle takes the
// first package's Name and Publisher. Neither the bundle nor its packages are signed: a signing
// tool signs the bundle.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "support/bundle_builder.h"
#include "support/package_builder.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw std::runtime_error("cannot read " + file.string());
    return bytes;
}

bool IsFootprintName(const std::string& name) {
    return name == "AppxBlockMap.xml" || name == "[Content_Types].xml" ||
           name == "AppxSignature.p7x" || name == "AppxMetadata/CodeIntegrity.cat";
}

kelvo::testing::PackageLayout LayoutOfFolder(const fs::path& folder) {
    kelvo::testing::PackageLayout layout;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::u8string name = entry.path().lexically_relative(folder).generic_u8string();
        names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());  // the same bytes whatever order the folder lists
    bool hasManifest = false;
    for (const std::string& name : names) {
        if (IsFootprintName(name))
            throw std::runtime_error(name + " is made by kelvo-pack; remove it from the folder");
        std::string bytes = Contents(folder / fs::path(std::u8string(name.begin(), name.end())));
        if (name == "AppxManifest.xml") {
            layout.manifestXml = std::move(bytes);
            hasManifest = true;
        } else {
            layout.payload.push_back({name, std::move(bytes)});
        }
    }
    if (!hasManifest) throw std::runtime_error("the folder has no AppxManifest.xml");
    return layout;
}

std::string Text(const pugi::xml_node& node) {
    return node.text().as_string();
}

// The payload as the bundle's manifest describes it, from the package's own manifest.
kelvo::testing::BundlePayloadSpec PayloadOf(const std::string& manifestXml,
                                            const std::string& file) {
    pugi::xml_document document;
    if (!document.load_buffer(manifestXml.data(), manifestXml.size()))
        throw std::runtime_error("its AppxManifest.xml is not XML");
    const pugi::xml_node package = document.child("Package");
    const pugi::xml_node identity = package.child("Identity");
    if (!identity) throw std::runtime_error("its AppxManifest.xml has no Identity");
    kelvo::testing::BundlePayloadSpec payload;
    payload.file = file;
    payload.package.name = identity.attribute("Name").as_string();
    payload.package.publisher = identity.attribute("Publisher").as_string();
    payload.package.version = identity.attribute("Version").as_string();
    if (const auto architecture = identity.attribute("ProcessorArchitecture"))
        payload.package.architecture = architecture.as_string();
    if (const auto resourceId = identity.attribute("ResourceId"))
        payload.package.resourceId = resourceId.as_string();
    const std::string resource = Text(package.child("Properties").child("ResourcePackage"));
    if (resource == "true" || resource == "1") {
        payload.type = "resource";
        payload.package.isResourcePackage = true;
        for (const pugi::xml_node language : package.child("Resources").children("Resource"))
            if (const auto tag = language.attribute("Language"))
                payload.languages.emplace_back(tag.as_string());
    }
    return payload;
}

void WriteBundleOfFolders(const fs::path& bundleFile, const std::string& version,
                          const std::vector<fs::path>& folders) {
    const fs::path parts = fs::path(bundleFile) += ".parts";
    fs::remove_all(parts);
    fs::create_directories(parts);
    kelvo::testing::BundleSpec bundle;
    bundle.version = version;
    bundle.sign = false;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const kelvo::testing::PackageLayout layout = LayoutOfFolder(folders[i]);
        const std::u8string file = (parts / (std::to_string(i) + ".appx")).u8string();
        kelvo::testing::WritePackageLayout(std::string(file.begin(), file.end()), layout);
        bundle.payloads.push_back(
            PayloadOf(layout.manifestXml, std::string(file.begin(), file.end())));
    }
    bundle.name = bundle.payloads.front().package.name;
    bundle.publisher = bundle.payloads.front().package.publisher;
    const std::u8string directory = parts.u8string();
    const kelvo::testing::WrittenBundle written =
        kelvo::testing::WriteBundle(bundle, std::string(directory.begin(), directory.end()));
    fs::rename(fs::path(std::u8string(written.path.begin(), written.path.end())), bundleFile);
    fs::remove_all(parts);
}

}  // namespace

int main(int argc, char** argv) {
    const bool bundle = argc >= 2 && std::string(argv[1]) == "--bundle";
    if ((!bundle && argc != 3) || (bundle && argc < 5)) {
        std::cerr << "usage: kelvo-pack <folder> <package file>\n"
                     "       kelvo-pack --bundle <bundle file> <version> <folder>...\n";
        return 2;
    }
    try {
        if (bundle) {
            WriteBundleOfFolders(argv[2], argv[3], std::vector<fs::path>(argv + 4, argv + argc));
        } else {
            kelvo::testing::WritePackageLayout(argv[2], LayoutOfFolder(argv[1]));
        }
    } catch (const std::exception& error) {
        std::cerr << "kelvo-pack: " << argv[bundle ? 2 : 1] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
