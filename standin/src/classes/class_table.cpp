/*
 * Resolves a runtime class name to the getter of its activation factory by searching a small
 * constant table. The match is exact, case included. An unknown name and a withdrawn one both give
 * null, so a caller cannot tell them apart.
 */
#include "classes/class_table.h"

#include <algorithm>
#include <iterator>

#include "classes/factories.h"
#include "runtime/withdrawals.h"

namespace standin::classes {
namespace {

struct RuntimeClass {
    std::u16string_view name;
    FactoryGetter getFactory;
};

constexpr RuntimeClass kClasses[] = {
    {u"Windows.Foundation.Uri", &GetUriFactory},
    {u"Windows.Management.Deployment.PackageManager", &GetPackageManagerFactory},
    {u"Windows.System.Launcher", &GetLauncherFactory},
};

}  // namespace

FactoryGetter FindActivatableClass(std::u16string_view className) {
    const auto* found =
        std::find_if(std::begin(kClasses), std::end(kClasses),
                     [className](const RuntimeClass& c) { return c.name == className; });
    // The end test comes first, so withdrawal is asked only about names in the table.
    if (found == std::end(kClasses) || IsClassWithdrawn(className)) return nullptr;
    return found->getFactory;
}

}  // namespace standin::classes
