// standin reset|launches|caller|users|apps|machine|trust: the stand-in platform's controls that a
// shell user needs, so that every status can be reached from a shell. They are no library
// function, so they report no status: the exit code is 0.
#include "commands.h"

#ifndef _WIN32

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "json.h"
#include "standin/control.h"
#include "standin_settings.h"
#include "usage_error.h"
#include "utf.h"

namespace kelvo::tool {
namespace {

std::string Repository() {
    const char* file = std::getenv("KELVO_STANDIN_REPOSITORY");
    return file == nullptr ? std::string() : std::string(file);
}

// The controls that change the caller, the users or the running apps do it twice: they write the
// settings here for later commands, and call standin::control for the process that is running now.
StandinSettingsFile Settings() {
    return StandinSettingsFile(Repository());
}

int Reset(Context& context) {
    standin::control::Reset();
    Settings().Remove();
    if (context.json) {
        context.out << JsonObject().Add("control", "reset").Add("repository", Repository()).Text()
                    << '\n';
    } else {
        context.out << "The stand-in's repository " << Repository()
                    << " is fresh: no packages, the default users, an elevated caller, the "
                       "default machine.\n";
    }
    return 0;
}

int Launches(Context& context) {
    const auto launches = standin::control::Launches();
    if (context.json) {
        std::string array = "[";
        for (const auto& launch : launches) {
            // The opening bracket alone has size 1, so a comma is written from the second element
            // on. With no launches the result is "[]", since the closing bracket is added when the
            // array is handed to AddRaw.
            if (array.size() > 1) array += ",";
            array += JsonObject()
                         .Add("uri", ToUtf8(launch.uri))
                         .Add("handler", ToUtf8(launch.handler))
                         .Text();
        }
        context.out << JsonObject()
                           .Add("control", "launches")
                           .Add("repository", Repository())
                           .AddRaw("launches", array + "]")
                           .Text()
                    << '\n';
        return 0;
    }
    context.out << launches.size() << " launch(es) recorded in " << Repository() << '\n';
    for (const auto& launch : launches) {
        // An empty handler means that nothing handled the launch. JSON passes the empty string on,
        // while the text form puts the word "nothing" in its place.
        const std::string handler = ToUtf8(launch.handler);
        context.out << "  " << Printable(ToUtf8(launch.uri)) << "  handled by "
                    << (handler.empty() ? std::string("nothing") : Printable(handler)) << '\n';
    }
    return 0;
}

// The operands after the control's name: exactly `count` of them.
void ExpectValues(const Arguments& arguments, std::size_t count, const std::string& usage) {
    // Operand 0 is the control's name, hence the minus one: `caller standard` has two operands and
    // passes with a count of 1. The subtraction is unsigned and needs at least one operand, which
    // holds because Standin has read operand 0 before it calls a control.
    if (arguments.OperandCount() - 1 != count) throw UsageError("usage: kelvo standin " + usage);
}

// Without a further operand this just shows the caller; with one it changes the caller first and
// then falls through to the same output.
int Caller(const Arguments& arguments, Context& context) {
    if (arguments.OperandCount() > 1) {
        ExpectValues(arguments, 1, "caller [elevated|standard]");
        const std::string& kind = arguments.Operand(1);
        if (kind != "elevated" && kind != "standard")
            throw UsageError("the caller is 'elevated' or 'standard', not '" + kind + "'");
        // The whole settings object is read, changed in one member and written back, so that the
        // users and running apps stored in the same file are kept.
        StandinSettings settings = Settings().Read();
        settings.elevated = kind == "elevated";
        Settings().Write(settings);
        standin::control::SetElevated(*settings.elevated);
    }
    // Read back from the file, so the output shows what later commands will find. With nothing
    // stored the caller counts as elevated, which is also the state after a reset.
    const bool elevated = Settings().Read().elevated.value_or(true);
    const std::string user = standin::control::CurrentUser();
    if (context.json) {
        context.out << JsonObject()
                           .Add("control", "caller")
                           .Add("repository", Repository())
                           .Add("elevated", elevated)
                           .Add("currentUser", user)
                           .Text()
                    << '\n';
    } else {
        context.out << "The caller is " << user << ", "
                    << (elevated ? "elevated: machine-wide requests are allowed"
                                 : "a standard user: machine-wide requests are refused")
                    << ".\n";
    }
    return 0;
}

int Users(const Arguments& arguments, Context& context) {
    if (arguments.OperandCount() > 1) {
        const std::string usage = "users [add <sid> | current <sid>]";
        // Both actions take one SID, so `users add` without a SID is refused here, before the
        // settings are read.
        ExpectValues(arguments, 2, usage);
        const std::string& action = arguments.Operand(1);
        const std::string sid = CheckedSid(arguments.Operand(2), "<sid>");
        StandinSettings settings = Settings().Read();
        if (action == "add") {
            if (std::find(settings.users.begin(), settings.users.end(), sid) ==
                settings.users.end())
                settings.users.push_back(sid);
            Settings().Write(settings);
            standin::control::AddUser(sid);
        } else if (action == "current") {
            settings.currentUser = sid;
            Settings().Write(settings);
            standin::control::SetCurrentUser(sid);
        } else {
            throw UsageError("usage: kelvo standin " + usage);
        }
    }
    const std::vector<std::string> users = standin::control::Users();
    const std::string current = standin::control::CurrentUser();
    if (context.json) {
        context.out << JsonObject()
                           .Add("control", "users")
                           .Add("repository", Repository())
                           .Add("currentUser", current)
                           .Add("users", users)
                           .Text()
                    << '\n';
        return 0;
    }
    context.out << users.size() << " user(s) of the machine:\n";
    for (const std::string& sid : users)
        context.out << "  " << sid << (sid == current ? "  (the caller)" : "") << '\n';
    return 0;
}

int Apps(const Arguments& arguments, Context& context) {
    if (arguments.OperandCount() > 1) {
        const std::string usage = "apps [run <full-name> | close <full-name>]";
        ExpectValues(arguments, 2, usage);
        const std::string& action = arguments.Operand(1);
        const std::string app = CheckedFullName(arguments.Operand(2), "<full-name>");
        // Checked before the settings are touched, so a misspelt action changes nothing. The code
        // below can then treat whatever is not "run" as "close".
        if (action != "run" && action != "close") throw UsageError("usage: kelvo standin " + usage);
        StandinSettings settings = Settings().Read();
        auto& running = settings.runningApps;
        // Erasing first keeps one entry per package. With A and B running, `run A` gives B, A and
        // `close A` gives B; closing a package that is not listed leaves the list as it was.
        running.erase(std::remove(running.begin(), running.end(), app), running.end());
        if (action == "run") running.push_back(app);
        Settings().Write(settings);
        const Wide name = ToWide(app, "<full-name>");
        standin::control::SetAppsRunning(std::u16string(name.begin(), name.end()), action == "run");
    }
    // The list comes from the settings file, in the order in which the packages were last marked
    // as running.
    const std::vector<std::string> running = Settings().Read().runningApps;
    if (context.json) {
        context.out << JsonObject()
                           .Add("control", "apps")
                           .Add("repository", Repository())
                           .Add("running", running)
                           .Text()
                    << '\n';
        return 0;
    }
    context.out << running.size() << " package(s) with running apps\n";
    for (const std::string& app : running) context.out << "  " << app << '\n';
    return 0;
}

struct ArchitectureName {
    std::uint32_t code;
    const char* name;
};
// One table serves both directions, so a name accepted by --architecture is also the name printed
// for it. A new row needs the names in ArchitectureCode's message and in the help text extended
// too.
constexpr ArchitectureName kMachineArchitectures[] = {
    {PROCESSOR_ARCHITECTURE_INTEL, "x86"},
    {PROCESSOR_ARCHITECTURE_AMD64, "x64"},
    {PROCESSOR_ARCHITECTURE_ARM, "arm"},
    {PROCESSOR_ARCHITECTURE_ARM64, "arm64"},
};

std::string ArchitectureText(std::uint32_t code) {
    for (const ArchitectureName& known : kMachineArchitectures)
        if (known.code == code) return known.name;
    // A code outside the table is shown as its decimal number, so the output has a value for it as
    // well.
    return std::to_string(code);
}

// The comparison is exact, so "X64" is refused although "x64" is accepted.
std::uint32_t ArchitectureCode(const std::string& text) {
    for (const ArchitectureName& known : kMachineArchitectures)
        if (text == known.name) return known.code;
    throw UsageError("--architecture is x86, x64, arm or arm64, not '" + text + "'");
}

// The version packs four 16-bit parts with the major one on top: 0x000A0000586711FA gives 10, 0,
// 0x5867 = 22631 and 0x11FA = 4602, so "10.0.22631.4602". VersionValue is the reverse.
std::string VersionText(std::uint64_t version) {
    return std::to_string(version >> 48) + "." + std::to_string((version >> 32) & 0xFFFF) + "." +
           std::to_string((version >> 16) & 0xFFFF) + "." + std::to_string(version & 0xFFFF);
}

// "10.0.22631.4602": four decimal parts of 0 to 65535.
std::uint64_t VersionValue(const std::string& text) {
    // Built once up front because each failure below throws the same message with the text as it
    // was typed.
    const UsageError refused(
        "--os-version is four parts of 0 to 65535, such as 10.0.22631.4602, "
        "not '" +
        text + "'");
    std::uint64_t version = 0;
    const char* next = text.data();
    const char* const end = text.data() + text.size();
    for (int part = 0; part < 4; ++part) {
        // From the second part on, a dot has to come first. The test for the end precedes the
        // dereference, so "10.0" is refused at the third part without reading past the text.
        if (part > 0 && (next == end || *next++ != '.')) throw refused;
        unsigned value = 0;
        // For an unsigned value from_chars takes neither sign nor leading space and reports an
        // error when there is no digit, so "10..1.2" and "10.-1.1.2" are refused. A part such as
        // 70000 parses but fails the range check, which also keeps it from spilling into its
        // neighbour.
        const auto [stop, error] = std::from_chars(next, end, value);
        if (error != std::errc() || value > 0xFFFF) throw refused;
        // The shift binds tighter than the or. For 10.0.22631.4602 the value grows from 0xA to
        // 0xA0000, 0xA00005867 and 0xA0000586711FA.
        version = version << 16 | value;
        next = stop;
    }
    // Refuses what follows a complete version, such as the ".3" of "10.0.1.2.3" or a trailing
    // space.
    if (next != end) throw refused;
    return version;
}

// Splits at commas and keeps empty pieces, leaving it to IsValidMachine to judge the list. For
// "de-DE,en-US" the pieces run from 0 to 5 and from 6 to 11, then start is 12 and the loop ends.
// Because of `<=`, "de-DE," gives "de-DE" and an empty piece, and an empty text gives one empty
// piece.
std::vector<std::string> LanguageList(const std::string& text) {
    std::vector<std::string> languages;
    for (std::size_t start = 0; start <= text.size();) {
        // Without a further comma find returns npos, the largest size_t, and min turns that into
        // the end of the text.
        const std::size_t end = std::min(text.find(',', start), text.size());
        languages.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return languages;
}

// Each value given is checked on its own (the stand-in's rule for one setting does not depend on
// the others), before the repository is opened: a refused command line changes nothing.
int Machine(const Arguments& arguments, Context& context) {
    // The options are no operands, so the count of 0 refuses stray words such as `machine arm64`.
    ExpectValues(arguments, 0,
                 "machine [--architecture <arch>] [--languages <tags>] "
                 "[--os-version <version>] [--device-family <family>]");
    using Change = std::function<void(standin::control::MachineSettings&)>;
    // Each option becomes a function that is run twice: on default settings to check it, and on
    // the real machine once all options have passed. With a good --architecture and a bad
    // --languages, the throw comes before SetMachine and the architecture stays as it was.
    std::vector<Change> changes;
    const auto take = [&](const std::string& refusal, Change change) {
        standin::control::MachineSettings alone;
        change(alone);
        if (!standin::control::IsValidMachine(alone)) throw UsageError(refusal);
        changes.push_back(std::move(change));
    };
    if (const auto text = arguments.Value("--architecture")) {
        const std::uint32_t code = ArchitectureCode(*text);
        // The refusal text is empty because ArchitectureCode has already thrown its own message
        // for a name outside the table.
        take({}, [code](auto& settings) { settings.architecture = code; });
    }
    if (const auto text = arguments.Value("--os-version")) {
        const std::uint64_t version = VersionValue(*text);
        take("--os-version needs a major version above 0, not '" + *text + "'",
             [version](auto& settings) { settings.osVersion = version; });
    }
    if (const auto text = arguments.Value("--languages"))
        take("--languages is a list of language tags such as de-DE,en-US, not '" + *text + "'",
             [languages = LanguageList(*text)](auto& settings) { settings.languages = languages; });
    if (const auto text = arguments.Value("--device-family"))
        take("--device-family is a name such as Windows.Desktop, not '" + *text + "'",
             [family = *text](auto& settings) { settings.deviceFamily = family; });

    // Starting from the current machine keeps the settings whose options were not given. Without
    // options nothing is written and the command just shows the machine.
    standin::control::MachineSettings machine = standin::control::Machine();
    if (!changes.empty()) {
        for (const Change& change : changes) change(machine);
        standin::control::SetMachine(machine);
    }
    const std::string architecture = ArchitectureText(machine.architecture);
    const std::string version = VersionText(machine.osVersion);
    if (context.json) {
        context.out << JsonObject()
                           .Add("control", "machine")
                           .Add("repository", Repository())
                           .Add("architecture", architecture)
                           .Add("languages", machine.languages)
                           .Add("osVersion", version)
                           .Add("deviceFamily", machine.deviceFamily)
                           .Text()
                    << '\n';
        return 0;
    }
    std::string languages;
    for (const std::string& language : machine.languages)
        languages += (languages.empty() ? "" : ", ") + language;
    context.out << "The machine is an " << architecture << " " << machine.deviceFamily
                << " device with OS version " << version << "; the user's languages are "
                << languages << ".\n";
    return 0;
}

// The names that Standin refuses for the controls that do not take them. An option added to
// Machine belongs here and in the command's syntax as well, or those controls would ignore it
// silently.
const char* const kMachineOptions[] = {"--architecture", "--languages", "--os-version",
                                       "--device-family"};

// The certificate file's bytes, bounded: a certificate is a few KiB.
std::string CertificateFile(const std::string& path) {
    constexpr std::size_t kLimit = 1u << 20;
    // A path built from a std::u8string takes the bytes as UTF-8, the encoding of the tool's
    // arguments.
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    std::error_code error;
    std::ifstream in(file, std::ios::binary);
    // The check for a regular file is needed besides the stream's state, because opening a
    // directory for reading can succeed. With the error_code overload a missing file gives false
    // instead of a filesystem exception, so the user gets a usage error.
    if (!std::filesystem::is_regular_file(file, error) || !in)
        throw UsageError("the certificate file " + path + " cannot be read");
    // One byte more than the limit is asked for, so that a file that is too large shows itself
    // without being read whole: exactly 1048576 bytes pass, while any larger file yields 1048577
    // and is refused.
    std::string bytes(kLimit + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets eofbit and failbit, which is the normal case here. So
    // gcount gives the real length, and bad() alone is tested for a read error.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad() || bytes.size() > kLimit)
        throw UsageError("the certificate file " + path +
                         " cannot be read, or is larger than 1 MiB");
    return bytes;
}

int Trust(const Arguments& arguments, Context& context) {
    const bool list = arguments.Has("--list");
    const bool clear = arguments.Has("--clear");
    const std::string usage = "trust <certificate file> | trust --list | trust --clear";
    // Exactly one of the three forms must be used: `trust` alone sums to 0 and `trust --list
    // a.cer` to 2, and both are refused. The second condition is for `trust a.cer b.cer`, whose
    // sum is 1.
    if ((list ? 1 : 0) + (clear ? 1 : 0) + (arguments.OperandCount() > 1 ? 1 : 0) != 1 ||
        arguments.OperandCount() > 2)
        throw UsageError("usage: kelvo standin " + usage);
    std::optional<std::string> added;
    if (clear) {
        standin::control::DistrustAll();
    } else if (!list) {
        const std::string& path = arguments.Operand(1);
        const std::string bytes = CertificateFile(path);
        if (!standin::control::TrustCertificate(bytes))
            throw UsageError("the file " + path + " holds no certificate (DER or PEM)");
        added = path;
    }
    // All three forms come through here, so adding and clearing also show the store as it is
    // afterwards.
    std::vector<std::string> subjects;
    for (const auto& subject : standin::control::TrustedCertificates())
        subjects.push_back(ToUtf8(subject));
    // Reported apart from the store's subjects because KELVO_STANDIN_TRUST names these files. They
    // can therefore still be listed right after --clear.
    const auto files = standin::control::TrustedCertificateFiles();
    if (context.json) {
        std::string array = "[";
        for (const auto& file : files) {
            if (array.size() > 1) array += ",";
            JsonObject entry;
            entry.Add("file", file.path);
            // Each entry has "file" and either "subject" or "problem", never both, so a script can
            // tell a usable file by which member is present.
            if (file.problem.empty())
                entry.Add("subject", ToUtf8(file.subject));
            else
                entry.Add("problem", file.problem);
            array += entry.Text();
        }
        context.out << JsonObject()
                           .Add("control", "trust")
                           .Add("repository", Repository())
                           .Add("trusted", subjects)
                           .AddRaw("environment", array + "]")
                           .Text()
                    << '\n';
        return 0;
    }
    if (added) context.out << "Trusted the certificate in " << Printable(*added) << ".\n";
    if (clear) context.out << "The trust store is empty.\n";
    context.out << subjects.size() << " certificate(s) trusted in " << Repository() << '\n';
    for (const std::string& subject : subjects) context.out << "  " << Printable(subject) << '\n';
    // The section is left out when the variable names no file; the JSON form gives an empty
    // "environment" array instead.
    if (!files.empty()) {
        context.out << files.size() << " certificate file(s) named by KELVO_STANDIN_TRUST\n";
        for (const auto& file : files)
            context.out << "  " << Printable(file.path) << "  "
                        << (file.problem.empty()
                                ? Printable(ToUtf8(file.subject))
                                : "(" + file.problem + ": every signed package is refused)")
                        << '\n';
    }
    return 0;
}

// Dispatches on the first operand. The order matters: machine and trust come first because they
// have options of their own, and the checks after them refuse those options for the remaining
// controls instead of ignoring them.
int Standin(const Arguments& arguments, Context& context) {
    const std::string& control = arguments.Operand(0);
    if (control == "machine") return Machine(arguments, context);
    if (control == "trust") return Trust(arguments, context);
    if (arguments.Has("--list") || arguments.Has("--clear"))
        throw UsageError("--list and --clear belong to 'kelvo standin trust'");
    for (const char* option : kMachineOptions)
        if (arguments.Has(option))
            throw UsageError(std::string(option) + " is an option of 'kelvo standin machine'");
    if (control == "caller") return Caller(arguments, context);
    if (control == "users") return Users(arguments, context);
    if (control == "apps") return Apps(arguments, context);
    // Tested before the operand count, so an unknown name is answered with the list of controls
    // and not with a usage line made from that name.
    if (control != "reset" && control != "launches")
        throw UsageError("unknown stand-in control '" + control +
                         "': reset, launches, caller, users, apps, machine or trust");
    // Neither control takes a value, so its name is its whole usage text: `standin reset now`
    // gives "usage: kelvo standin reset".
    ExpectValues(arguments, 0, control);
    return control == "reset" ? Reset(context) : Launches(context);
}

}  // namespace

// The initializers are positional and follow the order of Command's fields, so a field inserted
// there shifts the values here. The `true` before the handler is usesPlatform: the controls work
// on the repository, so it must have been chosen before they run.
std::vector<Command> StandinCommands() {
    return {
        {"standin",
         "reset | launches | caller [elevated|standard] | users [add|current <sid>] | "
         "apps [run|close <full-name>] | machine [--architecture <arch>] [--languages <tags>] "
         "[--os-version <version>] [--device-family <family>] | "
         "trust <certificate file>|--list|--clear",
         "the stand-in platform: its repository, caller, users, running apps, machine and trust "
         "store",
         "Controls of the stand-in platform that plays Windows here (not library functions):\n"
         "  reset                    empty the repository: no packages, the default users, an\n"
         "                           elevated caller, no running apps, the default machine\n"
         "  launches                 list the launches recorded so far and the package that\n"
         "                           handled each\n"
         "  caller                   show the caller: its SID, elevated or a standard user\n"
         "  caller standard          make the caller a standard user: requests for all users,\n"
         "                           and questions about other users, answer access denied\n"
         "  caller elevated          make the caller an elevated installer again\n"
         "  users                    list the machine's users\n"
         "  users add <sid>          add a user to the machine\n"
         "  users current <sid>      make <sid> the calling user (added when new)\n"
         "  apps                     list the packages whose apps are running\n"
         "  apps run <full-name>     mark the package's apps as running: a removal or update\n"
         "                           without --force-app-shutdown answers packages in use\n"
         "  apps close <full-name>   close them\n"
         "  machine                  show the machine that packages are deployed to: its\n"
         "                           architecture, device family, OS version and the user's\n"
         "                           languages (an x64 Windows.Desktop, 10.0.22631.4602, en-US\n"
         "                           after a reset); the options below change them\n"
         "  trust <certificate file> trust the certificate (DER .cer or PEM): packages it\n"
         "                           signed, or that chain to it, pass the signature's trust\n"
         "                           check; kept in the repository until 'standin reset'\n"
         "  trust --list             list the trusted certificates' subjects, and the files\n"
         "                           KELVO_STANDIN_TRUST names (':'-separated), also trusted\n"
         "  trust --clear            trust no certificate of the store any more\n"
         "The caller, users and running apps are kept beside the repository, in\n"
         "<repository>.settings, the machine in the repository itself; all hold for every later\n"
         "command until 'standin reset'.",
         {{"control", "setting", "value"},
          1,
          {{"--architecture", "arch",
            "machine: x86, x64, arm or arm64; a neutral package runs as this one"},
           {"--languages", "tags", "machine: the user's languages in order, e.g. de-DE,en-US"},
           {"--os-version", "version", "machine: the OS version, e.g. 10.0.26100.2605"},
           {"--device-family", "family", "machine: e.g. Windows.Desktop or Windows.Xbox"},
           {"--list", "", "list the trusted certificates (trust only)"},
           {"--clear", "", "empty the trust store (trust only)"}}},
         true,
         Standin},
    };
}

}  // namespace kelvo::tool

#else

namespace kelvo::tool {

// Lets Commands() call this group on every host. On Windows it contributes nothing, so FindCommand
// returns null for "standin".
std::vector<Command> StandinCommands() {
    return {};
}

}  // namespace kelvo::tool

#endif
