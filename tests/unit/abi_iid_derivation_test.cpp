// The identifiers of the parameterized interfaces in the library's declarations, derived again
// from their type signatures as the runtime derives them: a name-based UUID (version 5, SHA-1)
// in the runtime's namespace for parameterized interfaces, over the signature's UTF-8 without a
// terminating NUL. The stand-in implements the same declarations, so only a derivation of this
// kind, independent of them, can catch a wrong identifier.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/abi/deployment.h"
#include "platform/abi/launcher.h"

namespace kelvo::abi {
namespace {

// The runtime's namespace for parameterized interface ids, in RFC 4122 byte order.
constexpr std::array<std::uint8_t, 16> kParameterizedNamespace = {
    0x11, 0xf4, 0x7a, 0xd5, 0x7b, 0x73, 0x42, 0xc0, 0xab, 0xae, 0x87, 0x8b, 0x1e, 0x16, 0xad, 0xee};

// The ids of the generic interfaces and delegates themselves.
constexpr GUID kAsyncOperation = {
    0x9fc2b0bb, 0xe446, 0x44e2, {0xaa, 0x61, 0x9c, 0xab, 0x8f, 0x63, 0x6a, 0xf2}};
constexpr GUID kAsyncOperationCompletedHandler = {
    0xfcdcf02c, 0xe5d8, 0x4478, {0x91, 0x5a, 0x4d, 0x90, 0xb7, 0x4b, 0x83, 0xa5}};
constexpr GUID kAsyncOperationWithProgress = {
    0xb5d036d7, 0xe297, 0x498f, {0xba, 0x60, 0x02, 0x89, 0xe7, 0x6e, 0x23, 0xdd}};
constexpr GUID kAsyncOperationWithProgressCompletedHandler = {
    0xe85df41d, 0x6aa7, 0x46e3, {0xa8, 0xe2, 0xf0, 0x09, 0xd8, 0x40, 0xc6, 0x27}};
constexpr GUID kAsyncOperationProgressHandler = {
    0x55690902, 0x0aab, 0x421a, {0x87, 0x78, 0xf8, 0xce, 0x50, 0x26, 0xd7, 0x58}};
constexpr GUID kIterable = {
    0xfaa585ea, 0x6214, 0x4217, {0xaf, 0xda, 0x7f, 0x46, 0xde, 0x58, 0x69, 0xb3}};
constexpr GUID kIterator = {
    0x6a79e863, 0x4300, 0x459a, {0x99, 0x66, 0xcb, 0xb6, 0x60, 0x96, 0x3e, 0xe1}};

std::string Braced(const GUID& id) {
    char text[39];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                  id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return text;
}

std::string PInterface(const GUID& generic, std::initializer_list<std::string> arguments) {
    std::string signature = "pinterface(" + Braced(generic);
    for (const std::string& argument : arguments) signature += ";" + argument;
    return signature + ")";
}

// A runtime class is signed by its name and the id of its default interface, taken from our
// declarations: a wrong one there changes every id derived from it.
template <class DefaultInterface>
std::string RuntimeClass(const char* name) {
    return std::string("rc(") + name + ";" + Braced(IidOf<DefaultInterface>()) + ")";
}

const std::string kDeploymentProgress =
    "struct(Windows.Management.Deployment.DeploymentProgress;"
    "enum(Windows.Management.Deployment.DeploymentProgressState;i4);u4)";

GUID DerivedIid(const std::string& signature) {
    std::vector<std::uint8_t> input(kParameterizedNamespace.begin(), kParameterizedNamespace.end());
    input.insert(input.end(), signature.begin(), signature.end());
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha1(), nullptr),
              1);
    EXPECT_EQ(length, 20u);
    digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x50);  // version 5
    digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);  // RFC 4122 variant
    GUID id{};
    id.Data1 = static_cast<decltype(id.Data1)>(std::uint32_t{digest[0]} << 24 |
                                               std::uint32_t{digest[1]} << 16 |
                                               std::uint32_t{digest[2]} << 8 | digest[3]);
    id.Data2 = static_cast<std::uint16_t>(digest[4] << 8 | digest[5]);
    id.Data3 = static_cast<std::uint16_t>(digest[6] << 8 | digest[7]);
    for (int i = 0; i < 8; ++i) id.Data4[i] = digest[8 + i];
    return id;
}

struct Instance {
    const char* name;
    GUID declared;
    std::string signature;
};

std::vector<Instance> EveryParameterizedInterface() {
    const std::string deploymentResult =
        RuntimeClass<IDeploymentResult>("Windows.Management.Deployment.DeploymentResult");
    const std::string uri = RuntimeClass<IUriRuntimeClass>("Windows.Foundation.Uri");
    const std::string package = RuntimeClass<IPackage>("Windows.ApplicationModel.Package");
    const std::string packageUser = RuntimeClass<IPackageUserInformation>(
        "Windows.Management.Deployment.PackageUserInformation");
    return {
        {"IAsyncOperationWithProgress<DeploymentResult, DeploymentProgress>",
         IidOf<IDeploymentOperation>(),
         PInterface(kAsyncOperationWithProgress, {deploymentResult, kDeploymentProgress})},
        {"AsyncOperationWithProgressCompletedHandler<DeploymentResult, DeploymentProgress>",
         IidOf<IDeploymentCompletedHandler>(),
         PInterface(kAsyncOperationWithProgressCompletedHandler,
                    {deploymentResult, kDeploymentProgress})},
        {"AsyncOperationProgressHandler<DeploymentResult, DeploymentProgress>",
         IidOf<IDeploymentProgressHandler>(),
         PInterface(kAsyncOperationProgressHandler, {deploymentResult, kDeploymentProgress})},
        {"IAsyncOperation<Boolean>", IidOf<ILaunchOperation>(),
         PInterface(kAsyncOperation, {"b1"})},
        {"AsyncOperationCompletedHandler<Boolean>", IidOf<ILaunchCompletedHandler>(),
         PInterface(kAsyncOperationCompletedHandler, {"b1"})},
        {"IIterable<Uri>", IidOf<IIterable<IUriRuntimeClass*>>(), PInterface(kIterable, {uri})},
        {"IIterator<Uri>", IidOf<IIterator<IUriRuntimeClass*>>(), PInterface(kIterator, {uri})},
        {"IIterable<String>", IidOf<IIterable<HSTRING>>(), PInterface(kIterable, {"string"})},
        {"IIterator<String>", IidOf<IIterator<HSTRING>>(), PInterface(kIterator, {"string"})},
        {"IIterable<Package>", IidOf<IIterable<IPackage*>>(), PInterface(kIterable, {package})},
        {"IIterator<Package>", IidOf<IIterator<IPackage*>>(), PInterface(kIterator, {package})},
        {"IIterable<PackageUserInformation>", IidOf<IIterable<IPackageUserInformation*>>(),
         PInterface(kIterable, {packageUser})},
        {"IIterator<PackageUserInformation>", IidOf<IIterator<IPackageUserInformation*>>(),
         PInterface(kIterator, {packageUser})},
    };
}

TEST(ParameterizedInterfaceIds, EveryDeclaredIdIsTheOneItsSignatureDerives) {
    for (const Instance& instance : EveryParameterizedInterface()) {
        SCOPED_TRACE(instance.name);
        EXPECT_EQ(Braced(DerivedIid(instance.signature)), Braced(instance.declared))
            << instance.signature;
    }
}

// The derivation is exact: a signature that differs in any of these details derives another id,
// so the comparison above cannot pass by a loose match.
TEST(ParameterizedInterfaceIds, ASignatureThatDiffersInAnyDetailDerivesAnotherId) {
    const std::string uri = RuntimeClass<IUriRuntimeClass>("Windows.Foundation.Uri");
    const std::string deploymentResult =
        RuntimeClass<IDeploymentResult>("Windows.Management.Deployment.DeploymentResult");
    const struct {
        const char* why;
        std::string signature;
        GUID declared;
    } nearMisses[] = {
        {"String for string", PInterface(kIterable, {"String"}), IidOf<IIterable<HSTRING>>()},
        {"a space after the separator", "pinterface(" + Braced(kIterable) + "; string)",
         IidOf<IIterable<HSTRING>>()},
        {"the terminating NUL hashed", PInterface(kIterable, {"string"}) + std::string(1, '\0'),
         IidOf<IIterable<HSTRING>>()},
        {"the default interface without rc(...)",
         PInterface(kIterable, {Braced(IidOf<IUriRuntimeClass>())}),
         IidOf<IIterable<IUriRuntimeClass*>>()},
        {"the iterator's generic id for the iterable's", PInterface(kIterator, {uri}),
         IidOf<IIterable<IUriRuntimeClass*>>()},
        {"u4 for the progress state's i4",
         PInterface(kAsyncOperationWithProgress,
                    {deploymentResult,
                     "struct(Windows.Management.Deployment.DeploymentProgress;"
                     "enum(Windows.Management.Deployment.DeploymentProgressState;u4);u4)"}),
         IidOf<IDeploymentOperation>()},
    };
    for (const auto& nearMiss : nearMisses) {
        SCOPED_TRACE(nearMiss.why);
        EXPECT_NE(Braced(DerivedIid(nearMiss.signature)), Braced(nearMiss.declared));
    }
}

}  // namespace
}  // namespace kelvo::abi
