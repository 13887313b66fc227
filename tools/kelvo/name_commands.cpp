// full-name, family-name: the length protocol, so that any name fits.
#include <optional>

#include "commands.h"
#include "utf.h"

namespace kelvo::tool {
namespace {

// The identity fields as wide text, kept in one object so that the pointers handed to the library
// stay valid through both calls of Composed.
struct IdentityTexts {
    Wide name, version, architecture, publisher, resourceId;
    bool hasResourceId = false;

    // Null tells the library that no resource id was given; a flag is needed because an empty
    // resourceId could also be a given, empty one.
    const kelvoChar* ResourceId() const { return hasResourceId ? resourceId.c_str() : nullptr; }
};

// Reads the identity options and notes them in report.request in the same pass, so the output
// lists exactly the fields that were given, in this order. Called by both name commands.
IdentityTexts Identity(const Arguments& arguments, Report& report) {
    IdentityTexts texts;
    const auto take = [&](const char* option, const char* key, const char* label, Wide& into) {
        // Value returns an optional that is dereferenced unchecked, so the option must be present.
        // The optional ones are therefore guarded by Has below, while --name, --arch and
        // --publisher count on being required by the syntax.
        const std::string value = *arguments.Value(option);
        into = ToWide(value, option);
        report.request.push_back({key, label, value});
    };
    take("--name", "name", "name", texts.name);
    // family-name declares no --version; there texts.version stays empty and the field is missing
    // from the report.
    if (arguments.Has("--version")) take("--version", "version", "version", texts.version);
    take("--arch", "architecture", "architecture", texts.architecture);
    take("--publisher", "publisher", "publisher", texts.publisher);
    if (arguments.Has("--resource-id")) {
        take("--resource-id", "resourceId", "resource id", texts.resourceId);
        texts.hasResourceId = true;
    }
    return texts;
}

// Calls compose(buffer, &length) first with no buffer to learn the size, then with one of it.
template <class Compose>
kelvoResult Composed(Compose compose, std::optional<std::string>& name) {
    // With a null buffer and length 0 the expected answer is KELVO_BUFFER_TOO_SMALL, with the
    // needed size now in length. Any other status, such as one for a malformed field, is final: it
    // is returned and name stays absent.
    std::uint32_t length = 0;
    kelvoResult status = compose(nullptr, &length);
    if (status != KELVO_BUFFER_TOO_SMALL) return status;
    // The buffer has exactly the number of units the first call asked for, and the second call
    // gets the same number as its capacity.
    Wide buffer(length, kelvoChar{0});
    status = compose(buffer.data(), &length);
    // Reading through c_str() stops at the first zero unit, so a terminator counted in length does
    // not end up in the name.
    if (status == KELVO_SUCCESS) name = ToUtf8(buffer.c_str());
    return status;
}

int FullName(const Arguments& arguments, Context& context) {
    Report report("kelvoGetPackageFullName");
    // These functions have no error code or text; without this both renderings would show the
    // unused defaults.
    report.hasErrorOutputs = false;
    const IdentityTexts id = Identity(arguments, report);
    std::optional<std::string> name;
    report.status = Composed(
        [&](kelvoChar* buffer, std::uint32_t* length) {
            return kelvoGetPackageFullName(id.name.c_str(), id.version.c_str(),
                                           id.architecture.c_str(), id.publisher.c_str(),
                                           id.ResourceId(), buffer, length);
        },
        name);
    // An absent name leaves the answer empty; the status then tells why.
    if (name) report.answer = {{"fullName", "full name", *name}};
    return Emit(report, context);
}

// Works like FullName, but the version takes no part in the call.
int FamilyName(const Arguments& arguments, Context& context) {
    Report report("kelvoGetPackageFamilyName");
    report.hasErrorOutputs = false;
    const IdentityTexts id = Identity(arguments, report);
    std::optional<std::string> name;
    report.status = Composed(
        [&](kelvoChar* buffer, std::uint32_t* length) {
            return kelvoGetPackageFamilyName(id.name.c_str(), id.architecture.c_str(),
                                             id.publisher.c_str(), id.ResourceId(), buffer, length);
        },
        name);
    if (name) report.answer = {{"familyName", "family name", *name}};
    return Emit(report, context);
}

// Shared by the two commands so that their options and help texts agree. These objects are set up
// during static initialisation and copied by NameCommands, which must therefore not be called from
// another file's static initialiser.
const Option kName{"--name", "name", "the package name, e.g. Contoso.Notes", false, true};
const Option kArch{"--arch", "arch", "x86, x64, arm, arm64 or neutral", false, true};
const Option kPublisher{"--publisher", "publisher", "the publisher, e.g. \"CN=Contoso\"", false,
                        true};
const Option kResourceId{"--resource-id", "id", "the resource id (none when not given)"};

}  // namespace

// The false in both entries is usesPlatform: RunCommand then prepares no repository file, and a
// name can be composed even where none can be placed.
std::vector<Command> NameCommands() {
    return {
        {"full-name",
         "--name <name> --version <version> --arch <arch> --publisher <publisher> "
         "[--resource-id <id>]",
         "compose a package full name",
         "Composes the package full name from the identity fields (kelvoGetPackageFullName).\n"
         "The tool asks for the needed size first, so any name fits.",
         {{},
          0,
          {kName,
           {"--version", "version", "four parts, e.g. 1.4.0.0", false, true},
           kArch,
           kPublisher,
           kResourceId}},
         false,
         FullName},
        {"family-name",
         "--name <name> --arch <arch> --publisher <publisher> [--resource-id <id>]",
         "compose a package family name",
         "Composes the package family name from the identity fields\n"
         "(kelvoGetPackageFamilyName). The architecture must be valid although the family\n"
         "name does not show it.",
         {{}, 0, {kName, kArch, kPublisher, kResourceId}},
         false,
         FamilyName},
    };
}

}  // namespace kelvo::tool
