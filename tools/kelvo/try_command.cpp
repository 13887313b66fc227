// try: runs a Windows installer under Wine against the stand-in, with the repository file
// shared between the installer and this process, and reports what it changed there. The
// installer runs as given, from an argument vector, never through a shell.
#include "commands.h"

#ifndef _WIN32

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "child_process.h"
#include "json.h"
#include "repository_changes.h"
#include "usage_error.h"
#include "utf.h"
#include "windows_program.h"
#include "wine_prefix.h"

namespace kelvo::tool {
namespace {

constexpr long kDefaultTimeoutSeconds = 600;  // as long as one deployment may block
// Seven days, 604800 s. TimeoutSeconds accepts this value itself and refuses 604801.
constexpr long kLongestTimeoutSeconds = 7 * 24 * 3600;

// Without the harness, the installer's process reaches Wine's kernel32, which has no
// package-name routines.
constexpr char kNameRoutinesNote[] =
    "kelvoGetPackageFullName and kelvoGetPackageFamilyName answer KELVO_FAILURE here: Wine's "
    "kernel32 lacks PackageFullNameFromId and PackageFamilyNameFromId, and kelvo-try-launch.exe, "
    "kelvo-try-names.dll and kelvo-standin-runtime.dll, which supply the stand-in's, are not "
    "beside the stand-in DLL";

// What supplies the stand-in's package-name routines to the installer's KELVO.dll, from the
// stand-in DLL's directory; absent unless all three are there.
struct NamesHarness {
    std::string launcher;
    // A Linux path like launcher, but Try turns this one into its Z: name, because the launcher
    // receives it as an argument.
    std::string namesDll;
};

std::optional<NamesHarness> FindNamesHarness(const std::string& standinDll) {
    const std::filesystem::path directory = std::filesystem::path(standinDll).parent_path();
    NamesHarness harness{(directory / "kelvo-try-launch.exe").string(),
                         (directory / "kelvo-try-names.dll").string()};
    for (const std::string& file :
         {harness.launcher, harness.namesDll, (directory / "kelvo-standin-runtime.dll").string()})
        if (!std::filesystem::is_regular_file(file)) return std::nullopt;
    return harness;
}

// The first line of the launcher's status file. If it ends in CR LF, getline on Linux strips only
// the LF, so the CR goes here; "started\r" would not equal "started" in Try. A missing or empty
// file gives the empty text, which Try takes to mean that the launcher did not run.
std::string ReadStatus(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

long TimeoutSeconds(const std::optional<std::string>& given) {
    if (!given) return kDefaultTimeoutSeconds;
    const std::string& text = *given;
    long seconds = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    // from_chars stops at the first character that is no digit, so "90s" leaves stop before end
    // and is refused, as are "" and " 90". "0" and "-5" parse but fail the range, and a number too
    // large for long sets error.
    if (error != std::errc() || stop != end || seconds <= 0 || seconds > kLongestTimeoutSeconds)
        throw UsageError("--timeout takes whole seconds, 1 to " +
                         std::to_string(kLongestTimeoutSeconds) + ", not '" + text + "'");
    return seconds;
}

// The option wins over KELVO_STANDIN_DLL, and a variable set to nothing counts as unset.
std::string StandinDll(const std::optional<std::string>& option) {
    std::string file;
    if (option) {
        file = *option;
    } else if (const char* named = std::getenv("KELVO_STANDIN_DLL");
               named != nullptr && *named != '\0') {
        file = named;
    } else {
        throw std::runtime_error(
            "no Windows stand-in to register: give --standin-dll <kelvo-standin.dll> or set "
            "KELVO_STANDIN_DLL (the windows-x86-tests preset builds it as "
            "build/wine/standin/kelvo-standin.dll)");
    }
    // WindowsPath only puts Z: in front and turns the slashes, so the path must be absolute before
    // RegisterStandin writes it into the registry.
    file = std::filesystem::absolute(file).lexically_normal().string();
    CheckWindowsX86Image(file, "the stand-in DLL");
    return file;
}

struct TryRun {
    std::string installer;
    std::vector<std::string> arguments;
    std::string repository;
    // First the directory as typed, later the prefix's absolute one; absent when the prefix is
    // temporary.
    std::optional<std::string> keptPrefix;
    std::optional<int> exitCode;  // absent: ended at the timeout
    long timeoutSeconds = 0;
    RepositoryChanges changes;
    std::vector<std::string> notes;
};

// Builds the array as text. An array longer than its opening bracket already holds an object, so
// the comma goes before each object but the first, and no packages give [].
std::string PackagesJson(const std::vector<PackageChange>& packages, bool withUsersBefore) {
    std::string array = "[";
    for (const PackageChange& package : packages) {
        if (array.size() > 1) array += ",";
        JsonObject object;
        object.Add("fullName", package.fullName).Add("users", package.users);
        if (withUsersBefore) object.Add("usersBefore", package.usersBefore);
        array += object.Text();
    }
    return array + "]";
}

// A null exitCode and a true timedOut both come from an absent run.exitCode, so the two agree in
// the report.
void WriteJson(const TryRun& run, std::ostream& out) {
    std::string launches = "[";
    for (const LaunchSeen& launch : run.changes.launches) {
        if (launches.size() > 1) launches += ",";
        launches += JsonObject().Add("uri", launch.uri).Add("handler", launch.handler).Text();
    }
    JsonObject report;
    report.Add("command", "try").Add("installer", run.installer).Add("arguments", run.arguments);
    if (run.exitCode)
        report.Add("exitCode", std::int64_t{*run.exitCode});
    else
        report.AddRaw("exitCode", "null");
    report.Add("timedOut", !run.exitCode)
        .Add("repository", run.repository)
        .AddNullable("prefix", run.keptPrefix)
        .AddRaw("added", PackagesJson(run.changes.added, false))
        .AddRaw("staged", PackagesJson(run.changes.staged, false))
        .AddRaw("provisioned", PackagesJson(run.changes.provisioned, false))
        .AddRaw("removed", PackagesJson(run.changes.removed, false))
        .AddRaw("usersChanged", PackagesJson(run.changes.usersChanged, true))
        .AddRaw("launches", launches + "]")
        .Add("notes", run.notes);
    out << report.Text() << '\n';
}

std::string Users(const std::vector<std::string>& users) {
    if (users.empty()) return "none";
    std::string text;
    for (const std::string& sid : users) text += (text.empty() ? "" : " ") + sid;
    return text;
}

// The count is printed for an empty list too, so a heading with 0 says that nothing of the kind
// happened.
void WritePackages(const std::string& heading, const std::vector<PackageChange>& packages,
                   bool withUsersBefore, std::ostream& out) {
    out << heading << ": " << packages.size() << '\n';
    for (const PackageChange& package : packages) {
        out << "  " << Printable(package.fullName) << '\n';
        if (withUsersBefore) out << "    users before: " << Users(package.usersBefore) << '\n';
        out << "    users: " << Users(package.users) << '\n';
    }
}

void WriteText(const TryRun& run, std::ostream& out) {
    out << "installer:   " << Printable(run.installer) << '\n';
    for (const std::string& argument : run.arguments)
        out << "  argument:  " << Printable(argument) << '\n';
    if (run.exitCode)
        out << "exit code:   " << *run.exitCode << '\n';
    else
        out << "exit code:   none: still running after " << run.timeoutSeconds
            << " s, it was ended\n";
    out << "repository:  " << Printable(run.repository) << '\n';
    out << "wine prefix: "
        << (run.keptPrefix ? Printable(*run.keptPrefix) : std::string("a fresh one, removed"))
        << '\n';
    WritePackages("packages added", run.changes.added, false, out);
    WritePackages("packages staged", run.changes.staged, false, out);
    WritePackages("packages provisioned", run.changes.provisioned, false, out);
    WritePackages("packages removed", run.changes.removed, false, out);
    WritePackages("packages whose users changed", run.changes.usersChanged, true, out);
    out << "launches: " << run.changes.launches.size() << '\n';
    for (const LaunchSeen& launch : run.changes.launches)
        out << "  " << Printable(launch.uri) << '\n'
            << "    handled by: "
            << (launch.handler.empty() ? std::string("nothing") : Printable(launch.handler))
            << '\n';
    for (const std::string& note : run.notes) out << "note: " << note << ".\n";
}

int Try(const Arguments& arguments, Context& context) {
    TryRun run;
    run.installer = std::filesystem::absolute(arguments.Operand(0)).lexically_normal().string();
    for (std::size_t i = 1; i < arguments.OperandCount(); ++i) {
        ToWide(arguments.Operand(i), "an installer's argument");  // Windows takes Unicode only
        run.arguments.push_back(arguments.Operand(i));
    }
    // Called for its check alone: a path that is not UTF-8 raises UsageError, and the converted
    // text is dropped.
    ToWide(run.installer, "<installer>");
    run.timeoutSeconds = TimeoutSeconds(arguments.Value("--timeout"));
    run.keptPrefix = arguments.Value("--keep-prefix");
    CheckWindowsX86Image(run.installer, "the installer");
    const std::string standinDll = StandinDll(arguments.Value("--standin-dll"));

    // Must outlive the installer and the reading of its status file: for a temporary prefix the
    // destructor ends Wine's processes and deletes the directory.
    const WinePrefix prefix(FindWine(), run.keptPrefix);
    if (run.keptPrefix) run.keptPrefix = prefix.Directory();
    // Done on each run, for a kept prefix as well, so the registered path follows the DLL chosen
    // this time.
    prefix.RegisterStandin(standinDll);

    // The file the tool chose, which the installer's stand-in opens by its Windows name.
    const char* repository = std::getenv("KELVO_STANDIN_REPOSITORY");
    run.repository = repository == nullptr ? std::string() : std::string(repository);
    // Must be read before the installer starts, so that packages already there from earlier
    // commands do not count as changes.
    const RepositoryState before = ReadRepositoryState();
    // With the harness, Wine runs the launcher, which starts the installer with the names DLL
    // loaded and says in the status file whether it started.
    const auto harness = FindNamesHarness(standinDll);
    const std::string statusFile = prefix.Directory() + "/kelvo-try-status.txt";
    std::vector<std::string> wineArguments;
    if (harness) {
        // A kept prefix can still hold the file of a run that timed out, because only a run that
        // ended deletes it below. Its "started" would hide a launcher that failed this time.
        std::filesystem::remove(statusFile);
        // The launcher's arguments go by position: status file, names DLL, installer, then the
        // installer's own. For /tmp/setup.exe with /S, the last two are Z:\tmp\setup.exe and /S.
        // The launcher itself keeps its Linux path, which wine accepts for the program to start.
        wineArguments = {harness->launcher, WinePrefix::WindowsPath(statusFile),
                         WinePrefix::WindowsPath(harness->namesDll),
                         WinePrefix::WindowsPath(run.installer)};
    } else {
        wineArguments = {run.installer};
        run.notes.push_back(kNameRoutinesNote);
    }
    wineArguments.insert(wineArguments.end(), run.arguments.begin(), run.arguments.end());
    {
        // The repository's Windows name replaces the Linux one that this process has under the
        // same variable, as Environment drops inherited entries that it sets itself.
        ChildProcess installer(prefix.Tools().wine, wineArguments,
                               prefix.Environment({"KELVO_STANDIN_REPOSITORY=" +
                                                   WinePrefix::WindowsPath(run.repository)}),
                               ChildOutput::ToStandardError);
        run.exitCode = installer.WaitFor(std::chrono::seconds(run.timeoutSeconds));
    }
    // What the installer started in the prefix ends with it.
    if (!run.exitCode) prefix.EndItsProcesses();
    if (harness && run.exitCode) {
        const std::string status = ReadStatus(statusFile);
        std::filesystem::remove(statusFile);
        // Any other text is shown as the reason; with no text, the exit code is shown instead.
        // Throwing here means that no report is written.
        if (status != "started")
            throw std::runtime_error("the installer " + run.installer + " did not start: " +
                                     (status.empty()
                                          ? "Wine could not run kelvo-try-launch.exe (exit " +
                                                std::to_string(*run.exitCode) + ")"
                                          : status));
    }
    // After a timeout this reading follows EndItsProcesses, so the report covers what the
    // installer had done until it was ended.
    run.changes = Compare(before, ReadRepositoryState());
    if (context.json)
        WriteJson(run, context.out);
    else
        WriteText(run, context.out);
    // A timeout gives 70 although the report was written. An installer may exit with 70 itself;
    // timedOut in the JSON, or the exit code line in the text, tells the two apart.
    return run.exitCode ? *run.exitCode : kSoftwareExit;
}

}  // namespace

// The option names must match those Try passes to Value, and the 600 in the texts must follow
// kDefaultTimeoutSeconds. Try reads Operand(0) without looking at the count, so it relies on an
// installer having been given.
std::vector<Command> TryCommands() {
    return {
        {"try",
         "[--keep-prefix <dir>] [--timeout <seconds>] [--standin-dll <file>] -- <installer.exe> "
         "[<argument>...]",
         "run a Windows installer under Wine against the stand-in and show what it changed",
         "Runs a 32-bit Windows installer under Wine, against the stand-in: in a 32-bit Wine\n"
         "prefix (a fresh one, or --keep-prefix's), with the stand-in's classes registered from\n"
         "kelvo-standin.dll (--standin-dll, else KELVO_STANDIN_DLL) and the repository file\n"
         "named for the installer (as a Windows path, on Z:). It waits for the installer, at\n"
         "most --timeout seconds (600), and prints what changed in the repository: the packages\n"
         "added, staged, provisioned and removed with their users, those whose users changed,\n"
         "and the launches with the package that handled each. The installer's own output goes\n"
         "to standard error. The exit code is the installer's; 70 when Wine is missing, the\n"
         "prefix cannot be made, the installer is no 32-bit Windows program or cannot be\n"
         "started, or it was still running at the timeout (then ended, and the report made).\n"
         "The installer's KELVO.dll gets the stand-in's package-name routines, which Wine\n"
         "lacks, from kelvo-try-launch.exe, kelvo-try-names.dll and kelvo-standin-runtime.dll\n"
         "beside the stand-in DLL; without them the name functions answer KELVO_FAILURE (the\n"
         "report says so).",
         {{"installer", "argument..."},
          1,
          {{"--keep-prefix", "dir",
            "use the Wine prefix in <dir>, made there when absent or empty, and keep it", false,
            false},
           {"--timeout", "seconds", "end the installer after this long (default 600)", false,
            false},
           {"--standin-dll", "file",
            "the Windows stand-in's kelvo-standin.dll (default: KELVO_STANDIN_DLL)", false,
            false}}},
         true,
         Try},
    };
}

}  // namespace kelvo::tool

#else

namespace kelvo::tool {

// On Windows the list is empty, so a caller can use the same call on both platforms and simply
// gets no try command.
std::vector<Command> TryCommands() {
    return {};
}

}  // namespace kelvo::tool

#endif
