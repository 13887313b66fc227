// The stand-in's caller, users and running apps set from the shell: each is kept for the
// commands that follow, so that the statuses that depend on them are reached from a shell.
#include <filesystem>
#include <fstream>

#include "tool_test.h"

namespace kelvo::testing {
namespace {

// The user ID that the tests add or make current. A check that the current user differs from it
// shows that a reset took effect.
constexpr char kNewUser[] = "S-1-5-21-3623811015-3361044348-30300820-1003";
// This is E_ACCESSDENIED. It is kept as text because the tool's JSON carries errorCode as a
// string.
constexpr char kAccessDenied[] = "0x80070005";

class ToolStandinTest : public ToolTest {
protected:
    // Only builds the command line and runs nothing, so a caller must hand it to Run(). The extra
    // words go behind the dependency, at the end of the install command.
    std::vector<std::string> InstallSample(std::vector<std::string> more = {}) {
        std::vector<std::string> words{"install", SamplePackage(), "--dependency",
                                       SampleFramework()};
        words.insert(words.end(), more.begin(), more.end());
        return words;
    }
    // Asks the tool for the name instead of spelling it out, so each call costs one run, which has
    // to succeed for the name to be usable.
    std::string SampleFamilyName() {
        return RunJson({"family-name", "--name", "Contoso.Notes", "--arch", "x64", "--publisher",
                        kSamplePublisher})["familyName"]
            .String();
    }
    // The settings sit beside the database: for standin.sqlite this is standin.sqlite.settings in
    // the same scratch directory, so they last from run to run within one test.
    std::string SettingsFile() const { return Repository() + ".settings"; }
};

TEST_F(ToolStandinTest, AStandardCallerIsRefusedWhatIsReservedForAdministrators) {
    // The list is completed while the default caller still applies, since composing the family
    // name runs the tool. The same words serve for the refused run and for the allowed one at the
    // end, which ties the different outcome to the caller.
    const std::vector<std::string> installForAllUsers{
        "install-all-users", SamplePackage(),    "--dependency", SampleFramework(),
        "--family",          SampleFamilyName(), "--provision"};
    EXPECT_FALSE(RunJson({"standin", "caller", "standard"})["elevated"].Boolean());
    // Without a value the command only reports the caller. As this is a new process, the answer
    // has to come from what the run before stored.
    EXPECT_FALSE(RunJson({"standin", "caller"})["elevated"].Boolean()) << "kept for later runs";

    int exitCode = -1;
    const JsonValue refused = RunJson(installForAllUsers, &exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(refused["statusName"].String(), "KELVO_FAILURE");
    EXPECT_EQ(refused["errorCode"].String(), kAccessDenied);

    ASSERT_EQ(Run(InstallSample()).exitCode, 0) << "for the caller alone it is allowed";
    // The package is installed by now, so the refusal cannot be taken for a package that was not
    // found.
    const JsonValue users = RunJson({"users", SampleFullName()}, &exitCode);
    EXPECT_EQ(users["errorCode"].String(), kAccessDenied) << "other users are not its business";
    // Without --any-user the question would concern the caller alone. The option widens it to
    // other users, which needs the elevated caller.
    EXPECT_EQ(RunJson({"installed", SampleFullName(), "--any-user"})["errorCode"].String(),
              kAccessDenied);

    EXPECT_TRUE(RunJson({"standin", "caller", "elevated"})["elevated"].Boolean());
    RunJson(installForAllUsers, &exitCode);
    EXPECT_EQ(exitCode, 0);
}

// The apps of a package run: registering it again, or updating it, answers packages in use
// until the request closes them (--force-app-shutdown) or the shell does.
TEST_F(ToolStandinTest, RunningAppsMakeAReinstallAnswerPackagesInUseUntilClosed) {
    // Both packages share name, architecture and publisher and differ in version alone, which
    // makes the second an update of the first. The first keeps the spec's default version, and the
    // full name composed below counts on that being 1.0.0.0.
    PackageSpec editor;
    editor.name = "Fabrikam.Editor";
    editor.architecture = "x64";
    const std::string first = WritePackage(editor, Scratch().path());
    editor.version = "1.1.0.0";
    const std::string update = WritePackage(editor, Scratch().path());
    ASSERT_EQ(Run({"install", first}).exitCode, 0);
    const std::string fullName =
        RunJson({"full-name", "--name", "Fabrikam.Editor", "--version", "1.0.0.0", "--arch", "x64",
                 "--publisher", "CN=Dave"})["fullName"]
            .String();
    // Apps are named by the full name of their package, version included, and the answer lists
    // what is now running.
    EXPECT_EQ(RunJson({"standin", "apps", "run", fullName})["running"].Strings(),
              std::vector<std::string>{fullName});

    int exitCode = -1;
    // Registering the version that is already installed is enough to meet the running app. Exit
    // code 4 sets this outcome apart from a plain failure, which exits with 1.
    const JsonValue inUse = RunJson({"register", fullName}, &exitCode);
    EXPECT_EQ(exitCode, 4);
    EXPECT_EQ(inUse["statusName"].String(), "KELVO_PACKAGES_IN_USE");
    EXPECT_EQ(inUse["errorCode"].String(), "0x80073D02");
    EXPECT_EQ(Run({"install", update}).exitCode, 4) << "still running for the next command";

    // The shell closes them, and the reinstall goes through; run again, the forced update
    // closes them itself, and the tool forgets them.
    EXPECT_TRUE(RunJson({"standin", "apps", "close", fullName})["running"].Strings().empty());
    EXPECT_EQ(Run({"register", fullName}).exitCode, 0);
    RunJson({"standin", "apps", "run", fullName});
    EXPECT_EQ(Run({"install", update, "--force-app-shutdown"}).exitCode, 0);
    // Nothing but the forced install ran since the app was started. An empty list therefore means
    // that the install itself wrote the shutdown back to the stored settings.
    EXPECT_TRUE(RunJson({"standin", "apps"})["running"].Strings().empty());
}

TEST_F(ToolStandinTest, UsersAreAddedAndTheCallingUserChanged) {
    ASSERT_EQ(Run(InstallSample()).exitCode, 0);
    const std::string fullName = SampleFullName();
    const std::string firstUser = RunJson({"standin", "users"})["currentUser"].String();

    const JsonValue added = RunJson({"standin", "users", "add", kNewUser});
    // A new user goes to the end of the list. Adding one does not switch to it, as the next check
    // shows.
    EXPECT_EQ(added["users"].Strings().back(), kNewUser);
    EXPECT_EQ(added["currentUser"].String(), firstUser);

    EXPECT_EQ(RunJson({"standin", "users", "current", kNewUser})["currentUser"].String(), kNewUser);
    // Read back through another command, to show that `caller` and `users` report one and the same
    // setting.
    EXPECT_EQ(RunJson({"standin", "caller"})["currentUser"].String(), kNewUser);
    // The bare question is about the calling user, who has just changed. The package is still
    // there for the first user, which --any-user brings out.
    EXPECT_FALSE(RunJson({"installed", fullName})["installed"].Boolean())
        << "installed for the first user only";
    EXPECT_TRUE(RunJson({"installed", fullName, "--any-user"})["installed"].Boolean());
    // The second install comes from the new user and must add them to the package's users without
    // dropping the first.
    EXPECT_EQ(Run(InstallSample()).exitCode, 0);
    EXPECT_EQ(RunJson({"users", fullName})["users"].Strings(),
              (std::vector<std::string>{firstUser, kNewUser}));
}

TEST_F(ToolStandinTest, AResetForgetsEverySetting) {
    // Three settings of different kinds are stored, so that the reset has each of them to forget.
    // No package is installed here, and the user was not added first.
    RunJson({"standin", "caller", "standard"});
    RunJson({"standin", "users", "current", kNewUser});
    RunJson({"standin", "apps", "run", "Contoso.Notes_1.4.0.0_x64__es6m0kbsra3kr"});
    // Without this check a file that was never written would make the check after the reset pass
    // for nothing.
    ASSERT_TRUE(std::filesystem::exists(SettingsFile()));

    RunJson({"standin", "reset"});
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
    // With the file gone the defaults apply: an elevated caller, the first user and no running
    // apps.
    const JsonValue caller = RunJson({"standin", "caller"});
    EXPECT_TRUE(caller["elevated"].Boolean());
    EXPECT_NE(caller["currentUser"].String(), kNewUser);
    EXPECT_TRUE(RunJson({"standin", "apps"})["running"].Strings().empty());
}

// The machine lives in the repository: later commands deploy to it, a reset restores the
// default one.
TEST_F(ToolStandinTest, TheMachineDecidesWhatLaterCommandsInstall) {
    // Compares the machine as a whole, so that each call also catches a value that changed without
    // being asked to. A failure is reported at the line in here, so the values in the message tell
    // which call it was.
    const auto expectMachine = [](const JsonValue& machine, const std::string& architecture,
                                  const std::vector<std::string>& languages,
                                  const std::string& osVersion, const std::string& family) {
        EXPECT_EQ(machine["control"].String(), "machine");
        EXPECT_EQ(machine["architecture"].String(), architecture);
        EXPECT_EQ(machine["languages"].Strings(), languages);
        EXPECT_EQ(machine["osVersion"].String(), osVersion);
        EXPECT_EQ(machine["deviceFamily"].String(), family);
    };
    expectMachine(RunJson({"standin", "machine"}), "x64", {"en-US"}, "10.0.22631.4602",
                  "Windows.Desktop");
    EXPECT_EQ(Run({"standin", "machine"}).out,
              "The machine is an x64 Windows.Desktop device with OS version 10.0.22631.4602; the "
              "user's languages are en-US.\n");

    // The package is wrong for the default machine in its architecture only: 10.0.22631.4602
    // already meets the minimum of 10.0.22000.0. That keeps the first refusal to a single cause.
    PackageSpec viewer;
    viewer.name = "Fabrikam.Viewer";
    viewer.architecture = "arm64";
    viewer.deviceFamilies = {{"Windows.Desktop", "10.0.22000.0", "10.0.26100.0"}};
    const std::string package = WritePackage(viewer, Scratch().path());
    int exitCode = -1;
    const JsonValue refused = RunJson({"install", package}, &exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(refused["errorCode"].String(), "0x80073D10");
    EXPECT_EQ(refused["errorText"].String(),
              "Windows cannot install package Fabrikam.Viewer because the package requires "
              "architecture ARM64, but this computer has architecture x64.");

    // The architecture now fits, but 10.0.19045.5247 lies below the minimum of 10.0.22000.0, so
    // the same file is refused for the OS version instead. The device family is not named and
    // stays as it was.
    expectMachine(RunJson({"standin", "machine", "--architecture", "arm64", "--languages",
                           "de-DE,en-US", "--os-version", "10.0.19045.5247"}),
                  "arm64", {"de-DE", "en-US"}, "10.0.19045.5247", "Windows.Desktop");
    const JsonValue tooOld = RunJson({"install", package}, &exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(tooOld["errorCode"].String(), "0x80073CFD");
    EXPECT_NE(tooOld["errorText"].String().find("The device is currently running OS version "
                                                "10.0.19045.5247."),
              std::string::npos)
        << tooOld["errorText"].String();

    SCOPED_TRACE("a refused setting changes none of the others");
    // The OS version is well formed, but the family has a space where Windows.Desktop has a dot.
    // Exit code 64 marks a usage error, as opposed to a failed deployment.
    EXPECT_EQ(Run({"standin", "machine", "--os-version", "10.0.26100.2605", "--device-family",
                   "Windows Desktop"})
                  .exitCode,
              64);
    // Only the version is given, so arm64 and the two languages must come from the earlier
    // command. The new version is above the package's minimum, which lets the unchanged file
    // install at last.
    expectMachine(RunJson({"standin", "machine", "--os-version", "10.0.26100.2605"}), "arm64",
                  {"de-DE", "en-US"}, "10.0.26100.2605", "Windows.Desktop");
    EXPECT_EQ(Run({"install", package}).exitCode, 0);

    RunJson({"standin", "reset"});
    expectMachine(RunJson({"standin", "machine"}), "x64", {"en-US"}, "10.0.22631.4602",
                  "Windows.Desktop");
}

// The file is read as data: a line the tool did not write stops the command before any call.
TEST_F(ToolStandinTest, ASettingsFileTheToolDidNotWriteIsRefused) {
    // Each line breaks the format in its own way: a value that is not known, a word too many, a
    // missing operand, a user ID followed by other text, and an unknown setting.
    const char* const lines[] = {"elevated maybe", "user S-1-5-21-1 extra", "running",
                                 "current-user Robert'); DROP TABLE users;--", "shell rm -rf /"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        // No command has run yet in the first round, so the test makes sure of the directory
        // itself. Truncating leaves exactly one bad line in the file for each case.
        std::filesystem::create_directories(std::filesystem::path(SettingsFile()).parent_path());
        std::ofstream(SettingsFile(), std::ios::trunc) << line << '\n';
        // Asking about a package that is not installed normally exits with 0, so 70 can only stem
        // from the settings file. The empty output shows that no answer was given before the file
        // was checked.
        const ToolRun run = Run({"installed", "A_1.0.0.0_x64__id"});
        EXPECT_EQ(run.exitCode, 70);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("standin reset"), std::string::npos) << run.err;
    }
    // The file from the last round is still in place here.
    EXPECT_EQ(Run({"standin", "reset"}).exitCode, 70) << "the reset reads the file first";
}

}  // namespace
}  // namespace kelvo::testing
