/*
 * Activates a package manager through its class factory, then asks the new instance for the
 * interface the library uses.
 */
#include "platform/package_manager.h"

#include "platform/activation.h"

namespace kelvo {

ComPtr<abi::IPackageManager> ActivatePackageManager() {
    const auto factory = GetActivationFactory<IActivationFactory>(abi::kPackageManagerClassName);
    ComPtr<IInspectable> instance;
    Check(factory->ActivateInstance(instance.Put()));
    return instance.As<abi::IPackageManager>();
}

}  // namespace kelvo
