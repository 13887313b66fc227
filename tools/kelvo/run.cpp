/*
 * Takes the command line from its words to an exit status. Run rewrites -h, reads the options
 * before the command's name, finds the command and hands the remaining words to RunCommand, which
 * shows help or parses them and runs the command. Options that every command takes may stand on
 * either side of the name, so the two parts are parsed apart and their results combined. Mistakes
 * travel as exceptions to Run, which turns them into messages, as JSON on out or as text on err,
 * and into the exit status.
 */
#include "run.h"

#include <cstddef>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <sstream>

#include "commands.h"
#include "help.h"
#include "json.h"
#include "repository_location.h"
#include "standin_settings.h"
#include "usage_error.h"
#include "utf.h"

#ifndef KELVO_VERSION
// Used when the build does not define KELVO_VERSION as a string literal; --version then prints
// "kelvo unknown".
#define KELVO_VERSION "unknown"
#endif

namespace kelvo::tool {
namespace {

// The options that every command takes, wherever they stand.
std::vector<Option> CommonOptions() {
    // The help texts are empty because WriteCommonOptions in help.cpp prints its own rows for
    // these options.
    return {
        {"--json", "", "", false, false},
#ifndef _WIN32
        {"--repository", "file", "", false, false},
#endif
        {"--help", "", "", false, false},
    };
}

// What stood before the command's name; RunCommand merges it with the options found after the
// name.
struct Leading {
    bool json = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> repository;
    // Equal to the number of words when no command is named.
    std::size_t next = 0;  // the index of the command's name
};

// The options before the command's name.
Leading ReadLeadingOptions(const std::vector<std::string>& words) {
    Syntax syntax{{}, 0, CommonOptions()};
    syntax.options.push_back({"--version", "", "", false, false});
    std::size_t end = 0;
    // Stops at the first word that is no option; a lone "-" is none either. For --json
    // --repository a.db users X, end goes 0, 1, then over the value to 3, the index of users.
    while (end < words.size() && words[end].size() > 1 && words[end][0] == '-') {
        // A value of --repository is no command name.
        if (words[end] == "--repository" && end + 1 < words.size()) ++end;
        ++end;
    }
    // Only the leading words are parsed here. --version is added to this syntax alone, which
    // leaves a command free to have its own --version, as full-name does.
    const Arguments arguments =
        Parse(syntax, std::vector<std::string>(words.begin(), words.begin() + end));
    Leading leading;
    leading.json = arguments.Has("--json");
    leading.help = arguments.Has("--help");
    leading.version = arguments.Has("--version");
    leading.repository = arguments.Value("--repository");
    leading.next = end;
    return leading;
}

// -h is --help, wherever an option can stand.
std::vector<std::string> WithLongHelp(std::vector<std::string> words) {
    for (std::string& word : words) {
        // Words after -- are operands and keep their spelling.
        if (word == "--") break;
        if (word == "-h") word = "--help";
    }
    return words;
}

// Read before the command line is checked, so that even a usage error comes as JSON.
bool AsksForJson(const std::vector<std::string>& words) {
    // Looks at the whole line, on both sides of the command's name, up to a --.
    for (const std::string& word : words) {
        if (word == "--") return false;
        if (word == "--json") return true;
    }
    return false;
}

// Text of the command line, made valid UTF-8 for a JSON string: other bytes as \xNN.
std::string JsonSafe(const std::string& text) {
    try {
        // Called just to test the text: the result is dropped, and a UsageError means it is not
        // valid UTF-8.
        ToWide(text, "");
        return text;
    } catch (const UsageError&) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string safe;
        for (const char c : text) {
            // One bad byte makes all bytes from 0x80 up appear as \xNN, those of valid characters
            // too: C3 A9 FF becomes \xC3\xA9\xFF. ASCII stays as it is.
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                safe += c;
            } else {
                safe += "\\x";
                safe += kHex[byte >> 4];
                safe += kHex[byte & 0xF];
            }
        }
        return safe;
    }
}

bool AsksForHelp(const std::vector<std::string>& words) {
    // Runs before Parse, so that help can be had without the operands and options the command
    // requires.
    for (const std::string& word : words) {
        if (word == "--") return false;
        if (word == "--help") return true;
    }
    return false;
}

// Help as asked: the text, or with --json one object that holds it.
int WriteHelp(bool json, std::ostream& out, const std::function<void(std::ostream&)>& write) {
    // Collected first, since the JSON form needs the whole text as one string.
    std::ostringstream text;
    write(text);
    if (json)
        out << JsonObject().Add("help", text.str()).Text() << '\n';
    else
        out << text.str();
    return 0;
}

int RunCommand(const Command& command, const Leading& leading,
               const std::vector<std::string>& words, std::ostream& out, BlockingNote::Show note) {
    if (leading.help || AsksForHelp(words))
        return WriteHelp(leading.json || AsksForJson(words), out,
                         [&command](std::ostream& text) { WriteCommandHelp(command, text); });
    // A copy, so that the common options are not added to the command's own table, from which its
    // help page is written.
    Syntax syntax = command.syntax;
    for (Option& option : CommonOptions()) syntax.options.push_back(std::move(option));
    const Arguments arguments = Parse(syntax, words);

    Context context{out, leading.json || arguments.Has("--json"), std::move(note)};
#ifndef _WIN32
    // The two parts of the line are parsed separately, so neither parse can notice the option in
    // the other.
    if (leading.repository && arguments.Has("--repository"))
        throw UsageError("--repository is given more than once");
    // Commands that do not use the platform, such as full-name, skip this and touch no repository
    // file.
    if (command.usesPlatform) {
        const std::string repository = RepositoryLocation(
            leading.repository ? leading.repository : arguments.Value("--repository"));
        UseRepository(repository);
        // Each command is a process of its own: the stand-in's caller, users and running apps
        // set from the shell are made again before the command, and what the command changed
        // of them is kept after it.
        const StandinSettingsFile settings(repository);
        settings.Apply();
        // A nonzero exit code still leads to the keeping below; an exception skips it.
        const int exitCode = command.run(arguments, context);
        settings.KeepWhatTheCommandLeft();
        return exitCode;
    }
#endif
    // Reached by all commands on Windows, elsewhere by those that do not use the platform.
    return command.run(arguments, context);
}

void WriteUsageError(const Command* command, const UsageError& error, bool json, std::ostream& out,
                     std::ostream& err) {
    // JSON goes to out, where a script reads the normal answer too; the text form goes to err.
    if (json) {
        std::ostringstream usage;
        if (command != nullptr) WriteUsage(*command, usage);
        std::string synopsis = usage.str();
        // "usage: kelvo launch <uri>" with its newline becomes "kelvo launch <uri>"; 7 is the
        // length of "usage: ", and rfind at position 0 tests for that start.
        if (!synopsis.empty() && synopsis.back() == '\n') synopsis.pop_back();
        if (synopsis.rfind("usage: ", 0) == 0) synopsis.erase(0, 7);
        out << JsonObject()
                   .Add("error", "usage")
                   .Add("message", JsonSafe(error.what()))
                   .AddNullable("command", command != nullptr
                                               ? std::optional<std::string>(command->name)
                                               : std::nullopt)
                   .AddNullable("usage", command != nullptr ? std::optional<std::string>(synopsis)
                                                            : std::nullopt)
                   .Add("exitCode", std::int64_t{kUsageExit})
                   .Text()
            << '\n';
        return;
    }
    if (command != nullptr) {
        err << "kelvo " << command->name << ": " << error.what() << '\n';
        WriteUsage(*command, err);
        err << "Try 'kelvo " << command->name << " --help'.\n";
    } else {
        err << "kelvo: " << error.what() << "\nTry 'kelvo --help'.\n";
    }
}

}  // namespace

int Run(const std::vector<std::string>& givenWords, std::ostream& out, std::ostream& err,
        bool errIsTerminal) {
    const std::vector<std::string> words = WithLongHelp(givenWords);
    // Settled before the try block, because both handlers need it even when the options could not
    // be parsed.
    const bool json = AsksForJson(words);
    if (words.empty()) {
        // Nothing to run: the usage, where a mistaken command line's message goes.
        WriteProgramHelp(err);
        return kUsageExit;
    }
    BlockingNote::Show note;
    // Without a terminal the note stays an empty function, which keeps waiting messages out of
    // redirected error output.
    if (errIsTerminal)
        note = [&err](const std::string& line) { err << line << '\n' << std::flush; };
    // Outside the try block so that the handler can name the command. It is null until the lookup
    // succeeds, and errors before that get the general message.
    const Command* command = nullptr;
    try {
        const Leading leading = ReadLeadingOptions(words);
        // Wins over --help and over a command named after it.
        if (leading.version) {
            if (json)
                out << JsonObject().Add("version", KELVO_VERSION).Text() << '\n';
            else
                out << "kelvo " << KELVO_VERSION << '\n';
            return 0;
        }
        if (leading.next == words.size()) {
            if (leading.help) return WriteHelp(json, out, WriteProgramHelp);
            throw UsageError("missing command");
        }
        std::string name = words[leading.next];
        std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(leading.next) + 1,
                                      words.end());
        if (name == "help") {
            if (rest.empty()) return WriteHelp(json, out, WriteProgramHelp);
            // "kelvo help launch" is run as "kelvo launch --help", so an unknown name gets the
            // usual error.
            name = rest.front();
            rest = {"--help"};
        }
        command = FindCommand(name);
        if (command == nullptr) throw UsageError("unknown command '" + name + "'");
        return RunCommand(*command, leading, rest, out, std::move(note));
    } catch (const UsageError& error) {
        // Flushed first, so that output already written appears before the message on err.
        out.flush();
        WriteUsageError(command, error, json, out, err);
        return kUsageExit;
    } catch (const std::exception& error) {
        out.flush();
        if (json)
            out << JsonObject()
                       .Add("error", "software")
                       .Add("message", JsonSafe(error.what()))
                       .Add("exitCode", std::int64_t{kSoftwareExit})
                       .Text()
                << '\n';
        else
            err << "kelvo: " << error.what() << '\n';
        // Failures other than a mistaken command line, such as a repository directory that cannot
        // be created, end here with a status of their own.
        return kSoftwareExit;
    }
}

}  // namespace kelvo::tool
