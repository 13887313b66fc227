// Placeholder until the launcher runtime class lands: "Windows.System.Launcher" is not
// registered. Whoever adds standin/src/classes/launcher.cpp deletes this file.
#include "classes/factories.h"
#include "runtime/error_info.h"

namespace standin::classes {

HRESULT GetLauncherFactory(REFIID, void** factory) {
    if (factory != nullptr) *factory = nullptr;
    return OriginateWithSystemText(REGDB_E_CLASSNOTREG);
}

}  // namespace standin::classes
