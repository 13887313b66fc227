// Installs a generated sample package, with the framework it depends on, through KELVO's public
// API on the stand-in platform, and prints what happens.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kelvo.h"
#include "standin/control.h"
#include "support/package_builder.h"

namespace {

// Widens each char by itself, which is right for ASCII text only; a multi-byte UTF-8 sequence
// would become several wrong characters.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Null gives an empty string, and each code unit from 0x80 up becomes '?', so a surrogate pair
// prints as two of them.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

}  // namespace

int main() {
    using kelvo::testing::PackageSpec;
    standin::control::Reset();
    // Both package files are written below this directory, so it is declared at function scope to
    // outlive the install that reads them.
    kelvo::testing::ScratchDirectory directory;

    PackageSpec framework;
    framework.name = "Contoso.Runtime";
    framework.publisher = "CN=Contoso";
    framework.version = "2.1.0.0";
    framework.isFramework = true;

    PackageSpec app;
    app.name = "Contoso.Notes";
    app.publisher = "CN=Contoso";
    app.version = "1.4.0.0";
    app.architecture = "x64";
    app.dependencies.push_back({"Contoso.Runtime", "CN=Contoso", "2.0.0.0"});
    app.protocols.push_back("contoso-notes");

    const std::u16string appUri =
        Wide(kelvo::testing::FileUri(kelvo::testing::WritePackage(app, directory.path())));
    const std::u16string frameworkUri =
        Wide(kelvo::testing::FileUri(kelvo::testing::WritePackage(framework, directory.path())));
    std::printf("Sample package:   %s\nIts dependency:   %s\n",
                std::string(appUri.begin(), appUri.end()).c_str(),
                std::string(frameworkUri.begin(), frameworkUri.end()).c_str());

    // The list ends with a null pointer, not a count, and borrows the string's buffer, so
    // frameworkUri must stay alive and unchanged during the call.
    const kelvoChar* dependencies[] = {frameworkUri.c_str(), nullptr};
    std::uint32_t errorCode = 0;
    kelvoChar* errorText = nullptr;
    const kelvoResult result =
        kelvoInstallPackage(appUri.c_str(), dependencies, 0, &errorCode, &errorText);
    std::printf("kelvoInstallPackage: status %u, error code 0x%08X, error text %s\n", result,
                errorCode, errorText == nullptr ? "(none)" : Narrow(errorText).c_str());
    // The text belongs to the caller; free accepts the null left when there was none.
    std::free(errorText);

    // The name the platform gives the package, composed through the API as well.
    kelvoChar fullName[128] = {};
    // Goes in as the capacity of fullName in characters, not bytes.
    std::uint32_t length = 128;
    const kelvoResult named = kelvoGetPackageFullName(u"Contoso.Notes", u"1.4.0.0", u"x64",
                                                      u"CN=Contoso", nullptr, fullName, &length);
    std::printf("kelvoGetPackageFullName: status %u, %s\n", named, Narrow(fullName).c_str());

    // The lookup uses the composed name, so it finds the package only if the API's name equals the
    // one under which the repository registered it.
    const auto users = standin::control::RegisteredUsers(fullName);
    std::printf("The stand-in's repository: package %s, registered for %zu user(s)%s%s\n",
                standin::control::IsOnMachine(fullName) ? "on the machine" : "absent",
                users.size(), users.empty() ? "" : ", first ",
                users.empty() ? "" : users.front().c_str());
    // A success status alone is not enough: the repository must also show at least one registered
    // user.
    return result == KELVO_SUCCESS && !users.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
}
