// Windows.Foundation: base interfaces, asynchronous status, URIs and collections.
#pragma once

#include "platform/abi/iid.h"
#include "platform/text.h"

namespace kelvo::abi {

// Describes the shared runtime interfaces as C++ types and attaches to each the identifier that
// IidOf hands to QueryInterface and RoGetActivationFactory. URIs made by the factory feed the
// deployment and launch requests, those requests return operations that are controlled through
// IAsyncInfo, and package searches answer with the iterable and iterator templates. Calls are
// matched by slot position alone, so method order and signatures must stay equal to the
// platform's.
KELVO_ABI_IID(IUnknown, 0x00000000, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KELVO_ABI_IID(IInspectable, 0xaf86e2e0, 0xb12d, 0x4c6a, 0x9c, 0x5a, 0xd7, 0xaa, 0x65, 0x10, 0x1e,
              0x90);
KELVO_ABI_IID(IActivationFactory, 0x00000035, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00,
              0x00, 0x46);
// A marker with no methods of its own: an object that answers to it may be called directly from
// any apartment, without a proxy.
KELVO_ABI_IID(IAgileObject, 0x94ea2b94, 0xe9cc, 0x49e0, 0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b,
              0x90);

// The values cross the binary boundary and are fixed by the platform. Started can still be read
// after a timeout, because a cancel request need not have taken effect yet.
enum class AsyncStatus : INT32 { Started = 0, Completed = 1, Canceled = 2, Error = 3 };

// The completed and progress handlers of an asynchronous operation are delegates: IUnknown and
// Invoke(operation, status or progress).
template <class Operation, class Argument>
struct IAsyncDelegate : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(Operation* asyncInfo, Argument argument) = 0;

protected:
    ~IAsyncDelegate() = default;
};

struct IAsyncInfo : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) = 0;
    // Writes the operation's failure code to *errorCode; the returned HRESULT tells only whether
    // the query itself worked.
    virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* errorCode) = 0;
    // Only requests cancellation and does not wait for it. The operation may still end as
    // Completed or Error.
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;

protected:
    ~IAsyncInfo() = default;
};
KELVO_ABI_IID(IAsyncInfo, 0x00000036, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
              0x46);

struct IUriRuntimeClass : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_AbsoluteUri(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DisplayUri(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Domain(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Extension(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Fragment(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Host(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Password(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Path(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Query(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_QueryParsed(IInspectable** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RawUri(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SchemeName(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UserName(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Port(INT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Suspicious(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Equals(IUriRuntimeClass* uri, boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE CombineUri(HSTRING relativeUri,
                                                 IUriRuntimeClass** instance) = 0;

protected:
    ~IUriRuntimeClass() = default;
};
KELVO_ABI_IID(IUriRuntimeClass, 0x9e365e57, 0x48b2, 0x4160, 0x95, 0x6f, 0xc7, 0x38, 0x51, 0x20,
              0xbb, 0xfc);

// Obtained with GetActivationFactory and kUriClassName; URI objects come from here since the class
// cannot be created without a string.
struct IUriRuntimeClassFactory : IInspectable {
    // Accepts absolute URIs only; relative or malformed text gives a failure code, not a null
    // success.
    virtual HRESULT STDMETHODCALLTYPE CreateUri(HSTRING uri, IUriRuntimeClass** instance) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateWithRelativeUri(HSTRING baseUri, HSTRING relativeUri,
                                                            IUriRuntimeClass** instance) = 0;

protected:
    ~IUriRuntimeClassFactory() = default;
};
KELVO_ABI_IID(IUriRuntimeClassFactory, 0x44a9796f, 0x723e, 0x4fdf, 0xa2, 0x18, 0x03, 0x3e, 0x75,
              0xb0, 0xc0, 0x84);

// Collections. Element is the element's binary type: a default-interface pointer or HSTRING.
template <class Element>
struct IIterator : IInspectable {
    // Valid only while get_HasCurrent is true; past the end it fails with E_BOUNDS. The caller
    // owns the returned reference or string.
    virtual HRESULT STDMETHODCALLTYPE get_Current(Element* current) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean* hasCurrent) = 0;
    // A new iterator already stands on the first element, so read before moving. With two
    // elements, get_HasCurrent gives true, the first MoveNext true and the second false; calling
    // MoveNext first would skip an element.
    virtual HRESULT STDMETHODCALLTYPE MoveNext(boolean* hasCurrent) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 capacity, Element* items, UINT32* actual) = 0;

protected:
    ~IIterator() = default;
};

template <class Element>
struct IIterable : IInspectable {
    // The caller owns the returned iterator, which keeps its own position.
    virtual HRESULT STDMETHODCALLTYPE First(IIterator<Element>** first) = 0;

protected:
    ~IIterable() = default;
};

KELVO_ABI_IID(IIterable<IUriRuntimeClass*>, 0xb0d63b78, 0x78ad, 0x5e31, 0xb6, 0xd8, 0xe3, 0x2a,
              0x0e, 0x16, 0xc4, 0x47);
KELVO_ABI_IID(IIterator<IUriRuntimeClass*>, 0x1c157d0f, 0x5efe, 0x5cec, 0xbb, 0xd6, 0x0c, 0x6c,
              0xe9, 0xaf, 0x07, 0xa5);
KELVO_ABI_IID(IIterable<HSTRING>, 0xe2fcc7c1, 0x3bfc, 0x5a0b, 0xb2, 0xb0, 0x72, 0xe7, 0x69, 0xd1,
              0xcb, 0x7e);
KELVO_ABI_IID(IIterator<HSTRING>, 0x8c304ebb, 0x6615, 0x50a4, 0x88, 0x29, 0x87, 0x9e, 0xcd, 0x44,
              0x32, 0x36);

inline constexpr Char kUriClassName[] = KELVO_TEXT("Windows.Foundation.Uri");

}  // namespace kelvo::abi
