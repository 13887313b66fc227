// Activation factories of the stand-in's runtime classes, looked up by class name through
// RoGetActivationFactory. Each answers a new factory object viewed as `iid`.
#pragma once

#include <platform_sdk.h>

namespace standin::classes {

HRESULT GetUriFactory(REFIID iid, void** factory);  // "Windows.Foundation.Uri"
HRESULT GetPackageManagerFactory(REFIID iid,
                                 void** factory);  // "Windows.Management.Deployment.PackageManager"
HRESULT GetLauncherFactory(REFIID iid, void** factory);  // "Windows.System.Launcher"

}  // namespace standin::classes
