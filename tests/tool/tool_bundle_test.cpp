// A bundle from the shell: `kelvo install` adds the packages of a signed bundle that suit the
// machine, which `kelvo installed` and `kelvo users` find by the application package's full
// name, and `kelvo uninstall` removes by the bundle's name.
#include <string>
#include <vector>

#include "support/bundle_builder.h"
#include "tool_test.h"

namespace kelvo::testing {
namespace {

constexpr char kPublisher[] = "CN=Fabrikam, O=Fabrikam, C=US";

BundlePayloadSpec Payload(const char* architecture, const char* language) {
    return language == nullptr ? ApplicationPayload(kPublisher, "2.0.1.0", architecture)
                               : LanguagePayload(kPublisher, "2.0.1.0", language);
}

class ToolBundleTest : public ToolTest {
protected:
    // The tool itself composes the name, so the test spells out no full name. A null resourceId
    // leaves the option out, as for the application package, and the default version is the
    // payloads', so the bundle's name needs its own.
    std::string Name(const char* architecture, const char* resourceId,
                     const char* version = "2.0.1.0") {
        std::vector<std::string> arguments = {"full-name",  "--name",      "Fabrikam.Reader",
                                              "--version",  version,       "--arch",
                                              architecture, "--publisher", kPublisher};
        if (resourceId != nullptr) {
            arguments.push_back("--resource-id");
            arguments.push_back(resourceId);
        }
        return RunJson(arguments)["fullName"].String();
    }
    bool Installed(const std::string& fullName) {
        return RunJson({"installed", fullName})["installed"].Boolean();
    }
};

TEST_F(ToolBundleTest, ASignedBundleInstallsItsX64AndEnglishPackagesAndUninstallsByItsName) {
    BundleSpec description;
    description.name = "Fabrikam.Reader";
    description.publisher = kPublisher;
    description.version = "2.0.0.0";
    description.payloads = {Payload("x64", nullptr), Payload("x86", nullptr),
                            Payload(nullptr, "en-US"), Payload(nullptr, "de-DE")};
    const std::string bundle = WriteBundle(description, Scratch().path()).path;

    int exitCode = -1;
    const JsonValue installed = RunJson({"install", bundle}, &exitCode);
    ASSERT_EQ(exitCode, 0) << installed["errorText"].String();
    EXPECT_EQ(installed["statusName"].String(), "KELVO_SUCCESS");

    const std::string x64 = Name("x64", nullptr);
    const std::string english = Name("neutral", "split.language-en-US");
    // The bundle's own name takes "~" as resource id, the neutral architecture and the bundle's
    // version, not the payloads'.
    const std::string bundleName = Name("neutral", "~", "2.0.0.0");
    EXPECT_TRUE(Installed(x64));
    EXPECT_TRUE(Installed(english));
    // Only two of the four payloads were added: the x86 one and the German one stay out.
    EXPECT_FALSE(Installed(Name("x86", nullptr)));
    EXPECT_FALSE(Installed(Name("neutral", "split.language-de-DE")));
    EXPECT_FALSE(Installed(bundleName));  // no query finds a bundle by its name
    const std::string family = RunJson({"family-name", "--name", "Fabrikam.Reader", "--arch", "x64",
                                        "--publisher", kPublisher})["familyName"]
                                   .String();
    // The family query names no version or resource id, and the installed application answers it.
    EXPECT_TRUE(RunJson({"installed", "--family", family})["installed"].Boolean());

    const std::string user = RunJson({"standin", "users"})["currentUser"].String();
    // The application is registered for the calling user alone. Asked about the bundle's name, the
    // tool gives an empty list.
    EXPECT_EQ(RunJson({"users", x64})["users"].Strings(), std::vector<std::string>{user});
    EXPECT_TRUE(RunJson({"users", bundleName})["users"].Strings().empty());

    // The name that no query finds still removes both packages.
    const JsonValue removed = RunJson({"uninstall", bundleName}, &exitCode);
    ASSERT_EQ(exitCode, 0) << removed["errorText"].String();
    EXPECT_FALSE(Installed(x64));
    EXPECT_FALSE(Installed(english));
    // Nothing is left to remove, so the same request now fails. This call also sets the exit code
    // that the next line checks.
    EXPECT_EQ(RunJson({"uninstall", bundleName}, &exitCode)["errorCode"].String(), "0x80073CF1");
    EXPECT_EQ(exitCode, 1);
}

}  // namespace
}  // namespace kelvo::testing
