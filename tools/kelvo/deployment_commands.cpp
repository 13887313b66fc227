// install, install-all-users, register, uninstall, uninstall-all-users.
#include <vector>

#include "caller_memory.h"
#include "commands.h"
#include "text_list.h"
#include "uri_argument.h"
#include "utf.h"

namespace kelvo::tool {
namespace {

// Shared by install and install-all-users. The register command declares its own --dependency,
// because there the value is a full name and not a file or URI.
const Option kDependencyUri{"--dependency", "uri", "a dependency package's file or URI; repeatable",
                            true};
// The empty value name makes this a flag: Parse rejects "--force-app-shutdown=1", and also a
// second use, since it is not repeatable.
const Option kForceShutdown{"--force-app-shutdown", "",
                            "close the package's running apps (deployment option 1)"};

// Keeps the command-line order and any duplicates; no dependencies give an empty list.
std::vector<std::string> UriArguments(const std::vector<std::string>& texts) {
    std::vector<std::string> uris;
    for (const std::string& text : texts) uris.push_back(UriArgument(text));
    return uris;
}

// Sets the pattern for the other handlers: convert the arguments, record them in a report, make
// the library call, copy the error text, emit. Converting comes first so that an argument the
// conversion rejects stops the command before the library is called.
int Install(const Arguments& arguments, Context& context) {
    // The syntax below requires one operand, so Parse has already refused a command line without
    // it and index 0 exists.
    const std::string uri = UriArgument(arguments.Operand(0));
    const std::vector<std::string> dependencies = UriArguments(arguments.Values("--dependency"));
    const bool force = arguments.Has("--force-app-shutdown");
    // Kept in a named local because the library receives a bare pointer into it, which must hold
    // for the whole blocking call.
    const Wide packageUri = ToWide(uri, "<uri>");
    const TextList dependencyUris(dependencies, "--dependency");

    // Records the URI after conversion, so the report shows what the library was given and not
    // what was typed.
    Report report("kelvoInstallPackage", {{"packageUri", "package", uri},
                                          {"dependencyUris", "dependencies", dependencies},
                                          {"forceAppShutdown", "force shutdown", force}});
    // Owns the text the library allocates and frees it on each way out of the handler.
    ErrorText errorText;
    // CallNoting joins the note's thread before it returns, so the waiting line cannot appear in
    // the middle of the report that Emit writes.
    report.status =
        CallNoting(context, "the deployment service to add the package (at most ten minutes)", [&] {
            // The error code goes straight into the report through the captured reference.
            return kelvoInstallPackage(packageUri.c_str(), dependencyUris.Get(), force ? 1 : 0,
                                       &report.errorCode, errorText.Out());
        });
    // Makes a UTF-8 copy, so the report does not depend on the library's buffer.
    report.errorText = errorText.Utf8();
    return Emit(report, context);
}

// Works like Install, but passes the family name in every case and lets --provision decide whether
// the second step is asked for.
int InstallForAllUsers(const Arguments& arguments, Context& context) {
    const std::string uri = UriArgument(arguments.Operand(0));
    const std::vector<std::string> dependencies = UriArguments(arguments.Values("--dependency"));
    // Dereferenced without a test because --family is marked required in the table below. Making
    // it optional there would make this undefined when it is left out.
    const std::string family = *arguments.Value("--family");
    const bool provision = arguments.Has("--provision");
    const Wide packageUri = ToWide(uri, "<uri>");
    const TextList dependencyUris(dependencies, "--dependency");
    const Wide familyName = ToWide(family, "--family");

    Report report("kelvoInstallPackageForAllUsers",
                  {{"packageUri", "package", uri},
                   {"dependencyUris", "dependencies", dependencies},
                   {"packageFamilyName", "family", family},
                   {"provisionForAllUsers", "provision", provision}});
    ErrorText errorText;
    // The waiting line follows the flag: with --provision there are two steps of up to ten minutes
    // each, so the wait can reach twenty.
    report.status = CallNoting(
        context,
        provision ? "the deployment service to stage the package, then to provision its family "
                    "(at most ten minutes each)"
                  : "the deployment service to stage the package (at most ten "
                    "minutes)",
        [&] {
            // Here the error outputs come before the family name and the flag, unlike in
            // kelvoInstallPackage, where they are last.
            return kelvoInstallPackageForAllUsers(packageUri.c_str(), dependencyUris.Get(),
                                                  &report.errorCode, errorText.Out(),
                                                  familyName.c_str(), provision ? 1 : 0);
        });
    // Copied whatever the status is, because a success can still carry the staging step's text.
    report.errorText = errorText.Utf8();
    return Emit(report, context);
}

// Takes the package and its dependencies by full name, so nothing passes through UriArgument and
// the names reach the report as typed.
int Register(const Arguments& arguments, Context& context) {
    const std::string fullName = arguments.Operand(0);
    const std::vector<std::string> dependencies = arguments.Values("--dependency");
    const bool force = arguments.Has("--force-app-shutdown");
    const Wide packageFullName = ToWide(fullName, "<full-name>");
    const TextList dependencyFullNames(dependencies, "--dependency");

    Report report("kelvoRegisterPackage",
                  {{"packageFullName", "full name", fullName},
                   {"dependencyPackageFullNames", "dependencies", dependencies},
                   {"forceAppShutdown", "force shutdown", force}});
    ErrorText errorText;
    report.status = CallNoting(
        context, "the deployment service to register the package (at most ten minutes)", [&] {
            return kelvoRegisterPackage(packageFullName.c_str(), dependencyFullNames.Get(),
                                        force ? 1 : 0, &report.errorCode, errorText.Out());
        });
    report.errorText = errorText.Utf8();
    return Emit(report, context);
}

// Only the operand is converted, as this command declares no options.
int Uninstall(const Arguments& arguments, Context& context) {
    const std::string fullName = arguments.Operand(0);
    const Wide packageFullName = ToWide(fullName, "<full-name>");

    Report report("kelvoUninstallPackage", {{"packageFullName", "full name", fullName}});
    ErrorText errorText;
    report.status = CallNoting(
        context, "the deployment service to remove the package (at most ten minutes)", [&] {
            return kelvoUninstallPackage(packageFullName.c_str(), &report.errorCode,
                                         errorText.Out());
        });
    report.errorText = errorText.Utf8();
    return Emit(report, context);
}

// Keeps a missing family apart from an empty one: without --family the pointer is null and the
// report has no family entry, while "--family=" passes a pointer to an empty string and is
// reported.
int UninstallForAllUsers(const Arguments& arguments, Context& context) {
    const std::string fullName = arguments.Operand(0);
    const std::optional<std::string> family = arguments.Value("--family");
    const Wide packageFullName = ToWide(fullName, "<full-name>");
    // The empty Wide is only a placeholder; the call below tests family and passes null instead.
    const Wide familyName = family ? ToWide(*family, "--family") : Wide();

    Report report("kelvoUninstallPackageForAllUsers", {{"packageFullName", "full name", fullName}});
    // Without --family the library receives null, which it takes as the empty name.
    if (family) report.request.push_back({"packageFamilyName", "family", *family});
    ErrorText errorText;
    // Names both steps without a condition, since the library is asked for both whether or not a
    // family was given.
    report.status =
        CallNoting(context,
                   "the deployment service to deprovision the family, then to remove the package "
                   "for all users (at most ten minutes each)",
                   [&] {
                       return kelvoUninstallPackageForAllUsers(
                           packageFullName.c_str(), &report.errorCode, errorText.Out(),
                           family ? familyName.c_str() : nullptr);
                   });
    // A success can carry the deprovisioning step's text, so the copy does not depend on the
    // status.
    report.errorText = errorText.Utf8();
    return Emit(report, context);
}

}  // namespace

// Each entry is filled by position: name, synopsis, summary, description, syntax, whether a
// repository is needed, handler. Option names must match the strings the handlers look up, because
// Has and Value treat an unknown name as not given. The last two values of an option are
// repeatable and required, so "false, true" makes --family mandatory for install-all-users, while
// uninstall-all-users leaves them out and gets an optional one. The shared options above must be
// initialised before this runs, so it must not be called from another file's static initialiser.
std::vector<Command> DeploymentCommands() {
    return {
        {"install",
         "<uri> [--dependency <uri>]... [--force-app-shutdown]",
         "add a package file for the current user",
         "Adds the package at <uri>, with the dependency packages, for the current user\n"
         "(kelvoInstallPackage) and waits until the deployment has ended.",
         {{"uri"}, 1, {kDependencyUri, kForceShutdown}},
         true,
         Install},
        {"install-all-users",
         "<uri> --family <name> [--dependency <uri>]... [--provision]",
         "stage a package; provision its family for all users",
         "Stages the package at <uri> with its dependencies and, with --provision, provisions\n"
         "the family for every user of the machine (kelvoInstallPackageForAllUsers). The\n"
         "family name is required even without --provision. A success can carry the\n"
         "staging step's error code and text.",
         {{"uri"},
          1,
          {kDependencyUri,
           {"--family", "name", "the package family name, as family-name composes it", false, true},
           {"--provision", "", "also provision the family for all users"}}},
         true,
         InstallForAllUsers},
        {"register",
         "<full-name> [--dependency <full-name>]... [--force-app-shutdown]",
         "register a staged package by full name",
         "Registers the staged package <full-name> for the current user, with the dependency\n"
         "packages named by full name (kelvoRegisterPackage).",
         {{"full-name"},
          1,
          {{"--dependency", "full-name", "a dependency package's full name; repeatable", true},
           kForceShutdown}},
         true,
         Register},
        {"uninstall",
         "<full-name>",
         "remove a package for the current user",
         "Removes the package <full-name> for the current user (kelvoUninstallPackage).",
         {{"full-name"}, 1, {}},
         true,
         Uninstall},
        {"uninstall-all-users",
         "<full-name> [--family <name>]",
         "deprovision the family, then remove the package for all users",
         "Deprovisions the family and then removes <full-name> for every user\n"
         "(kelvoUninstallPackageForAllUsers). Without --family the library is given no family\n"
         "name (null), which it takes as the empty name. A success can carry the\n"
         "deprovisioning step's error code and text.",
         {{"full-name"}, 1, {{"--family", "name", "the package family name to deprovision"}}},
         true,
         UninstallForAllUsers},
    };
}

}  // namespace kelvo::tool
