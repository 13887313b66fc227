// kelvo-pack <folder> <package file>: packs the folder's AppxManifest.xml and its other files
// (the payload, in folders too) into a package file, with the block map and content types
// computed from them. The folder holds no footprint file of its own.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kelvo-pack <folder> <package file>\n";
        return 2;
    }
    try {
        kelvo::testing::WritePackageLayout(argv[2], LayoutOfFolder(argv[1]));
    } catch (const std::exception& error) {
        std::cerr << "kelvo-pack: " << argv[1] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
