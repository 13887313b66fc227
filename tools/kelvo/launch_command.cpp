// launch.
#include "caller_memory.h"
#include "commands.h"
#include "uri_argument.h"
#include "utf.h"

namespace kelvo::tool {
namespace {

// Operand(0) is read without a check and relies on the operand count of 1 in the syntax below. The
// report shows the URI after UriArgument, so for a file path the user sees what was really handed
// over.
int Launch(const Arguments& arguments, Context& context) {
    const std::string uri = UriArgument(arguments.Operand(0));
    const Wide launchUri = ToWide(uri, "<uri>");

    Report report("kelvoLaunchPackage", {{"launchUri", "uri", uri}});
    // Declared outside the lambda because its text is read after the call has filled it through
    // Out().
    ErrorText errorText;
    report.status =
        CallNoting(context, "the platform to launch the URI (at most ten minutes)", [&] {
            return kelvoLaunchPackage(launchUri.c_str(), nullptr, &report.errorCode,
                                      errorText.Out());
        });
    report.errorText = errorText.Utf8();
    return Emit(report, context);
}

}  // namespace

std::vector<Command> LaunchCommands() {
    return {
        {"launch",
         "<uri>",
         "launch whatever handles a URI",
         "Launches whatever the platform associates with <uri> (kelvoLaunchPackage), for\n"
         "example a protocol that an installed package declares: contoso-notes:open.",
         {{"uri"}, 1, {}},
         true,
         Launch},
    };
}

}  // namespace kelvo::tool
