// The launcher's controls, and the removal that lets a test take a protocol handler away.
#include "standin/launcher_controls.h"

#include <iterator>

#include "classes/launch_handlers.h"
#include "repository/repository.h"

namespace standin::control {

void SetSystemSchemes(const std::vector<std::u16string>& schemes) {
    classes::SetSystemSchemes(schemes);
}

std::vector<std::u16string> SystemSchemes() {
    return classes::SystemSchemes();
}

void ResetSystemSchemes() {
    classes::SetSystemSchemes({std::begin(kDefaultSystemSchemes), std::end(kDefaultSystemSchemes)});
}

void RemoveFromMachine(const std::u16string& packageFullName) {
    repository::RemovePackage(packageFullName);
}

}  // namespace standin::control
