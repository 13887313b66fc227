// installed, users.
#include <cstdint>

#include "caller_memory.h"
#include "commands.h"
#include "usage_error.h"
#include "utf.h"

namespace kelvo::tool {
namespace {

// Answers for a full name or for a family, with one of three library functions. The checks come
// first, so that a contradictory command line ends in a UsageError before the library is called.
int Installed(const Arguments& arguments, Context& context) {
    const std::optional<std::string> family = arguments.Value("--family");
    const bool anyUser = arguments.Has("--any-user");
    // After this check and the next, exactly one of family and operand is given, which is what
    // lets Operand(0) be read below. The syntax cannot demand the operand itself, since --family
    // replaces it; hence the 0 in QueryCommands.
    if (family && arguments.OperandCount() != 0)
        throw UsageError("give either <full-name> or --family <name>, not both");
    if (!family && arguments.OperandCount() == 0)
        throw UsageError("missing <full-name> (or --family <name>)");
    if (family && anyUser)
        throw UsageError(
            "--any-user asks about a full name; a family is checked for the "
            "current user only");

    const std::string name = family ? *family : arguments.Operand(0);
    // The second argument names the culprit in the message when the text cannot be converted.
    const Wide text = ToWide(name, family ? "--family" : "<full-name>");
    // The function name reported here and the function called in the lambda are chosen separately.
    // Both must test family first, then anyUser, or the report would name a call that was not
    // made.
    Report report(family    ? "kelvoIsPackageWithFamilyNameInstalledForCurrentUser"
                  : anyUser ? "kelvoIsPackageInstalledForAnyUser"
                            : "kelvoIsPackageInstalledForCurrentUser",
                  {family ? Field{"packageFamilyName", "family", name}
                          : Field{"packageFullName", "full name", name}});
    std::uint8_t installed = 0;
    ErrorText errorText;
    // The lambda fills installed, report.errorCode and errorText by reference; they are read after
    // CallNoting has returned. The text given to it says what is being waited for.
    report.status = CallNoting(context, "the package manager's answer", [&] {
        if (family)
            return kelvoIsPackageWithFamilyNameInstalledForCurrentUser(
                text.c_str(), &installed, &report.errorCode, errorText.Out());
        if (anyUser)
            return kelvoIsPackageInstalledForAnyUser(text.c_str(), &installed, &report.errorCode,
                                                     errorText.Out());
        return kelvoIsPackageInstalledForCurrentUser(text.c_str(), &installed, &report.errorCode,
                                                     errorText.Out());
    });
    report.errorText = errorText.Utf8();
    // Set whatever the status is: the renderings show the answer with KELVO_SUCCESS alone, so the
    // initial 0 of a failed call is not printed as "no". The comparison makes the value a bool,
    // which gives "yes (1)" in text and true in JSON instead of a number.
    report.answer = {{"installed", "installed", installed != 0}};
    return Emit(report, context);
}

// Operand(0) relies on the operand count of 1 in the syntax. The name is kept twice: as UTF-8 for
// the report and as wide text for the library.
int Users(const Arguments& arguments, Context& context) {
    const std::string fullName = arguments.Operand(0);
    const Wide packageFullName = ToWide(fullName, "<full-name>");

    Report report("kelvoGetInstalledPackageUsers", {{"packageFullName", "full name", fullName}});
    // Receives the list through Out() and must outlive the call, as errorText must.
    UsersList users;
    ErrorText errorText;
    report.status = CallNoting(context, "the package manager's list of users", [&] {
        return kelvoGetInstalledPackageUsers(packageFullName.c_str(), users.Out(),
                                             &report.errorCode, errorText.Out());
    });
    report.errorText = errorText.Utf8();
    // The list is converted on success alone; after a failure the answer stays empty. A success
    // with no users still has the field, shown as "none" in text and [] in JSON.
    if (report.status == KELVO_SUCCESS) report.answer = {{"users", "users", users.Utf8()}};
    return Emit(report, context);
}

}  // namespace

std::vector<Command> QueryCommands() {
    return {
        {"installed",
         "<full-name> [--any-user] | --family <name>",
         "is a package (or a family) installed?",
         "Tells whether the package <full-name> is installed for the current user\n"
         "(kelvoIsPackageInstalledForCurrentUser) or, with --any-user, for any user\n"
         "(kelvoIsPackageInstalledForAnyUser; needs an elevated caller); with --family,\n"
         "whether any package of the family is installed for the current user\n"
         "(kelvoIsPackageWithFamilyNameInstalledForCurrentUser). A package that is not\n"
         "installed is a success with the answer no.",
         {{"full-name"},
          0,
          {{"--any-user", "", "ask about every user, not only the current one"},
           {"--family", "name", "ask about a package family instead of a full name"}}},
         true,
         Installed},
        {"users",
         "<full-name>",
         "list the users that have a package",
         "Lists the security identifiers (SIDs) of the users that have the package\n"
         "<full-name> (kelvoGetInstalledPackageUsers; needs an elevated caller), one a line.",
         {{"full-name"}, 1, {}},
         true,
         Users},
    };
}

}  // namespace kelvo::tool
