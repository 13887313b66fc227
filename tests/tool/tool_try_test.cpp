// kelvo try without Wine: its refusals (a file that is no 32-bit Windows program, no stand-in
// DLL, no Wine on PATH, its command line), and, with a stand-in for Wine on PATH that runs a
// shell script as "the installer", the report of each kind of change, the installer's
// arguments and exit code, the timeout and the temporary prefix. scripts/installers-check runs
// it under Wine on a real installer.
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tool_test.h"

namespace kelvo::testing {
namespace {

// The headers a Windows loader reads first: MZ, the PE header's place, PE and the machine.
void WriteImage(const std::string& file, std::uint16_t machine) {
    // The zeroed buffer has room for the 64 bytes of the DOS header and the start of the PE header
    // behind it. What is not set below stays zero, so this is enough for a look at the headers and
    // is no program that could run.
    std::string bytes(128, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The field at 0x3C holds the offset of the PE header as four little-endian bytes. As 64 fits
    // in the lowest one, the other three can stay zero.
    bytes[0x3C] = 64;
    // The length is passed because the signature ends in two zero bytes, at the first of which a
    // plain string literal would be cut off.
    bytes.replace(64, 4, std::string("PE\0\0", 4));
    // The machine follows the four signature bytes, low byte first: 0x8664 is stored as 0x64 at 68
    // and 0x86 at 69.
    bytes[68] = static_cast<char>(machine & 0xFF);
    bytes[69] = static_cast<char>(machine >> 8);
    std::ofstream(file, std::ios::binary) << bytes;
}

class ToolTryTest : public ToolTest {
protected:
    // 0x014C is the machine type of 32-bit x86 and 0x8664 that of x64. The paths used here are
    // members with initialisers, which are set before this body runs.
    ToolTryTest() {
        WriteImage(installer_, 0x014C);
        WriteImage(standinDll_, 0x014C);
        WriteImage(Scratch().File("setup64.exe"), 0x8664);
        std::ofstream(Scratch().File("notes.exe")) << "not a program\n";
        // The directory exists but stays empty, so a search of PATH that is pointed at it finds no
        // program.
        std::filesystem::create_directories(emptyPath_);
    }

    const std::string installer_ = Scratch().File("setup.exe");
    const std::string standinDll_ = Scratch().File("kelvo-standin.dll");
    const std::string emptyPath_ = Scratch().File("no-wine-here");
};

struct Refusal {
    std::string what;
    // A word that starts with $S has the scratch directory put in its place.
    std::vector<std::string> arguments;  // after "try"; $I the installer, $D the stand-in DLL
    bool withoutWine;                    // PATH holds no wine
    bool withoutDllVariable;             // KELVO_STANDIN_DLL unset
    std::string complaint;
};

// The table is built before any test has a scratch directory, hence the placeholders. Each case is
// meant to fail for one reason only, so everything else on its command line is in order.
const Refusal kRefusals[] = {
    {"a text file",
     {"--standin-dll", "$D", "--", "$S/notes.exe", "/S"},
     false,
     false,
     "notes.exe is not a Windows program: no MZ header"},
    {"no such installer",
     {"--standin-dll", "$D", "$S/absent.exe"},
     false,
     false,
     "absent.exe cannot be read"},
    {"a 64-bit program",
     {"--standin-dll", "$D", "$S/setup64.exe"},
     false,
     false,
     "is not a 32-bit x86 Windows program"},
    {"no stand-in DLL named", {"$I"}, false, true, "no Windows stand-in to register"},
    {"a stand-in DLL that is text",
     {"--standin-dll", "$S/notes.exe", "$I"},
     false,
     false,
     "the stand-in DLL"},
    // The installer's own arguments after -- are never the tool's, --help included.
    {"no Wine",
     {"--standin-dll", "$D", "--keep-prefix", "$S/prefix", "--", "$I", "--help"},
     true,
     false,
     "wine is not on PATH: install Wine"},
};

std::vector<std::string> Expanded(const std::vector<std::string>& words, const std::string& scratch,
                                  const std::string& installer, const std::string& dll) {
    std::vector<std::string> expanded{"try"};
    for (std::string word : words) {
        if (word == "$I") word = installer;
        if (word == "$D") word = dll;
        if (word.rfind("$S", 0) == 0) word = scratch + word.substr(2);
        expanded.push_back(word);
    }
    return expanded;
}

TEST_F(ToolTryTest, WhatCannotRunExits70WithAMessageInTextAndJson) {
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.what);
        for (const bool json : {false, true}) {
            ToolCall call;
            call.arguments = Expanded(refusal.arguments, Scratch().path(), installer_, standinDll_);
            // The option goes in front of "try", well ahead of a "--" that would hand it to the
            // installer.
            if (json) call.arguments.insert(call.arguments.begin(), "--json");
            if (refusal.withoutWine) call.environment["PATH"] = emptyPath_;
            // All cases but the one without a DLL pass --standin-dll. For them the variable names
            // a file that does not exist, so a tool that preferred the variable would give the
            // wrong complaint.
            if (refusal.withoutDllVariable)
                call.environment["KELVO_STANDIN_DLL"] = std::nullopt;
            else
                call.environment["KELVO_STANDIN_DLL"] = Scratch().File("not-this.dll");
            const ToolRun run = Run(call);
            EXPECT_EQ(run.exitCode, 70);
            if (json) {
                // With --json the error is an object on standard output and standard error stays
                // empty. In text mode it is the other way round.
                EXPECT_EQ(run.err, "");
                const JsonValue error = JsonValue::Parse(run.out);
                EXPECT_EQ(error["error"].String(), "software");
                EXPECT_NE(error["message"].String().find(refusal.complaint), std::string::npos)
                    << run.out;
            } else {
                EXPECT_EQ(run.out, "");
                EXPECT_EQ(run.err.rfind("kelvo: ", 0), 0u) << run.err;
                EXPECT_NE(run.err.find(refusal.complaint), std::string::npos) << run.err;
            }
        }
    }
    // The case without Wine asks for a kept prefix at this path, so it would be here if the tool
    // made the directory before looking for Wine.
    EXPECT_FALSE(std::filesystem::exists(Scratch().File("prefix"))) << "no prefix without Wine";
}

TEST_F(ToolTryTest, TheDllVariableNamesTheStandinAndTheOptionWins) {
    ToolCall call;
    call.arguments = {"try", installer_};
    call.environment["PATH"] = emptyPath_;
    call.environment["KELVO_STANDIN_DLL"] = standinDll_;
    EXPECT_NE(Run(call).err.find("wine is not on PATH"), std::string::npos) << "found the DLL";
    // The variable still names the good DLL. The complaint about the DLL must therefore be about
    // the text file that the option names.
    call.arguments = {"try", "--standin-dll", Scratch().File("notes.exe"), installer_};
    EXPECT_NE(Run(call).err.find("the stand-in DLL"), std::string::npos);
}

TEST_F(ToolTryTest, ABadCommandLineExits64) {
    // Among these, 10m is refused because units are not understood, the row of twenty nines does
    // not fit in 64 bits, --keep is not taken as short for --keep-prefix, and the byte 0xFF occurs
    // in no valid UTF-8 text.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"try"}, "missing <installer>"},
        {{"try", "--timeout", "0", installer_}, "--timeout takes whole seconds"},
        {{"try", "--timeout=10m", installer_}, "not '10m'"},
        {{"try", "--timeout", "99999999999999999999", installer_}, "--timeout takes whole"},
        {{"try", "--keep", "p", installer_}, "unknown option --keep"},
        {{"try", installer_, "\xff"}, "an installer's argument is not valid UTF-8"},
    };
    for (const auto& [arguments, complaint] : cases) {
        SCOPED_TRACE(complaint);
        const ToolRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 64);
        EXPECT_NE(run.err.find(complaint), std::string::npos) << run.err;
    }
}

// Wine's part played by a script: wineboot lays out a prefix, reg import succeeds, and the
// program run is the shell script $FAKE_INSTALLER with the installer's arguments.
constexpr char kFakeWine[] = R"(#!/bin/sh
case "$1" in
  wineboot) mkdir -p "$WINEPREFIX/drive_c" "$WINEPREFIX/dosdevices" &&
            ln -s / "$WINEPREFIX/dosdevices/z:"; exit $? ;;
  reg) [ "$2" = import ]; exit $? ;;
esac
shift
exec /bin/sh "$FAKE_INSTALLER" "$@"
)";

// The repository's Linux name from the Windows one the installer is given.
constexpr char kRepositoryOfInstaller[] =
    R"(repo=$(printf '%s' "$KELVO_STANDIN_REPOSITORY" | sed -e 's/^Z://' -e 's|\\|/|g')
)";

// Adds to the refusal fixture what a run needs to go through: a `wine` and a `wineserver` on PATH
// and a shell script as the installer. The tool still checks setup.exe, but what runs in its place
// is the script.
class ToolTryWithFakeWineTest : public ToolTryTest {
protected:
    ToolTryWithFakeWineTest() {
        std::filesystem::create_directories(bin_);
        Executable(bin_ + "/wine", kFakeWine);
        // The fake server has nothing to do and only reports success.
        Executable(bin_ + "/wineserver", "#!/bin/sh\nexit 0\n");
    }

    static void Executable(const std::string& file, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the file is made executable and run. A newly created file has no execute
        // permission of its own.
        std::ofstream(file) << text;
        chmod(file.c_str(), 0755);
    }

    // kelvo try with `script` as the installer, on the test's repository.
    ToolRun Try(const std::string& script, std::vector<std::string> words) {
        // The words have to contain installer_ themselves, along with any options before it. The
        // fake Wine drops that program name and passes on what follows it.
        Executable(Scratch().File("installer.sh"), script);
        ToolCall call;
        call.arguments = {"try", "--standin-dll", standinDll_};
        call.arguments.insert(call.arguments.end(), words.begin(), words.end());
        // The fake comes before the system directories so that it hides an installed Wine. Those
        // directories are still needed for the commands that the scripts use, such as sed and
        // mkdir.
        call.environment["PATH"] = bin_ + ":/usr/bin:/bin";
        call.environment["FAKE_INSTALLER"] = Scratch().File("installer.sh");
        // Lets an installer script call the tool under test, and so change the repository while
        // `kelvo try` is watching it.
        call.environment["KELVO"] = ToolBinary();
        call.environment["SCRATCH"] = Scratch().path();
        // With a temporary directory of its own, a test can recognise a prefix made by the tool
        // from its path. It has to exist before the run.
        call.environment["TMPDIR"] = tmp_;
        // The installer starts from the scratch directory, so a file that it makes under a
        // relative name turns up where the tests look.
        call.directory = Scratch().path();
        std::filesystem::create_directories(tmp_);
        return Run(call);
    }

    static std::string Read(const std::string& file) {
        // A file that cannot be opened gives an empty string and no error, so a script that wrote
        // nothing shows up in the comparison that follows.
        std::ostringstream text;
        text << std::ifstream(file).rdbuf();
        return text.str();
    }

    const std::string bin_ = Scratch().File("bin");
    const std::string tmp_ = Scratch().File("tmp");
};

std::vector<std::string> Names(const JsonValue& packages) {
    std::vector<std::string> names;
    for (const JsonValue& package : packages.Items()) names.push_back(package["fullName"].String());
    return names;
}

TEST_F(ToolTryWithFakeWineTest, TheInstallerGetsItsArgumentsAsGivenAndItsExitCodeIsTheTools) {
    // Words a shell would expand, split or run: they must arrive as they are.
    const std::vector<std::string> given = {
        "/S", "two words", "$(touch pwned)", "*", "; exit 9", "--help", ""};
    // The "--" ends the tool's own options, without which the --help among the given words could
    // be taken as meant for the tool.
    std::vector<std::string> words{"--", installer_};
    words.insert(words.end(), given.begin(), given.end());
    const ToolRun run =
        Try("printf '%s\\n' \"$@\" >\"$SCRATCH/arguments\"\n"
            "printf '%s\\n' \"$KELVO_STANDIN_REPOSITORY\" \"$WINEPREFIX\" \"$WINEARCH\" "
            ">\"$SCRATCH/seen\"\n"
            "exit 3\n",
            words);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    std::string expected;
    // The script prints one argument to a line, so the empty last word counts as a bare newline.
    // An argument that was dropped, split or expanded changes the text.
    for (const std::string& word : given) expected += word + "\n";
    EXPECT_EQ(Read(Scratch().File("arguments")), expected);
    EXPECT_FALSE(std::filesystem::exists(Scratch().File("pwned"))) << "nothing ran it";
    // The lines come in the order in which the script prints them: repository, prefix,
    // architecture.
    std::istringstream seen(Read(Scratch().File("seen")));
    std::string repository, prefix, arch;
    std::getline(seen, repository);
    std::getline(seen, prefix);
    std::getline(seen, arch);
    // The installer sees the repository under Wine's drive Z:, which maps to the root directory,
    // so /tmp/x/standin.sqlite becomes Z:\tmp\x\standin.sqlite. WINEPREFIX is read by Wine itself
    // and stays a Unix path.
    std::string windowsName = "Z:" + Repository();
    for (char& c : windowsName)
        if (c == '/') c = '\\';
    EXPECT_EQ(repository, windowsName);
    EXPECT_EQ(arch, "win32");
    // A prefix of its own in the temporary directory, gone after the run.
    EXPECT_EQ(prefix.rfind(tmp_ + "/kelvo-try-", 0), 0u) << prefix;
    EXPECT_FALSE(std::filesystem::exists(prefix));
    EXPECT_NE(run.out.find("exit code:   3\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("wine prefix: a fresh one, removed\n"), std::string::npos) << run.out;
}

TEST_F(ToolTryWithFakeWineTest, TheReportShowsEveryKindOfChange) {
    const std::string app = SampleFullName();
    const std::string framework = "Contoso.Runtime_2.1.0.0_neutral__es6m0kbsra3kr";
    const std::string otherUser = "S-1-5-21-3623811015-3361044348-30300820-1002";
    // The state before the run: app and framework are installed for the first user, and one launch
    // is already recorded. The report must show only what differs from this.
    ASSERT_EQ(Run({"install", SamplePackage(), "--dependency", SampleFramework()}).exitCode, 0);
    ASSERT_EQ(Run({"launch", "contoso-notes:before"}).exitCode, 0);
    // The app goes, the framework gets the other user, a launch finds no handler.
    const std::string changes =
        std::string(kRepositoryOfInstaller) +
        "set -e\n"
        "\"$KELVO\" --repository \"$repo\" uninstall " +
        app +
        " >/dev/null\n"
        "\"$KELVO\" --repository \"$repo\" standin users current " +
        otherUser +
        " >/dev/null\n"
        "\"$KELVO\" --repository \"$repo\" register " +
        framework +
        " >/dev/null\n"
        "\"$KELVO\" --repository \"$repo\" launch contoso-notes:after >/dev/null\n";
    const ToolRun run =
        Try(changes, {"--json", "--keep-prefix", Scratch().File("prefix"), "--", installer_});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const JsonValue report = JsonValue::Parse(run.out);
    EXPECT_EQ(Names(report["removed"]), std::vector<std::string>{app});
    EXPECT_EQ(report["removed"].Items().at(0)["users"].Strings(),
              std::vector<std::string>{"S-1-5-21-3623811015-3361044348-30300820-1001"});
    // The count is settled here first, because the checks that follow go straight to the first
    // item.
    ASSERT_EQ(Names(report["usersChanged"]), std::vector<std::string>{framework});
    EXPECT_EQ(report["usersChanged"].Items().at(0)["usersBefore"].Strings(),
              std::vector<std::string>{"S-1-5-21-3623811015-3361044348-30300820-1001"});
    EXPECT_EQ(
        report["usersChanged"].Items().at(0)["users"].Strings(),
        (std::vector<std::string>{"S-1-5-21-3623811015-3361044348-30300820-1001", otherUser}));
    EXPECT_TRUE(report["added"].Items().empty());
    EXPECT_TRUE(report["staged"].Items().empty());
    EXPECT_TRUE(report["provisioned"].Items().empty());
    ASSERT_EQ(report["launches"].Items().size(), 1u) << "only the run's launches";
    EXPECT_EQ(report["launches"].Items()[0]["uri"].String(), "contoso-notes:after");
    EXPECT_EQ(report["launches"].Items()[0]["handler"].String(), "");
    EXPECT_EQ(report["prefix"].String(), Scratch().File("prefix"));
    // No harness beside this stand-in DLL: the name functions' failure is noted.
    ASSERT_EQ(report["notes"].Items().size(), 1u);
    EXPECT_NE(report["notes"].Items()[0].String().find("kelvo-try-launch.exe"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(Scratch().File("prefix") + "/drive_c")) << "kept";

    // Staged only, then added and provisioned, on the kept prefix (made by the first run).
    ASSERT_EQ(Run({"standin", "reset"}).exitCode, 0);
    // Without --provision the framework is placed on the machine but registered for nobody, which
    // the report calls staged.
    const std::string staging = std::string(kRepositoryOfInstaller) +
                                "\"$KELVO\" --repository \"$repo\" install-all-users \"" +
                                SampleFramework() +
                                "\" --family Contoso.Runtime_es6m0kbsra3kr >/dev/null\n";
    const ToolRun staged = Try(staging, {"--keep-prefix", Scratch().File("prefix"), installer_});
    ASSERT_EQ(staged.exitCode, 0) << staged.err;
    // Matching several lines in one piece also fixes their order, and shows that the package is
    // counted as staged and not as added.
    EXPECT_NE(staged.out.find("packages added: 0\npackages staged: 1\n  " + framework +
                              "\n    users: none\npackages provisioned: 0\n"),
              std::string::npos)
        << staged.out;
    // The script stages the framework once more and then provisions the app. There is no set -e
    // here, so the exit code checked below is that of the last command, the provisioning.
    const ToolRun provisioned =
        Try(staging + "\"$KELVO\" --repository \"$repo\" install-all-users \"" + SamplePackage() +
                "\" --dependency \"" + SampleFramework() +
                "\" --family Contoso.Notes_es6m0kbsra3kr --provision >/dev/null\n",
            {"--json", "--keep-prefix", Scratch().File("prefix"), installer_});
    ASSERT_EQ(provisioned.exitCode, 0) << provisioned.err;
    const JsonValue after = JsonValue::Parse(provisioned.out);
    // The framework is missing from the added packages because the previous run had already left
    // it in the repository.
    EXPECT_EQ(Names(after["added"]), std::vector<std::string>{app});
    // Provisioning the app provisions its framework, which was staged before: its users changed.
    EXPECT_EQ(Names(after["provisioned"]), (std::vector<std::string>{app, framework}));
    EXPECT_EQ(Names(after["usersChanged"]), std::vector<std::string>{framework});
}

TEST_F(ToolTryWithFakeWineTest, AnInstallerPastItsTimeIsEndedAndTheReportSaysSo) {
    // The shell writes down its process ID and then becomes sleep through exec, which keeps the
    // ID. The number in the file is thus that of the process still running when the one second is
    // over.
    const ToolRun run =
        Try("echo $$ >\"$SCRATCH/pid\"\n"
            "exec sleep 60\n",
            {"--json", "--timeout", "1", installer_});
    EXPECT_EQ(run.exitCode, 70);
    const JsonValue report = JsonValue::Parse(run.out);
    // An installer that was ended has no exit code of its own, so the report gives null and the
    // tool exits with 70.
    EXPECT_TRUE(report["exitCode"].IsNull());
    EXPECT_TRUE(report["timedOut"].Boolean());
    const pid_t installer = std::stoi(Read(Scratch().File("pid")));
    // Signal 0 is not delivered and only asks whether the process exists. ESRCH says that there is
    // none, while a process that had ended but was not yet waited for would still be found.
    EXPECT_EQ(kill(installer, 0), -1) << "the installer's process was ended";
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace kelvo::testing
