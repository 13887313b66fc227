/*
 * Prints the help texts to the stream it is given: the program's page, the page of one command and
 * the one-line usage. The names, summaries, synopses and options come from the Command values, so
 * a new entry in Commands() appears here without an edit. Both pages share WriteCommonOptions, and
 * the two-column lists go through Row. WriteUsage opens the command page and also serves the usage
 * errors in run.cpp.
 */
#include "help.h"

#include <string>

namespace kelvo::tool {
namespace {

void Row(std::ostream& out, const std::string& head, const std::string& text) {
    // The text starts at column 26. "  --json" is 8 characters and gets 18 spaces; a head that
    // already fills 26 grows to 27, so one space still parts it from the text.
    std::string padded = "  " + head;
    padded.resize(padded.size() < 26 ? 26 : padded.size() + 1, ' ');
    out << padded << text << '\n';
}

// CommonOptions in run.cpp declares these options with empty help texts, so an option added there
// needs its row here.
void WriteCommonOptions(std::ostream& out) {
    Row(out, "--json", "print one JSON object instead of lines (for scripts)");
#ifndef _WIN32
    Row(out, "--repository <file>", "the stand-in's repository file, instead of the default");
#endif
    Row(out, "--help", "show the help (of the command, when one is given)");
}

}  // namespace

void WriteUsage(const Command& command, std::ostream& out) {
    // WriteUsageError in run.cpp cuts off the leading "usage: " and the final newline for JSON;
    // keep both in step with it.
    out << "usage: kelvo " << command.name << ' ' << command.synopsis << '\n';
}

void WriteProgramHelp(std::ostream& out) {
    out << "kelvo: every KELVO function from a shell, one command per function.\n\n"
           "usage: kelvo [options] <command> [<arguments>] [options]\n"
           "       kelvo <command> --help\n\n"
           "Commands:\n";
    for (const Command& command : Commands()) Row(out, command.name, command.summary);
    out << "\nOptions, before or after the command:\n";
    WriteCommonOptions(out);
    Row(out, "--version", "show the tool's version");
    out << "\nWhere a command takes a <uri>, a file path works too: the tool turns it into a\n"
           "file: URI. A text that starts with a scheme of two or more characters and a colon\n"
           "(file:, https:, contoso-notes:) is taken as a URI as it is.\n\n"
           "Output: the function called, what it was given, its status name and number, the\n"
           "error code in hex, the error text when there is one, and the answer. With --json\n"
           "the same as one JSON object; the answer is there only with KELVO_SUCCESS.\n\n"
           "Exit status: the status number of the call (0 KELVO_SUCCESS, 1 KELVO_FAILURE, ...),\n"
           "64 for a command line the tool cannot run, 70 when the tool could not make the call.\n";
#ifndef _WIN32
    // The order told here is the one RepositoryLocation applies; change them together.
    out << "\nThe stand-in platform: here KELVO runs on the stand-in, which keeps its package\n"
           "repository in a file, so that each command sees what the last one did. The file\n"
           "is the one --repository names, else KELVO_STANDIN_REPOSITORY, else\n"
           "$XDG_STATE_HOME/kelvo/standin.sqlite, else ~/.local/state/kelvo/standin.sqlite.\n"
           "'kelvo standin reset' empties it.\n";
#endif
}

void WriteCommandHelp(const Command& command, std::ostream& out) {
    WriteUsage(command, out);
    out << '\n' << command.description << '\n';
    // A command without options of its own, such as launch, gets no empty heading. With a value
    // name the head becomes "--family <name>", without one just "--any-user".
    if (!command.syntax.options.empty()) {
        out << "\nOptions:\n";
        for (const Option& option : command.syntax.options)
            Row(out,
                option.valueName.empty() ? option.name
                                         : option.name + " <" + option.valueName + ">",
                option.help);
    }
    out << "\nOptions of every command:\n";
    WriteCommonOptions(out);
}

}  // namespace kelvo::tool
