// kelvoLaunchPackage against the stand-in's launcher: who handles a URI (the system's own
// schemes, the protocols of the calling user's packages, nobody), the launch record the
// repository keeps, and a package's protocol from installation to removal.
#include <string>
#include <vector>

#include "standin/launcher_controls.h"
#include "support/package_builder.h"
#include "support/platform_test.h"

namespace kelvo::testing {
namespace {

using standin::control::kSystemHandler;
using standin::control::Launches;

class LaunchEndToEndTest : public PlatformTest {
protected:
    // The scheme set is put back here because a test may end with it replaced, as the https
    // package test does by leaving it empty. The base class tears down last.
    void TearDown() override {
        FreeText(errorText);
        standin::control::ResetSystemSchemes();
        PlatformTest::TearDown();
    }

    // Launches `uri` and returns the handler that the launch was recorded with. A launch is
    // Success whoever handled it: the library does not read the launcher's answer.
    std::u16string HandlerOfLaunch(const std::u16string& uri) {
        FreeText(errorText);
        // Counted before the call, since earlier launches of the same test are still in the list.
        const std::size_t before = Launches().size();
        EXPECT_EQ(kelvoLaunchPackage(uri.c_str(), nullptr, &errorCode, &errorText), KELVO_SUCCESS)
            << U8(errorText);
        EXPECT_EQ(errorCode, 0u);
        EXPECT_EQ(errorText, nullptr);
        const auto launches = Launches();
        EXPECT_EQ(launches.size(), before + 1) << "one launch per call";
        // The size check above does not stop the function, so back() is guarded here against an
        // empty list. The marker differs from u"", which means nobody, so a missing record cannot
        // pass for an unhandled launch.
        return launches.size() == before + 1 ? launches.back().handler : u"<no record>";
    }

    // Returns the name that SeedPackage gives the package, which is the value a launch record
    // holds as its handler. With registeredFor empty the package is registered for no user.
    static std::u16string Seed(const std::u16string& name, std::vector<std::u16string> protocols,
                               std::vector<std::string> registeredFor) {
        standin::control::PackageSeed seed;
        seed.name = name;
        seed.publisher = u"CN=Contoso";
        seed.protocols = std::move(protocols);
        seed.registeredFor = std::move(registeredFor);
        return standin::control::SeedPackage(seed);
    }

    std::uint32_t errorCode = 0;
    kelvoChar* errorText = nullptr;
};

TEST_F(LaunchEndToEndTest, SystemSchemesAreHandledWithoutAnyPackageAndOthersByNobody) {
    // An empty handler stands for a launch that was recorded but that nobody took. The HTTPS row
    // shows that the scheme is matched without case in the default set too.
    struct Case {
        std::u16string uri;
        std::u16string handler;
    } cases[] = {
        {u"http://example.com/", kSystemHandler},
        {u"HTTPS://Example.com/Docs", kSystemHandler},
        {u"mailto:someone@example.com", kSystemHandler},
        {u"ms-settings:display", u""},
        {u"contoso-notes:open", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(HandlerOfLaunch(c.uri), c.handler) << U8(c.uri.c_str());
    ExpectNothingLeftBehind();
}

TEST_F(LaunchEndToEndTest, LaunchRecordKeepsTheUriAndTheTimeOnTheStandinClock) {
    // On the virtual clock the 2500 ms delay can be checked as an exact value.
    standin::control::UseVirtualClock();
    standin::control::OperationPlan plan;
    plan.timing = standin::control::Timing::After;
    plan.delayMs = 2500;
    standin::control::PlanOperation("LaunchUriAsync", plan);

    EXPECT_EQ(HandlerOfLaunch(u"HTTPS://Example.COM/a/../b?q=1"), kSystemHandler);
    const auto launches = Launches();
    ASSERT_EQ(launches.size(), 1u);
    // The record holds the normalised URI: scheme and host in lower case, "/a/../b" folded to
    // "/b", and the query kept.
    EXPECT_EQ(U8(launches[0].uri.c_str()), "https://example.com/b?q=1");
    // The time is that of the delayed launch's end, 2500 ms on, not the moment of the call.
    EXPECT_EQ(launches[0].timeMs, 2500u);
}

TEST_F(LaunchEndToEndTest, SystemSchemesCanBeReplacedAndAreComparedWithoutCase) {
    // The new list replaces the old one rather than adding to it, which is why https finds no
    // handler below.
    standin::control::SetSystemSchemes({u"MS-Settings", u"Tel"});

    EXPECT_EQ(HandlerOfLaunch(u"ms-settings:display"), kSystemHandler);
    EXPECT_EQ(HandlerOfLaunch(u"TEL:+15550100"), kSystemHandler);
    EXPECT_EQ(HandlerOfLaunch(u"https://example.com/"), u"");

    standin::control::ResetSystemSchemes();
    EXPECT_EQ(HandlerOfLaunch(u"https://example.com/"), kSystemHandler);
    EXPECT_EQ(HandlerOfLaunch(u"ms-settings:display"), u"");
}

TEST_F(LaunchEndToEndTest, OnlyPackagesRegisteredForTheCallingUserHandleItsLaunches) {
    const std::string caller = standin::control::CurrentUser();
    const std::string other = standin::control::kDefaultOtherUser;
    // The three packages differ in whom they are registered for: the caller, another user, nobody.
    // Only the first may handle the caller's launches.
    const auto mine = Seed(u"Contoso.Mine", {u"Contoso-Mine"}, {caller});
    const auto theirs = Seed(u"Contoso.Theirs", {u"contoso-theirs"}, {other});
    Seed(u"Contoso.Staged", {u"contoso-staged"}, {});

    EXPECT_EQ(HandlerOfLaunch(u"contoso-mine:open"), mine);  // declared in another case
    EXPECT_EQ(HandlerOfLaunch(u"CONTOSO-MINE:open"), mine);
    EXPECT_EQ(HandlerOfLaunch(u"contoso-theirs:open"), u"");
    EXPECT_EQ(HandlerOfLaunch(u"contoso-staged:open"), u"");

    // Nothing is seeded again; changing the user alone swaps the two answers.
    standin::control::SetCurrentUser(other);
    EXPECT_EQ(HandlerOfLaunch(u"contoso-theirs:open"), theirs);
    EXPECT_EQ(HandlerOfLaunch(u"contoso-mine:open"), u"");
}

TEST_F(LaunchEndToEndTest, SystemKeepsItsSchemesWhenAPackageDeclaresOneToo) {
    const auto browser =
        Seed(u"Contoso.Browser", {u"https", u"contoso-browser"}, {standin::control::CurrentUser()});

    EXPECT_EQ(HandlerOfLaunch(u"https://example.com/"), kSystemHandler);
    EXPECT_EQ(HandlerOfLaunch(u"contoso-browser:home"), browser);
    // With no system schemes left, the package's own https declaration takes effect. It was
    // declared all along and merely ranked behind the system.
    standin::control::SetSystemSchemes({});
    EXPECT_EQ(HandlerOfLaunch(u"https://example.com/"), browser);
}

TEST_F(LaunchEndToEndTest, InstalledPackageHandlesItsProtocolUntilItIsRemoved) {
    ScratchDirectory directory;
    PackageSpec description;
    description.name = "Contoso.Notes";
    description.publisher = "CN=Contoso";
    description.version = "1.4.0.0";
    description.architecture = "x64";
    description.protocols = {"contoso-notes"};
    const std::u16string packageUri = U16(FileUri(WritePackage(description, directory.path())));

    // Launched before installing, to show that the handler found later comes from the
    // installation.
    EXPECT_EQ(HandlerOfLaunch(u"contoso-notes:open?note=7"), u"");

    ASSERT_EQ(kelvoInstallPackage(packageUri.c_str(), nullptr, 0, &errorCode, &errorText),
              KELVO_SUCCESS)
        << U8(errorText);
    kelvoChar fullName[128] = {};
    std::uint32_t length = 128;
    // The full name is worked out from the same name, version, architecture and publisher as the
    // package written above. Without it neither the handler nor the removal could be checked, so a
    // failure ends the test.
    ASSERT_EQ(kelvoGetPackageFullName(u"Contoso.Notes", u"1.4.0.0", u"x64", u"CN=Contoso", nullptr,
                                      fullName, &length),
              KELVO_SUCCESS);
    EXPECT_EQ(HandlerOfLaunch(u"contoso-notes:open?note=7"), fullName);

    standin::control::RemoveFromMachine(fullName);
    // If the package were still there, the last launch would say nothing about removal, so the
    // test stops here.
    ASSERT_FALSE(standin::control::IsOnMachine(fullName));
    EXPECT_EQ(HandlerOfLaunch(u"contoso-notes:open?note=7"), u"");

    const auto launches = Launches();
    // One record each for before installation, while installed and after removal; installing and
    // removing add none.
    ASSERT_EQ(launches.size(), 3u);
    for (const auto& launch : launches)
        EXPECT_EQ(U8(launch.uri.c_str()), "contoso-notes:open?note=7");
    ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace kelvo::testing
