// Bundles: their manifest and its schema, the packages a machine takes from them, and their
// payloads read in place as packages of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "package_file/bundle_choice.h"
#include "package_file/bundle_manifest.h"
#include "package_file/bundle_payload.h"
#include "package_file/package_file.h"
#include "package_file/package_source.h"
#include "package_file/trust_list.h"
#include "package_file/zip_directory.h"
#include "package_file/zip_structure.h"
#include "runtime/trace.h"
#include "support/bundle_builder.h"
#include "support/test_certificates.h"

namespace standin::package_file {
namespace {

using kelvo::testing::BundlePayloadSpec;
using kelvo::testing::BundleSpec;
using kelvo::testing::PackageSpec;
using kelvo::testing::ScratchDirectory;
using kelvo::testing::WriteBundle;

// The payloads are signed by the test support's certificates.
TrustList TrustingTheTestRoot() {
    return LoadTrustList({kelvo::testing::CertificateDer(*kelvo::testing::TestRootCertificate())});
}
using kelvo::testing::WrittenBundle;

constexpr std::uint64_t Version(std::uint16_t major, std::uint16_t minor, std::uint16_t build,
                                std::uint16_t revision) {
    return std::uint64_t{major} << 48 | std::uint64_t{minor} << 32 | std::uint64_t{build} << 16 |
           revision;
}

// Complete and valid by itself, so a case that uses it is refused for its other parts.
constexpr char kIdentity[] =
    "<Identity Name=\"Contoso.App\" Publisher=\"CN=Contoso\" Version=\"1.0.0.0\"/>";
// Package 1 of every manifest that WithPackage builds. Its mixed-case FileName also serves the
// repeated file name case, which gives app_X64.APPX to a second package.
constexpr char kApplication[] =
    "<Package Type=\"application\" Version=\"1.0.0.0\" Architecture=\"x64\" "
    "FileName=\"App_x64.appx\" Offset=\"100\" Size=\"2000\"/>";

// Puts the namespace and SchemaVersion around the body. The body goes in as it is, so callers must
// pass XML that is already escaped, such as &amp; for an ampersand.
std::string Bundle(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<Bundle xmlns=\"http://schemas.microsoft.com/appx/2013/bundle\" "
           "SchemaVersion=\"1.0\">" +
           body + "</Bundle>";
}
std::string WithPackages(const std::string& packages) {
    return Bundle(std::string(kIdentity) + "<Packages>" + packages + "</Packages>");
}
// An application package beside one Package element whose attributes are `attributes`.
std::string WithPackage(const std::string& attributes) {
    // The element under test comes second, which is why the expected reasons speak of Package 2.
    // The application package in front is needed because an element without Type counts as a
    // resource package, and a bundle of resource packages alone is refused for that instead.
    return WithPackages(std::string(kApplication) + "<Package " + attributes + "/>");
}
std::string ManyPackages(std::size_t count) {
    std::string packages;
    // The number keeps the file names apart, p0.appx, p1.appx and so on, as a repeated FileName
    // would be a reason for refusal by itself.
    for (std::size_t i = 0; i < count; ++i)
        packages += "<Package Type=\"application\" Version=\"1.0.0.0\" FileName=\"p" +
                    std::to_string(i) + ".appx\" Size=\"1\"/>";
    return WithPackages(packages);
}

// A gtest assertion that returns cannot stand in a function with a result, so a refusal is
// recorded with ADD_FAILURE and an empty manifest goes back. The test runs on, which is why
// callers that index the packages assert their count first.
BundleManifest ParsedOk(const std::string& xml) {
    auto parsed = ParseBundleManifest(xml);
    if (auto* problem = std::get_if<ManifestProblem>(&parsed)) {
        ADD_FAILURE() << problem->reason;
        return {};
    }
    // Moving the variant makes std::get yield an rvalue, so the manifest is moved out and not
    // copied.
    return std::get<BundleManifest>(std::move(parsed));
}

TEST(PackageFileBundleManifest, ReadsIdentityPackagesAndTheirResources) {
    // The first package sits at the upper edge: Offset 77 plus its Size is 18446744073709551615,
    // the largest 64-bit value. The second leaves out Type, Architecture and Offset to show what
    // each of them defaults to. OptionalBundle is in another namespace and must not count as a
    // package.
    const BundleManifest bundle = ParsedOk(
        Bundle("<Identity Name=\"Contoso.App\" Publisher=\"CN=Contoso &amp; Sons, C=US\" "
               "Version=\"2.5.0.7\"/>"
               "<Packages>"
               "<Package Type=\"application\" Version=\"2.5.0.1\" Architecture=\"arm64\" "
               "FileName=\"App_arm64.appx\" Offset=\"77\" Size=\"18446744073709551538\">"
               "<Resources><Resource Language=\"en-US\"/><Resource Scale=\"100\"/></Resources>"
               "</Package>"
               "<Package Version=\"2.5.0.2\" ResourceId=\"split.scale-200\" "
               "FileName=\"App_scale-200.appx\" "
               "Size=\"5\"><Resources><Resource Scale=\"200\"/><Resource DXFeatureLevel=\"dx11\"/>"
               "</Resources></Package>"
               "<OptionalBundle xmlns=\"urn:other\"/>"
               "</Packages>"));

    EXPECT_EQ(bundle.name, u"Contoso.App");
    // The parser has turned &amp; into a plain ampersand by now.
    EXPECT_EQ(Utf8(bundle.publisher), "CN=Contoso & Sons, C=US");
    EXPECT_EQ(bundle.version, Version(2, 5, 0, 7));
    // Fatal, because both packages are reached by index below.
    ASSERT_EQ(bundle.packages.size(), 2u);

    const BundlePackage& application = bundle.packages[0];
    EXPECT_EQ(application.type, BundlePackageType::kApplication);
    EXPECT_EQ(application.version, Version(2, 5, 0, 1));
    EXPECT_EQ(application.architecture, PROCESSOR_ARCHITECTURE_ARM64);
    EXPECT_EQ(application.resourceId, u"");
    EXPECT_EQ(application.fileName, "App_arm64.appx");
    EXPECT_EQ(application.offset, 77u);
    EXPECT_EQ(application.size, 18446744073709551538u);  // runs exactly to the last offset
    // The Resource elements keep their document order, here the language and then the scale.
    ASSERT_EQ(application.resources.size(), 2u);
    EXPECT_EQ(application.resources[0].language, "en-US");
    EXPECT_EQ(application.resources[1].scale, 100u);

    // Without Type a package is a resource package; without Offset it lies beside the bundle.
    const BundlePackage& resource = bundle.packages[1];
    EXPECT_EQ(resource.type, BundlePackageType::kResource);
    // A missing Architecture attribute means neutral.
    EXPECT_EQ(resource.architecture, PROCESSOR_ARCHITECTURE_NEUTRAL);
    EXPECT_EQ(resource.resourceId, u"split.scale-200");
    EXPECT_FALSE(resource.storedInBundle());
    ASSERT_EQ(resource.resources.size(), 2u);
    EXPECT_EQ(resource.resources[0].scale, 200u);
    EXPECT_EQ(resource.resources[1].dxFeatureLevel, DXFeatureLevel::kDx11);
}

TEST(PackageFileBundleManifest, TakesUpToTenThousandPackages) {
    // The limit itself is allowed. The refusal table goes one package further and expects the
    // reason that names 10000.
    EXPECT_EQ(ParsedOk(ManyPackages(kMaxBundlePackages)).packages.size(), kMaxBundlePackages);
}

// The document and the reason are std::string and not pointers, since many are joined at run time
// and a pointer into such a temporary would dangle.
struct Refusal {
    const char* label;
    std::string xml;
    std::string reason;
};

// Reasons are compared whole, so a change of wording in the parser shows up here. Where a document
// breaks several rules, its case also fixes which one is reported: the one with a DOCTYPE has no
// SchemaVersion, Identity or Packages either, yet the document type is named.
TEST(PackageFileBundleManifest, RefusesWhatItsSchemaDoesNotAllow) {
    const std::string app = kApplication;
    // Packages are numbered from 1 in the reasons. The bound on Size depends on Offset: with
    // Offset 16 the largest Size is 18446744073709551615 - 16 = 18446744073709551599, so
    // 18446744073709551600 is one too many. File names are compared without regard to case, and
    // the first spelling is quoted. A Package element of another namespace is not counted. The
    // last document is nothing but spaces, one byte past the limit, and is refused for its size
    // and not as malformed XML.
    const std::vector<Refusal> refusals = {
        {"another root", "<Package xmlns=\"http://schemas.microsoft.com/appx/2013/bundle\"/>",
         "the root element is not Bundle"},
        {"another namespace", "<Bundle xmlns=\"urn:bundle\" SchemaVersion=\"1.0\"/>",
         "Bundle is not in a known bundle manifest namespace"},
        {"document type",
         "<!DOCTYPE Bundle [<!ENTITY e \"x\">]>"
         "<Bundle xmlns=\"http://schemas.microsoft.com/appx/2013/bundle\"/>",
         "the document has a document type declaration"},
        {"no schema version",
         "<Bundle xmlns=\"http://schemas.microsoft.com/appx/2013/bundle\">" +
             std::string(kIdentity) + "</Bundle>",
         "Bundle has no SchemaVersion attribute"},
        {"no identity", Bundle("<Packages>" + app + "</Packages>"), "Bundle has no Identity"},
        {"two identities", Bundle(std::string(kIdentity) + kIdentity + "<Packages/>"),
         "Bundle has more than one Identity"},
        {"bad name", Bundle("<Identity Name=\"A_B\" Publisher=\"CN=C\" Version=\"1.0.0.0\"/>"),
         "the Name \"A_B\" of Identity is not a valid package name"},
        {"empty publisher",
         Bundle("<Identity Name=\"Contoso.App\" Publisher=\"\" Version=\"1.0.0.0\"/>"),
         "the Publisher of Identity must have 1 to 8192 characters"},
        {"bad bundle version",
         Bundle("<Identity Name=\"Contoso.App\" Publisher=\"CN=C\" Version=\"1.0\"/>"),
         "the Version \"1.0\" of Identity is not a version Major.Minor.Build.Revision"},
        {"no packages", Bundle(kIdentity), "Bundle has no Packages"},
        {"empty packages", Bundle(std::string(kIdentity) + "<Packages/>"),
         "Packages has no Package"},
        {"only foreign elements",
         WithPackages("<Package xmlns=\"urn:other\" Type=\"application\"/>"),
         "Packages has no Package"},
        {"too many packages", ManyPackages(kMaxBundlePackages + 1),
         "Packages has more than 10000 Package elements"},
        {"only resource packages",
         WithPackages("<Package Version=\"1.0.0.0\" FileName=\"a.appx\" Size=\"1\"/>"
                      "<Package Type=\"resource\" Version=\"1.0.0.0\" FileName=\"b.appx\" "
                      "Size=\"1\"/>"),
         "the bundle has no application package, only resource packages"},
        {"bad type",
         WithPackage("Type=\"framework\" Version=\"1.0.0.0\" FileName=\"b\" Size=\"1\""),
         "the Type \"framework\" of Package 2 is not application or resource"},
        {"no version", WithPackage("FileName=\"b\" Size=\"1\""),
         "Package 2 has no Version attribute"},
        {"bad version", WithPackage("Version=\"1.0.0.65536\" FileName=\"b\" Size=\"1\""),
         "the Version \"1.0.0.65536\" of Package 2 is not a version Major.Minor.Build.Revision"},
        {"x86a64",
         WithPackage("Version=\"1.0.0.0\" Architecture=\"x86a64\" FileName=\"b\" Size=\"1\""),
         "the Architecture \"x86a64\" of Package 2 is not x86, x64, arm, arm64 or neutral"},
        {"unknown architecture",
         WithPackage("Version=\"1.0.0.0\" Architecture=\"X64\" FileName=\"b\" Size=\"1\""),
         "the Architecture \"X64\" of Package 2 is not x86, x64, arm, arm64 or neutral"},
        {"bad resource id",
         WithPackage("Version=\"1.0.0.0\" ResourceId=\"a b\" FileName=\"b\" Size=\"1\""),
         "the ResourceId \"a b\" of Package 2 is not a valid resource id"},
        {"no file name", WithPackage("Version=\"1.0.0.0\" Size=\"1\""),
         "Package 2 has no FileName attribute"},
        {"file name with a path",
         WithPackage("Version=\"1.0.0.0\" FileName=\"../escape.appx\" Size=\"1\""),
         "the FileName \"../escape.appx\" of Package 2 is not a file name of 1 to 260 characters "
         "without a path"},
        {"file name with a drive",
         WithPackage("Version=\"1.0.0.0\" FileName=\"C:escape.appx\" Size=\"1\""),
         "the FileName \"C:escape.appx\" of Package 2 is not a file name of 1 to 260 characters "
         "without a path"},
        {"no size", WithPackage("Version=\"1.0.0.0\" FileName=\"b\" Offset=\"5\""),
         "Package 2 has no Size attribute"},
        {"negative offset",
         WithPackage("Version=\"1.0.0.0\" FileName=\"b\" Offset=\"-1\" Size=\"1\""),
         "the Offset \"-1\" of Package 2 is not a whole number from 0 to 18446744073709551615"},
        {"offset past 64 bits",
         WithPackage(
             "Version=\"1.0.0.0\" FileName=\"b\" Offset=\"18446744073709551616\" Size=\"1\""),
         "the Offset \"18446744073709551616\" of Package 2 is not a whole number from 0 to "
         "18446744073709551615"},
        {"size past the last offset",
         WithPackage(
             "Version=\"1.0.0.0\" FileName=\"b\" Offset=\"16\" Size=\"18446744073709551600\""),
         "the Size \"18446744073709551600\" of Package 2 is not a whole number from 0 to "
         "18446744073709551599"},
        {"size with a sign", WithPackage("Version=\"1.0.0.0\" FileName=\"b\" Size=\"+1\""),
         "the Size \"+1\" of Package 2 is not a whole number from 0 to 18446744073709551615"},
        {"repeated attribute",
         WithPackage("Version=\"1.0.0.0\" FileName=\"b\" Size=\"1\" Size=\"2\""),
         "the attribute Size of Package 2 is repeated"},
        {"repeated file name",
         WithPackage("Version=\"1.0.0.0\" FileName=\"app_X64.APPX\" Size=\"1\""),
         "the FileName \"App_x64.appx\" is given to more than one Package"},
        {"bad language",
         WithPackages(app + "<Package Version=\"1.0.0.0\" FileName=\"b\" Size=\"1\"><Resources>"
                            "<Resource Language=\"en_US\"/></Resources></Package>"),
         "the Language \"en_US\" of a Resource of Package 2 is not a BCP-47 tag"},
        {"bad scale",
         WithPackages(app + "<Package Version=\"1.0.0.0\" FileName=\"b\" Size=\"1\"><Resources>"
                            "<Resource Scale=\"0\"/></Resources></Package>"),
         "the Scale \"0\" of a Resource of Package 2 is not a scale above 0"},
        {"bad feature level",
         WithPackages(app + "<Package Version=\"1.0.0.0\" FileName=\"b\" Size=\"1\"><Resources>"
                            "<Resource DXFeatureLevel=\"dx13\"/></Resources></Package>"),
         "the DXFeatureLevel \"dx13\" of a Resource of Package 2 is not dx9, dx10, dx11 or dx12"},
        {"too large", std::string(kMaxManifestBytes + 1, ' '),
         "it is larger than the limit of 1048576 bytes"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.label);
        const auto parsed = ParseBundleManifest(refusal.xml);
        const auto* problem = std::get_if<ManifestProblem>(&parsed);
        // get_if gives null when the document was accepted, and the pointer is dereferenced next.
        // A failure ends the table at this case.
        ASSERT_NE(problem, nullptr);
        EXPECT_EQ(problem->reason, refusal.reason);
    }
}

// Nesting the reader does not keep, a value as long as the file allows, and as many packages as
// fit in the largest manifest: each answered, the value quoted short.
TEST(PackageFileBundleManifest, HostileManifestsAreAnsweredWithinBounds) {
    // 100000 pairs of tags at 7 bytes each make 700000 bytes, below the limit of 1048576. The
    // document is thus judged by its depth and not turned away for its size; a reader that
    // recursed once per element could run out of stack here.
    std::string nested;
    for (int i = 0; i < 100000; ++i) nested += "<x>";
    for (int i = 0; i < 100000; ++i) nested += "</x>";
    // The nested elements lie inside a Resource and have no meaning there, so the package has to
    // parse and keep the Language of that Resource.
    const BundleManifest deep = ParsedOk(
        WithPackages("<Package Type=\"application\" Version=\"1.0.0.0\" FileName=\"a\" Size=\"1\">"
                     "<Resources><Resource Language=\"en\">" +
                     nested + "</Resource></Resources></Package>"));
    ASSERT_EQ(deep.packages.size(), 1u);
    // With at(), an empty list throws and is reported as a test failure, where plain indexing
    // would be undefined.
    EXPECT_EQ(deep.packages[0].resources.at(0).language, "en");

    // Half the limit, 524288 characters, leaves room for the rest of the manifest, so the name is
    // refused for its own length and not the document for its size.
    const std::string longName(kMaxManifestBytes / 2, 'n');
    const auto named = ParseBundleManifest(
        WithPackage("Version=\"1.0.0.0\" FileName=\"" + longName + "\" Size=\"1\""));
    ASSERT_TRUE(std::holds_alternative<ManifestProblem>(named));
    // The 524288 characters are cut to the first 64 and three dots, so the reason does not grow
    // with the input.
    EXPECT_EQ(std::get<ManifestProblem>(named).reason,
              "the FileName \"" + std::string(64, 'n') +
                  "...\" of Package 2 is not a file name of 1 to 260 characters without a path");

    // The loop stops 400 bytes short of the limit to leave room for the declaration, Bundle,
    // Identity and Packages around the elements. At 60 bytes an element that makes 17469 of them,
    // well above 10000.
    std::string packages;
    // These elements have no Size and share one FileName, which are reasons for refusal too, yet
    // the count must be the one reported.
    const std::string one = "<Package Type=\"application\" Version=\"1.0.0.0\" FileName=\"a\"/>";
    while (packages.size() + one.size() < kMaxManifestBytes - 400) packages += one;
    const auto many = ParseBundleManifest(WithPackages(packages));
    ASSERT_TRUE(std::holds_alternative<ManifestProblem>(many));
    EXPECT_EQ(std::get<ManifestProblem>(many).reason,
              "Packages has more than 10000 Package elements");
}

TEST(PackageFileBundleManifest, ARefusalIsTheInvalidManifestOfTheOpenFailure) {
    // The problem is made by hand, without parsing, so this checks just how a reason is turned
    // into an error.
    const ReadError error =
        InvalidBundleManifest("/tmp/b.msixbundle", ManifestProblem{"Packages has no Package"});

    EXPECT_EQ(error.errorCode, static_cast<HRESULT>(0x80073CF0u));
    EXPECT_EQ(error.extendedErrorCode, static_cast<HRESULT>(0x80080204u));
    // The text repeats the extended code and not the main one, and adds the final period itself;
    // the reasons of a ManifestProblem therefore end without one.
    EXPECT_EQ(Utf8(error.errorText),
              "error 0x80080204: AppxMetadata/AppxBundleManifest.xml in /tmp/b.msixbundle is not "
              "valid: Packages has no Package.");
}

// ---- The packages a machine takes

BundlePackage Application(const char* fileName, std::uint32_t architecture) {
    // Sets what the choice of an application package goes by; the file name only serves to
    // recognise the chosen package.
    BundlePackage package;
    package.type = BundlePackageType::kApplication;
    package.architecture = architecture;
    package.fileName = fileName;
    return package;
}

// The type is not set, so these tests rely on a BundlePackage being a resource package by default.
BundlePackage Resource(const char* fileName, std::vector<BundleResource> resources) {
    BundlePackage package;
    package.fileName = fileName;
    package.resources = std::move(resources);
    return package;
}

// This and the two helpers below fill one qualifier each. An empty tag or std::nullopt means that
// the resource says nothing about that quality.
BundleResource Language(const char* tag) {
    return BundleResource{tag, std::nullopt, std::nullopt};
}
BundleResource Scale(std::uint32_t scale) {
    return BundleResource{{}, scale, std::nullopt};
}
BundleResource Level(DXFeatureLevel level) {
    return BundleResource{{}, std::nullopt, level};
}

// Turns a choice into names that can be compared in one step: the application package first, then
// the resource packages in the order chosen. A refusal becomes a list with the error text as its
// one element, so a failing comparison shows why nothing was chosen.
std::vector<std::string> ChosenFiles(const BundleManifest& bundle, std::uint32_t machine,
                                     const std::vector<std::string>& languages) {
    const auto choice = ChooseBundlePackages(bundle, machine, languages, u"file:///b.msixbundle");
    if (const auto* error = std::get_if<ReadError>(&choice)) return {Utf8(error->errorText)};
    const BundleChoice& chosen = std::get<BundleChoice>(choice);
    // The choice holds indices into packages and not copies, so it can only be read together with
    // the manifest it was made from.
    std::vector<std::string> files{bundle.packages[chosen.application].fileName};
    for (const std::size_t index : chosen.resources)
        files.push_back(bundle.packages[index].fileName);
    return files;
}

TEST(PackageFileBundleChoice, TakesTheApplicationPackageTheMachineRunsBest) {
    constexpr auto x86 = PROCESSOR_ARCHITECTURE_INTEL, x64 = PROCESSOR_ARCHITECTURE_AMD64,
                   arm = PROCESSOR_ARCHITECTURE_ARM, arm64 = PROCESSOR_ARCHITECTURE_ARM64,
                   neutral = PROCESSOR_ARCHITECTURE_NEUTRAL;
    // Cannot be mistaken for a choice, since the packages are named after their architectures.
    const std::string none = "no package";
    struct Case {
        std::vector<std::uint32_t> offered;
        std::uint32_t machine;
        std::string chosen;  // the architecture's name, or `none`
    };
    // The machine's own architecture comes first, then neutral, then what it can run besides. For
    // x64 that gives x64, neutral, x86; for arm64 it gives arm64, neutral, x64, x86, arm. So x86
    // and neutral offered to x64 yield neutral, and arm with x86 offered to arm64 yields x86. An
    // x86 or arm machine takes neither x64 nor arm64, and an x64 machine takes no arm package.
    const std::vector<Case> cases = {
        {{x86, x64, arm64, neutral}, x64, "x64"},
        {{x86, neutral}, x64, "neutral"},
        {{arm64, x86}, x64, "x86"},
        {{arm64, arm}, x64, none},
        {{x86, x64, arm64, neutral}, x86, "x86"},
        {{x64, neutral}, x86, "neutral"},
        {{x64, arm64}, x86, none},
        {{x86, x64, arm64, neutral}, arm64, "arm64"},
        {{x86, x64, neutral}, arm64, "neutral"},
        {{x86, x64}, arm64, "x64"},
        {{arm, x86}, arm64, "x86"},
        {{arm}, arm64, "arm"},
        {{x64, arm64, arm, neutral}, arm, "arm"},
        {{x64, arm64}, arm, none},
    };
    // Indexed by the architecture constants, of which arm64 is the largest at 12, hence 13 slots.
    // The slots between them stay null, so an architecture added to the cases needs its name set
    // here as well.
    const char* names[13] = {};
    names[x86] = "x86", names[x64] = "x64", names[arm] = "arm", names[arm64] = "arm64",
    names[neutral] = "neutral";
    for (const Case& test : cases) {
        BundleManifest bundle;
        std::string offered;
        for (const std::uint32_t architecture : test.offered) {
            // The architecture's name doubles as the file name, which lets the check below compare
            // the chosen file with the expected name.
            bundle.packages.push_back(Application(names[architecture], architecture));
            offered += std::string(names[architecture]) + " ";
        }
        SCOPED_TRACE(offered + "on " + names[test.machine]);
        const auto choice = ChooseBundlePackages(bundle, test.machine, {"en-US"}, u"file:///b");
        if (test.chosen == none) {
            // A refusal has no application index to look at, so the case is done once the error is
            // seen.
            ASSERT_TRUE(std::holds_alternative<ReadError>(choice));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<BundleChoice>(choice));
        EXPECT_EQ(bundle.packages[std::get<BundleChoice>(choice).application].fileName,
                  test.chosen);
    }
}

TEST(PackageFileBundleChoice, TheFirstPackageOfTheBestArchitectureWins) {
    BundleManifest bundle;
    // The x86 package comes first but suits an x64 machine less, and the resource package must not
    // be taken for an application whatever its architecture. Of the two x64 applications, the
    // lower index wins.
    bundle.packages = {Application("x86", PROCESSOR_ARCHITECTURE_INTEL),
                       Resource("x64-but-resource", {Language("en-US")}),
                       Application("first x64", PROCESSOR_ARCHITECTURE_AMD64),
                       Application("second x64", PROCESSOR_ARCHITECTURE_AMD64)};
    // Set afterwards because the Resource helper leaves the architecture at its default.
    bundle.packages[1].architecture = PROCESSOR_ARCHITECTURE_AMD64;

    // The application heads the list although it is third in the bundle. The user has no
    // languages, and the language package is still taken because it is the first one there.
    EXPECT_EQ(ChosenFiles(bundle, PROCESSOR_ARCHITECTURE_AMD64, {}),
              (std::vector<std::string>{"first x64", "x64-but-resource"}));
}

TEST(PackageFileBundleChoice, WithoutAPackageTheMachineRunsNamesTheBundleAndTheArchitecture) {
    BundleManifest bundle;
    bundle.packages = {Application("arm64", PROCESSOR_ARCHITECTURE_ARM64)};

    const auto choice = ChooseBundlePackages(bundle, PROCESSOR_ARCHITECTURE_AMD64, {"en-US"},
                                             u"file:///C:/Downloads/Contoso.msixbundle");

    const auto* error = std::get_if<ReadError>(&choice);
    ASSERT_NE(error, nullptr);
    // Both codes are the same here, unlike the failures to open a bundle, whose extended code
    // tells the cause.
    EXPECT_EQ(error->errorCode, static_cast<HRESULT>(0x80073CF1u));
    EXPECT_EQ(error->extendedErrorCode, static_cast<HRESULT>(0x80073CF1u));
    // The bundle is named by the URI the caller passed, and the machine's constant is spelled out
    // as x64.
    EXPECT_EQ(
        Utf8(error->errorText),
        "Unable to install bundle file:///C:/Downloads/Contoso.msixbundle because it does not "
        "have an appropriate application package for x64 architecture.");
}

TEST(PackageFileBundleChoice, TakesTheResourcePackagesThatFitTheUser) {
    // The last package names two languages, and one that fits is enough to take it.
    BundleManifest languages;
    languages.packages = {Application("app", PROCESSOR_ARCHITECTURE_AMD64),
                          Resource("en-US", {Language("en-US")}),
                          Resource("de-DE", {Language("de-DE")}),
                          Resource("fr", {Language("fr"), Language("fr-CA")})};
    struct Case {
        std::vector<std::string> user;
        std::vector<std::string> chosen;
    };
    // Chosen packages keep the bundle's order and not the user's: de-DE before en-US still gives
    // en-US first. Case does not matter, so DE-de finds de-DE. fr-FR fits the plain fr of the last
    // package though not its fr-CA. An empty list of languages is treated like one without a
    // match.
    const std::vector<Case> cases = {
        {{"en-US"}, {"app", "en-US"}},
        {{"DE-de"}, {"app", "de-DE"}},
        {{"de-DE", "en-US"}, {"app", "en-US", "de-DE"}},
        {{"fr-FR"}, {"app", "fr"}},
        {{"en"}, {"app", "en-US"}},
        {{"en-GB"}, {"app", "en-US"}},  // no match: the first language package
        {{"ja-JP"}, {"app", "en-US"}},
        {{}, {"app", "en-US"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.user.empty() ? "no language" : test.user.front());
        EXPECT_EQ(ChosenFiles(languages, PROCESSOR_ARCHITECTURE_AMD64, test.user), test.chosen);
    }

    // The scale looked for is 100, and one package is taken by its distance from it: 100 for
    // scale-200, 20 for scale-80 and scale-120, 40 for scale-140.
    BundleManifest scales;
    scales.packages = {Application("app", PROCESSOR_ARCHITECTURE_AMD64),
                       Resource("scale-200", {Scale(200)}), Resource("scale-80", {Scale(80)}),
                       Resource("scale-120", {Scale(120)}), Resource("scale-140", {Scale(140)})};
    EXPECT_EQ(ChosenFiles(scales, PROCESSOR_ARCHITECTURE_AMD64, {"en-US"}),
              (std::vector<std::string>{"app", "scale-120"}));  // 80 and 120 as near: the larger
    // A package with several scales is judged by the nearest of them, so its 400 does no harm.
    scales.packages.push_back(Resource("scale-100", {Scale(100), Scale(400)}));
    EXPECT_EQ(ChosenFiles(scales, PROCESSOR_ARCHITECTURE_AMD64, {"en-US"}),
              (std::vector<std::string>{"app", "scale-100"}));

    // Languages, scales and feature levels are decided apart from each other. Of dx11 and dx12 the
    // higher is taken; the package without resources is taken as it is; de fits de-AT, and its
    // scale of 200 does not keep it out though scale-100 is nearer. The resource packages again
    // follow the bundle's order.
    BundleManifest mixed;
    mixed.packages = {Resource("dx11", {Level(DXFeatureLevel::kDx11)}),
                      Resource("dx12", {Level(DXFeatureLevel::kDx12)}),
                      Application("app", PROCESSOR_ARCHITECTURE_NEUTRAL),
                      Resource("any", {}),
                      Resource("de at 200", {Language("de"), Scale(200)}),
                      Resource("scale-100", {Scale(100)})};
    EXPECT_EQ(ChosenFiles(mixed, PROCESSOR_ARCHITECTURE_AMD64, {"de-AT"}),
              (std::vector<std::string>{"app", "dx12", "any", "de at 200", "scale-100"}));
}

TEST(PackageFileBundleChoice, LanguagesMatchAsTheSameTagOrAMoreSpecificOne) {
    struct Case {
        const char* user;
        const char* resource;
        bool match;
    };
    // One tag must equal the other or begin it up to a hyphen, in either direction. zh-Hant begins
    // zh-Hant-TW and matches; en begins eng too, but the next character is no hyphen. An empty tag
    // matches nothing, and en- matches en because the hyphen follows at once.
    const std::vector<Case> cases = {
        {"en-US", "en-US", true},
        {"en-us", "EN-US", true},
        {"en", "en-US", true},
        {"en-US", "en", true},
        {"zh-Hant-TW", "zh-Hant", true},
        {"en-GB", "en-US", false},
        {"en", "eng", false},
        {"eng", "en", false},
        {"", "en", false},
        {"en", "", false},
        {"en-", "en", true},
    };
    for (const Case& test : cases)
        EXPECT_EQ(LanguagesMatch(test.user, test.resource), test.match)
            << test.user << " / " << test.resource;
}

// ---- Payloads in place

std::string StoredEntry(const PackageSource& file, const ZipDirectory& directory,
                        const std::string& name) {
    // The first entry with the name is returned, and the loop goes no further.
    for (const ZipEntryRecord& entry : directory.entries) {
        if (entry.name != name) continue;
        // Method 0 means stored: the bytes in the file are the content itself, so they can be read
        // without inflating and compressedSize is their real length.
        EXPECT_EQ(entry.method, 0u) << name;
        // Sized before the read, because ReadExactly fills the buffer in place.
        std::string bytes(static_cast<std::size_t>(entry.compressedSize), '\0');
        EXPECT_TRUE(file.ReadExactly(entry.dataOffset(), bytes.data(), bytes.size()));
        return bytes;
    }
    // Recorded without ending the test. The empty string that goes back is no manifest, so parsing
    // it adds a failure of its own.
    ADD_FAILURE() << name << " is not in the bundle";
    return {};
}

// A bundle file, opened, with its directory and parsed manifest.
struct OpenBundle {
    // Each step feeds the next: the file gives the structure, the structure the directory, and the
    // directory the entry with the manifest. std::get throws if opening or reading the archive
    // failed, which gtest reports. A refused manifest is recorded instead and stays empty, so
    // tests compare the number of packages before they index them.
    explicit OpenBundle(const std::string& path)
        : file(std::get<PackageSource>(PackageSource::Open(path))) {
        const auto structure = CheckZipStructure(file);
        directory =
            std::get<ZipDirectory>(ReadZipDirectory(file, std::get<ZipStructure>(structure)));
        auto parsed =
            ParseBundleManifest(StoredEntry(file, directory, std::string(kBundleManifestName)));
        if (auto* problem = std::get_if<ManifestProblem>(&parsed))
            ADD_FAILURE() << problem->reason;
        else
            manifest = std::get<BundleManifest>(std::move(parsed));
    }

    // Kept open along with the directory, because tests read payload ranges from it later.
    PackageSource file;
    ZipDirectory directory;
    BundleManifest manifest;
};

constexpr char kBundlePublisher[] = "CN=Contoso, O=Contoso, C=US";

BundlePayloadSpec Payload(const char* architecture, const char* type = "application") {
    BundlePayloadSpec payload =
        kelvo::testing::ApplicationPayload(kBundlePublisher, "1.2.3.4", architecture);
    payload.type = type;
    payload.scales = {100};
    return payload;
}

BundlePayloadSpec LanguagePayload(const char* language) {
    return kelvo::testing::LanguagePayload(kBundlePublisher, "1.2.3.4", language);
}

// The order is relied on: the three applications come first, x64 is index 1, and the languages are
// 3 and 4. One test breaks payload 1, and another erases the first three to leave only resource
// packages.
BundleSpec ContosoBundle() {
    BundleSpec bundle;
    bundle.name = "Contoso.App";
    bundle.publisher = kBundlePublisher;
    bundle.version = "1.2.3.0";
    bundle.payloads = {Payload("x86"), Payload("x64"), Payload("arm64"), LanguagePayload("en-US"),
                       LanguagePayload("de-DE")};
    return bundle;
}

TEST(PackageFileBundlePayload, EachPayloadIsReadInPlaceAsThePackageItsElementDescribes) {
    ScratchDirectory scratch;
    const WrittenBundle written = WriteBundle(ContosoBundle(), scratch.path());
    const OpenBundle bundle(written.path);
    // The manifest and the builder's list are walked with one index, so their lengths must agree
    // before the loop.
    ASSERT_EQ(bundle.manifest.packages.size(), written.payloads.size());

    for (std::size_t i = 0; i < written.payloads.size(); ++i) {
        const BundlePackage& package = bundle.manifest.packages[i];
        SCOPED_TRACE(package.fileName);
        // The builder's offsets are where the archive holds each payload's data, stored.
        EXPECT_EQ(package.fileName, written.payloads[i].fileName);
        EXPECT_EQ(package.offset, written.payloads[i].offset);
        EXPECT_EQ(package.size, written.payloads[i].size);
        // Finds the archive entry of the element and checks that its place and size agree with it;
        // otherwise the variant holds the reason.
        const auto found = FindPayloadEntry(bundle.directory, package);
        ASSERT_TRUE(std::holds_alternative<const ZipEntryRecord*>(found))
            << std::get<ManifestProblem>(found).reason;
        const ZipEntryRecord& entry = *std::get<const ZipEntryRecord*>(found);
        // Without an extra field the data begins right after the name in the local header, 30
        // bytes plus the name's length from the header's start.
        EXPECT_EQ(entry.localExtraLength, 0u);
        EXPECT_EQ(entry.dataOffset(), package.offset);

        // The range acts as a source of its own that begins at 0, which lets Read take the payload
        // for an ordinary package. It is not const, so that the source can be moved into Read
        // below.
        auto range = bundle.file.Range(package.offset, package.size, written.path);
        ASSERT_TRUE(std::holds_alternative<PackageSource>(range));
        const ReadResult payload = Read(std::move(std::get<PackageSource>(range)), package.fileName,
                                        TrustingTheTestRoot());
        ASSERT_TRUE(payload.ok()) << Utf8(payload.error().errorText);
        EXPECT_EQ(payload.manifest().name, u"Contoso.App");
        EXPECT_EQ(payload.manifest().version, Version(1, 2, 3, 4));
        EXPECT_EQ(payload.manifest().processorArchitecture, package.architecture);
        EXPECT_EQ(payload.manifest().resourceId, package.resourceId);
        // The payload's own bytes, no more and no fewer: the file it was written as.
        EXPECT_EQ(
            payload.manifest().contentHash,
            Read(written.payloads[i].sourcePath, TrustingTheTestRoot()).manifest().contentHash);
        // The name and publisher are held against the bundle, the version and architecture against
        // the package element.
        const auto mismatch = CheckPayloadIdentity(bundle.manifest, package, payload.manifest());
        EXPECT_FALSE(mismatch.has_value()) << mismatch->reason;
    }
    // The bundle's own manifest is what the builder wrote, and the x64 machine's choice in it.
    const std::vector<std::string> chosen =
        ChosenFiles(bundle.manifest, PROCESSOR_ARCHITECTURE_AMD64, {"en-US"});
    EXPECT_EQ(chosen, (std::vector<std::string>{written.payloads[1].fileName,
                                                written.payloads[3].fileName}));
}

TEST(PackageFileBundlePayload, ARangeReadsOnlyItsOwnBytes) {
    ScratchDirectory scratch;
    // Each digit equals its own offset, so the strings expected below show where the bytes came
    // from.
    kelvo::testing::WriteFile(scratch.File("bytes"), "0123456789");
    const auto opened = PackageSource::Open(scratch.File("bytes"));
    const PackageSource& file = std::get<PackageSource>(opened);

    // Covers the offsets 3 to 6 of the file.
    const auto range = file.Range(3, 4, "bytes");
    const PackageSource& middle = std::get<PackageSource>(range);
    char buffer[16] = {};
    EXPECT_EQ(middle.Size(), 4u);
    // The buffer would hold the rest of the file too, but the read stops at the end of the range:
    // 4 bytes and not 7.
    EXPECT_EQ(middle.ReadAt(0, buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    EXPECT_EQ(middle.ReadAt(2, buffer, sizeof buffer), 2);
    // The buffer is not cleared between reads and still holds older bytes behind these two, hence
    // the explicit length.
    EXPECT_EQ(std::string(buffer, 2), "56");
    // Reading at the very end gives 0 bytes and no error.
    EXPECT_EQ(middle.ReadAt(4, buffer, sizeof buffer), 0);
    // Offsets of a range within a range count from the outer one: 3 + 1 = 4, so it holds the
    // file's bytes 4 and 5.
    const auto inner = middle.Range(1, 2, "bytes");
    EXPECT_EQ(std::get<PackageSource>(inner).ReadAt(0, buffer, sizeof buffer), 2);
    EXPECT_EQ(std::string(buffer, 2), "45");

    // The file has 10 bytes. 7 + 4 reaches 11, past the end; 11 + 0 is empty but starts outside; 1
    // + UINT64_MAX wraps around to 0, so a check that merely compared the sum with the size would
    // let it pass.
    for (const auto& [offset, size] :
         {std::pair<std::uint64_t, std::uint64_t>{7, 4}, {11, 0}, {1, UINT64_MAX}}) {
        const auto outside = file.Range(offset, size, "bytes");
        ASSERT_TRUE(std::holds_alternative<ReadError>(outside)) << offset << "+" << size;
        EXPECT_EQ(std::get<ReadError>(outside).extendedErrorCode,
                  static_cast<HRESULT>(0x8007000Du));
    }
}

TEST(PackageFileBundlePayload, APayloadThatDisagreesWithItsElementIsFound) {
    using std::to_string;
    // The expected reason is a function of the parsed element, since offsets and sizes are known
    // only once the bundle is written. The lambdas capture nothing and so convert to plain
    // function pointers.
    struct Case {
        const char* label;
        void (*breakIt)(BundlePayloadSpec&);
        // After "the payload "<FileName>" ": of its placement, else of its identity.
        std::string (*reason)(const BundlePackage&);
    };
    // The first three cases concern the placement and are found by FindPayloadEntry. The others
    // lie where their element says and are found by comparing identities.
    const std::vector<Case> cases = {
        {"size", [](BundlePayloadSpec& p) { p.sizeOffBy = 1; },
         [](const BundlePackage& p) {
             // The element declares one byte more than is stored: a payload of 2000 bytes is given
             // the Size 2001, and the reason names both.
             return "has " + to_string(p.size - 1) + " bytes, not its Size " + to_string(p.size);
         }},
        {"offset", [](BundlePayloadSpec& p) { p.offsetOffBy = -2; },
         [](const BundlePackage& p) {
             // The element points 2 bytes before the data: a payload stored at 500 is given the
             // Offset 498.
             return "starts at offset " + to_string(p.offset + 2) +
                    " of the bundle, not at its Offset " + to_string(p.offset);
         }},
        {"absent", [](BundlePayloadSpec& p) { p.absent = true; },
         [](const BundlePackage&) { return std::string("is not in the bundle"); }},
        {"version", [](BundlePayloadSpec& p) { p.declaredVersion = "1.2.3.5"; },
         [](const BundlePackage&) {
             return std::string("has the Version 1.2.3.4, not its Package's 1.2.3.5");
         }},
        {"architecture", [](BundlePayloadSpec& p) { p.declaredArchitecture = "x86"; },
         [](const BundlePackage&) {
             return std::string("has the ProcessorArchitecture x64, not its Package's x86");
         }},
        {"name", [](BundlePayloadSpec& p) { p.package.name = "Contoso.Other"; },
         [](const BundlePackage&) {
             return std::string("has the Name \"Contoso.Other\", not the bundle's \"Contoso.App\"");
         }},
        {"publisher", [](BundlePayloadSpec& p) { p.package.publisher = "CN=Mallory"; },
         [](const BundlePackage&) {
             return std::string(
                 "has the Publisher \"CN=Mallory\", not the bundle's \"CN=Contoso, O=Contoso, "
                 "C=US\"");
         }},
        {"framework", [](BundlePayloadSpec& p) { p.package.isFramework = true; },
         [](const BundlePackage&) {
             return std::string("is a framework package, which no bundle holds");
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        ScratchDirectory scratch;
        BundleSpec description = ContosoBundle();
        // Payload 1 is the x64 application, which is why declaring it as x86 makes a mismatch.
        test.breakIt(description.payloads[1]);
        const WrittenBundle written = WriteBundle(description, scratch.path());
        const OpenBundle bundle(written.path);
        ASSERT_EQ(bundle.manifest.packages.size(), description.payloads.size());
        const BundlePackage& broken = bundle.manifest.packages[1];

        // Every other payload stays where its element says.
        for (std::size_t i = 0; i < bundle.manifest.packages.size(); ++i) {
            // The broken payload is looked at separately below.
            if (i == 1) continue;
            EXPECT_TRUE(std::holds_alternative<const ZipEntryRecord*>(
                FindPayloadEntry(bundle.directory, bundle.manifest.packages[i])));
        }

        std::string reason;
        const auto found = FindPayloadEntry(bundle.directory, broken);
        if (const auto* problem = std::get_if<ManifestProblem>(&found)) {
            reason = problem->reason;
        } else {
            // Reached only when the element's Offset and Size agree with the archive, so the range
            // holds exactly the whole payload.
            auto range = bundle.file.Range(broken.offset, broken.size, written.path);
            const ReadResult payload = Read(std::move(std::get<PackageSource>(range)),
                                            broken.fileName, TrustingTheTestRoot());
            // The payload must be a valid package by itself, so that what is found next is its
            // disagreement with the bundle.
            ASSERT_TRUE(payload.ok()) << Utf8(payload.error().errorText);
            const auto mismatch = CheckPayloadIdentity(bundle.manifest, broken, payload.manifest());
            ASSERT_TRUE(mismatch.has_value());
            reason = mismatch->reason;
        }
        // Both paths quote the payload's FileName in front of the reason.
        EXPECT_EQ(reason, "the payload \"" + broken.fileName + "\" " + test.reason(broken));
    }
}

TEST(PackageFileBundlePayload, BrokenBundlesAreWrittenAsAsked) {
    ScratchDirectory scratch;
    BundleSpec empty = ContosoBundle();
    // The three bundles of this test go into one scratch directory, so the first two get names
    // that set them apart.
    empty.name = "Contoso.Empty";
    empty.payloads.clear();
    BundleSpec resourcesOnly = ContosoBundle();
    resourcesOnly.name = "Contoso.Resources";
    // Erases the three applications and leaves en-US and de-DE.
    resourcesOnly.payloads.erase(resourcesOnly.payloads.begin(),
                                 resourcesOnly.payloads.begin() + 3);
    for (const auto& [description, reason] :
         {std::pair<BundleSpec, std::string>{empty, "Packages has no Package"},
          {resourcesOnly, "the bundle has no application package, only resource packages"}}) {
        const WrittenBundle written = WriteBundle(description, scratch.path());
        // Parses the text the builder returns, so these two cases need no archive to be opened.
        const auto parsed = ParseBundleManifest(written.manifestXml);
        ASSERT_TRUE(std::holds_alternative<ManifestProblem>(parsed)) << description.name;
        EXPECT_EQ(std::get<ManifestProblem>(parsed).reason, reason);
    }

    BundleSpec noManifest = ContosoBundle();
    noManifest.withoutManifest = true;
    const WrittenBundle written = WriteBundle(noManifest, scratch.path());
    const auto opened = PackageSource::Open(written.path);
    // Refers into the variant above, which must therefore outlive it.
    const PackageSource& file = std::get<PackageSource>(opened);
    const auto directory = ReadZipDirectory(file, std::get<ZipStructure>(CheckZipStructure(file)));
    std::vector<std::string> names;
    for (const ZipEntryRecord& entry : std::get<ZipDirectory>(directory).entries)
        names.push_back(entry.name);
    // The payloads, the block map, the content types and the signature the signer appends.
    EXPECT_EQ(names.size(), noManifest.payloads.size() + 3);
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string(kBundleManifestName)), 0);
    // The names follow the order of the directory, so the entry added last is at the back.
    EXPECT_EQ(names.back(), "AppxSignature.p7x");
}

}  // namespace
}  // namespace standin::package_file
