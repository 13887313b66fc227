// The subcommands: one per library function, plus the stand-in's controls where it runs.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "arguments.h"
#include "blocking_note.h"
#include "report.h"

namespace kelvo::tool {

struct Context {
    std::ostream& out;
    bool json = false;
    // Says a line to the person at the terminal; empty when standard error is no terminal.
    BlockingNote::Show note;
};

// "kelvo: waiting for <what>..."
std::string WaitingLine(const std::string& what);

// Makes a library call that may block until `what` (e.g. "the deployment service to add the
// package") has happened, with the terminal's note for as long as the call lasts.
template <class Call>
auto CallNoting(const Context& context, const std::string& what, Call&& call) {
    const BlockingNote note(WaitingLine(what), context.note);
    return call();
}

using Handler = int (*)(const Arguments& arguments, Context& context);

struct Command {
    std::string name;
    std::string synopsis;      // the arguments after the name
    std::string summary;       // one line for the program's help
    std::string description;   // the command's help
    Syntax syntax;             // without the options every command takes
    bool usesPlatform = true;  // false: no repository is needed (name composition)
    Handler run = nullptr;
};

const std::vector<Command>& Commands();
// Null for an unknown name.
const Command* FindCommand(const std::string& name);

// Writes the report as --json asks and returns the exit code: the status number.
int Emit(const Report& report, Context& context);

// The groups that make up Commands().
std::vector<Command> DeploymentCommands();
std::vector<Command> QueryCommands();
std::vector<Command> NameCommands();
std::vector<Command> LaunchCommands();
std::vector<Command> StandinCommands();  // empty on Windows
std::vector<Command> TryCommands();      // empty on Windows

}  // namespace kelvo::tool
