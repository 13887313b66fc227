// The activation factory of "Windows.Foundation.Uri": agile, and activatable only through
// IUriRuntimeClassFactory (ActivateInstance is not implemented, as on the platform).
#include "classes/factories.h"
#include "classes/uri.h"
#include "runtime/object.h"
#include "runtime/trace.h"

namespace standin::classes {
namespace {

using kelvo::abi::IUriRuntimeClass;
using kelvo::abi::IUriRuntimeClassFactory;

// The factory has no data of its own; its methods log the call and pass the texts on to the
// functions that make the objects.
class UriFactory final
    : public Object<UriFactory, IUriRuntimeClassFactory, IActivationFactory, IAgileObject> {
public:
    static constexpr const char16_t* kRuntimeClassName = u"Windows.Foundation.Uri";

    HRESULT STDMETHODCALLTYPE CreateUri(HSTRING uri, IUriRuntimeClass** instance) override {
        if (const HRESULT fault = Enter("IUriRuntimeClassFactory.CreateUri", {uri}); FAILED(fault))
            return fault;
        // The qualified name is needed: a plain CreateUri would find this method itself and not
        // the function of the namespace. The pointer check is left to that function, so a call
        // with a null pointer is still logged.
        return classes::CreateUri(Text(uri), instance);
    }
    HRESULT STDMETHODCALLTYPE CreateWithRelativeUri(HSTRING baseUri, HSTRING relativeUri,
                                                    IUriRuntimeClass** instance) override {
        if (const HRESULT fault =
                Enter("IUriRuntimeClassFactory.CreateWithRelativeUri", {baseUri, relativeUri});
            FAILED(fault))
            return fault;
        return CreateUriWithRelative(Text(baseUri), Text(relativeUri), instance);
    }
    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) override {
        if (const HRESULT fault = Enter("IActivationFactory.ActivateInstance"); FAILED(fault))
            return fault;
        if (instance == nullptr) return E_POINTER;
        *instance = nullptr;
        return E_NOTIMPL;
    }
};

}  // namespace

HRESULT GetUriFactory(REFIID iid, void** factory) {
    if (factory == nullptr) return E_POINTER;
    *factory = nullptr;
    UriFactory* object = MakeObject<UriFactory>();
    if (object == nullptr) return E_OUTOFMEMORY;
    // QueryInterface adds the caller's reference, and the Release after it drops the one from
    // making the object. If the interface is not supported, that Release is the last one and
    // destroys the factory, so nothing leaks.
    const HRESULT result = object->QueryInterface(iid, factory);
    object->Release();
    return result;
}

}  // namespace standin::classes
