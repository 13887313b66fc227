// Where a URI is expected the tool takes a path too, and turns it into a file: URI.
#include <filesystem>

#include "tool_test.h"

namespace kelvo::testing {
namespace {

namespace fs = std::filesystem;

class ToolUriTest : public ToolTest {};

TEST_F(ToolUriTest, PathsBecomeFileUrisAndUrisStayAsTheyAre) {
    const std::string here = Scratch().path();  // letters, digits, '-' and '/' only
    struct Case {
        std::string given;
        std::string uri;
    };
    const Case cases[] = {
        {"file:///already/a%20uri.msix", "file:///already/a%20uri.msix"},
        {"contoso-notes:open?note=1", "contoso-notes:open?note=1"},
        {"HTTPS://example.com/", "HTTPS://example.com/"},
        {"app.msix", "file://" + here + "/app.msix"},
        {"./a/../b c.msix", "file://" + here + "/b%20c.msix"},
        {"/abs/Gr\xC3\xBC\xC3\x9F"
         "e #1.msix",
         "file:///abs/Gr%C3%BC%C3%9Fe%20%231.msix"},
        {"//abs//x.msix", "file:///abs/x.msix"},       // no host from a doubled slash
        {"a:b.msix", "file://" + here + "/a:b.msix"},  // one letter and a colon is a drive
        {"", ""},                                      // the empty text goes to the library
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const ToolRun run = Run(ToolCall{{"--json", "launch", c.given}, {}, here});
        EXPECT_EQ(JsonValue::Parse(run.out)["launchUri"].String(), c.uri);
    }
}

TEST_F(ToolUriTest, APackageInAFolderWithSpacesAndAccentsInstallsByItsRelativePath) {
    const fs::path folder = fs::path(Scratch().path()) / "Neue Pakete \xC3\xA4";
    fs::create_directories(folder);
    fs::copy_file(SamplePackage(), folder / "app.msix");
    fs::copy_file(SampleFramework(), folder / "framework.msix");

    const ToolRun run = Run(ToolCall{{"--json", "install", "Neue Pakete \xC3\xA4/app.msix",
                                      "--dependency", "Neue Pakete \xC3\xA4/framework.msix"},
                                     {},
                                     Scratch().path()});
    const JsonValue json = JsonValue::Parse(run.out);
    EXPECT_EQ(json["packageUri"].String(),
              "file://" + Scratch().path() + "/Neue%20Pakete%20%C3%A4/app.msix");
    EXPECT_EQ(run.exitCode, 0) << json["errorText"].String();
    EXPECT_TRUE(RunJson({"installed", SampleFullName()})["installed"].Boolean());
}

}  // namespace
}  // namespace kelvo::testing
