// standin reset, standin launches: the stand-in platform's controls that a shell user needs.
// They are no library function, so they report no status: the exit code is 0.
#include "commands.h"

#ifndef _WIN32

#include <cstdlib>

#include "json.h"
#include "standin/control.h"
#include "usage_error.h"
#include "utf.h"

namespace kelvo::tool {
namespace {

std::string Repository() {
    const char* file = std::getenv("KELVO_STANDIN_REPOSITORY");
    return file == nullptr ? std::string() : std::string(file);
}

int Reset(Context& context) {
    standin::control::Reset();
    if (context.json) {
        context.out << JsonObject().Add("control", "reset").Add("repository", Repository()).Text()
                    << '\n';
    } else {
        context.out << "The stand-in's repository " << Repository()
                    << " is fresh: no packages, the default users, an elevated caller.\n";
    }
    return 0;
}

int Launches(Context& context) {
    const auto launches = standin::control::Launches();
    if (context.json) {
        std::string array = "[";
        for (const auto& launch : launches) {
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
        const std::string handler = ToUtf8(launch.handler);
        context.out << "  " << Printable(ToUtf8(launch.uri)) << "  handled by "
                    << (handler.empty() ? std::string("nothing") : Printable(handler)) << '\n';
    }
    return 0;
}

int Standin(const Arguments& arguments, Context& context) {
    const std::string& action = arguments.Operand(0);
    if (action == "reset") return Reset(context);
    if (action == "launches") return Launches(context);
    throw UsageError("unknown stand-in control '" + action + "': reset or launches");
}

}  // namespace

std::vector<Command> StandinCommands() {
    return {
        {"standin",
         "reset | launches",
         "the stand-in platform's repository: reset, launches",
         "Controls of the stand-in platform that plays Windows here (not library functions):\n"
         "  reset     empty the repository: no packages, the default users, an elevated caller\n"
         "  launches  list the launches recorded so far and the package that handled each",
         {{"reset|launches"}, 1, {}},
         true,
         Standin},
    };
}

}  // namespace kelvo::tool

#else

namespace kelvo::tool {

std::vector<Command> StandinCommands() {
    return {};
}

}  // namespace kelvo::tool

#endif
