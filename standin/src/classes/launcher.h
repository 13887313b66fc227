// "Windows.System.Launcher": a class of statics only. Its activation factory answers
// ILauncherStatics; a launch looks up the handler of the URI's scheme for the calling user,
// records the launch in the repository and executes nothing on the host.
#pragma once

#include "platform/abi/launcher.h"
#include "runtime/object.h"

namespace standin::classes {

// Not agile: the platform marshals the launcher's statics by the standard rules.
class LauncherStatics final
    : public Object<LauncherStatics, kelvo::abi::ILauncherStatics, IActivationFactory> {
public:
    static constexpr const char16_t* kRuntimeClassName = u"Windows.System.Launcher";

    // IActivationFactory: a class of statics has no instances.
    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) override;

    // ILauncherStatics
    HRESULT STDMETHODCALLTYPE LaunchFileAsync(IInspectable* file,
                                              kelvo::abi::ILaunchOperation** operation) override;
    HRESULT STDMETHODCALLTYPE
    LaunchFileWithOptionsAsync(IInspectable* file, IInspectable* options,
                               kelvo::abi::ILaunchOperation** operation) override;
    HRESULT STDMETHODCALLTYPE LaunchUriAsync(kelvo::abi::IUriRuntimeClass* uri,
                                             kelvo::abi::ILaunchOperation** operation) override;
    HRESULT STDMETHODCALLTYPE
    LaunchUriWithOptionsAsync(kelvo::abi::IUriRuntimeClass* uri, IInspectable* options,
                              kelvo::abi::ILaunchOperation** operation) override;
};

}  // namespace standin::classes
