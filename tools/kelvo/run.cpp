#include "run.h"

#include <cstddef>
#include <exception>
#include <optional>

#include "commands.h"
#include "help.h"
#include "repository_location.h"
#include "usage_error.h"

#ifndef KELVO_VERSION
#define KELVO_VERSION "unknown"
#endif

namespace kelvo::tool {
namespace {

// The options that every command takes, wherever they stand.
std::vector<Option> CommonOptions() {
    return {
        {"--json", "", "", false, false},
#ifndef _WIN32
        {"--repository", "file", "", false, false},
#endif
        {"--help", "", "", false, false},
    };
}

struct Leading {
    bool json = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> repository;
    std::size_t next = 0;  // the index of the command's name
};

// The options before the command's name.
Leading ReadLeadingOptions(const std::vector<std::string>& words) {
    Syntax syntax{{}, 0, CommonOptions()};
    syntax.options.push_back({"--version", "", "", false, false});
    std::size_t end = 0;
    while (end < words.size() && words[end].size() > 1 && words[end][0] == '-') {
        // A value of --repository is no command name.
        if (words[end] == "--repository" && end + 1 < words.size()) ++end;
        ++end;
    }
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

bool AsksForHelp(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        if (word == "--") return false;
        if (word == "--help") return true;
    }
    return false;
}

int RunCommand(const Command& command, const Leading& leading,
               const std::vector<std::string>& words, std::ostream& out) {
    if (leading.help || AsksForHelp(words)) {
        WriteCommandHelp(command, out);
        return 0;
    }
    Syntax syntax = command.syntax;
    for (Option& option : CommonOptions()) syntax.options.push_back(std::move(option));
    const Arguments arguments = Parse(syntax, words);

    Context context{out, leading.json || arguments.Has("--json")};
#ifndef _WIN32
    if (leading.repository && arguments.Has("--repository"))
        throw UsageError("--repository is given more than once");
    if (command.usesPlatform)
        UseRepository(RepositoryLocation(leading.repository ? leading.repository
                                                            : arguments.Value("--repository")));
#endif
    return command.run(arguments, context);
}

}  // namespace

int Run(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
    const Command* command = nullptr;
    try {
        const Leading leading = ReadLeadingOptions(words);
        if (leading.version) {
            out << "kelvo " << KELVO_VERSION << '\n';
            return 0;
        }
        if (leading.next == words.size()) {
            if (leading.help) {
                WriteProgramHelp(out);
                return 0;
            }
            throw UsageError("missing command");
        }
        std::string name = words[leading.next];
        std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(leading.next) + 1,
                                      words.end());
        if (name == "help") {
            if (rest.empty()) {
                WriteProgramHelp(out);
                return 0;
            }
            name = rest.front();
            rest = {"--help"};
        }
        command = FindCommand(name);
        if (command == nullptr) throw UsageError("unknown command '" + name + "'");
        return RunCommand(*command, leading, rest, out);
    } catch (const UsageError& error) {
        out.flush();
        if (command != nullptr) {
            err << "kelvo " << command->name << ": " << error.what() << '\n';
            WriteUsage(*command, err);
            err << "Try 'kelvo " << command->name << " --help'.\n";
        } else {
            err << "kelvo: " << error.what() << "\nTry 'kelvo --help'.\n";
        }
        return kUsageExit;
    } catch (const std::exception& error) {
        out.flush();
        err << "kelvo: " << error.what() << '\n';
        return kSoftwareExit;
    }
}

}  // namespace kelvo::tool
