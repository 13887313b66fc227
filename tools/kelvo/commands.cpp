/*
 * Joins the command groups into one table on first use, finds an entry in it by exact name, and
 * turns a finished Report into output plus an exit code.
 */
#include "commands.h"

namespace kelvo::tool {

const std::vector<Command>& Commands() {
    // Built once and not changed afterwards, so pointers from FindCommand stay valid while
    // commands run.
    static const std::vector<Command> commands = [] {
        std::vector<Command> all;
        for (auto group : {DeploymentCommands, QueryCommands, NameCommands, LaunchCommands,
                           StandinCommands, TryCommands})
            for (Command& command : group()) all.push_back(std::move(command));
        return all;
    }();
    return commands;
}

const Command* FindCommand(const std::string& name) {
    for (const Command& command : Commands())
        if (command.name == name) return &command;
    return nullptr;
}

std::string WaitingLine(const std::string& what) {
    return "kelvo: waiting for " + what + "...";
}

int Emit(const Report& report, Context& context) {
    if (context.json)
        WriteJson(report, context.out);
    else
        WriteText(report, context.out);
    return static_cast<int>(report.status);
}

}  // namespace kelvo::tool
