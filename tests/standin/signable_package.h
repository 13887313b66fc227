// A package archive the signer takes, for the signing tests: a deflated manifest and payload,
// a stored payload, and the footprint stored (so that a test can change it in place after
// signing), with the signature's Override in the content types.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/package_builder.h"

namespace kelvo::testing {

inline constexpr char kSignablePublisher[] = "CN=Contoso Software, O=Contoso Ltd., C=US";

inline std::string SignableContentTypes(bool withSignature = true) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"txt\" ContentType=\"text/plain\"/>"
               "<Override PartName=\"/AppxManifest.xml\" "
               "ContentType=\"application/vnd.ms-appx.manifest+xml\"/>"
               "<Override PartName=\"/AppxBlockMap.xml\" "
               "ContentType=\"application/vnd.ms-appx.blockmap+xml\"/>") +
           (withSignature ? "<Override PartName=\"/AppxSignature.p7x\" "
                            "ContentType=\"application/vnd.ms-appx.signature\"/>"
                          : "") +
           "</Types>";
}

// Only the root's HashMethod: what a signer reads of a block map.
inline std::string SignableBlockMap(const std::string& hashMethod) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<BlockMap xmlns=\"http://schemas.microsoft.com/appx/2010/blockmap\" HashMethod=\"" +
           hashMethod + "\"/>";
}

inline std::vector<ArchiveEntry> SignableEntries(const std::string& hashMethod) {
    PackageSpec package;
    package.name = "Contoso.App";
    package.publisher = kSignablePublisher;
    return {{"AppxManifest.xml", ManifestXml(package)},
            {"deflated.txt", std::string(70000, 'd') + "end"},
            {"stored.txt", "stored payload", false},
            {"[Content_Types].xml", SignableContentTypes(), false},
            {"AppxBlockMap.xml", SignableBlockMap(hashMethod), false}};
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace kelvo::testing
