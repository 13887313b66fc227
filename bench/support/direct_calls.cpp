/*
 * Makes the platform calls by hand and supplies the objects that the platform calls back into, all
 * without a heap block of their own. FixedUriList lends out the iterator embedded in it, which
 * reads the list's array by position. FixedCompletionHandler turns the completion callback into a
 * signalled event, which it owns until its reference count reaches zero.
 */
#include "support/direct_calls.h"

#include <string>

namespace kelvo::bench {

std::size_t Length(const Char* text) noexcept {
    return std::char_traits<Char>::length(text);
}

HRESULT DirectPackageManager(Held<abi::IPackageManager>& manager) {
    HeldString className;
    if (HRESULT hr = WindowsCreateString(abi::kPackageManagerClassName,
                                         Length(abi::kPackageManagerClassName), className.Put());
        FAILED(hr))
        return hr;
    Held<IActivationFactory> factory;
    if (HRESULT hr = RoGetActivationFactory(className.Get(), abi::IidOf<IActivationFactory>(),
                                            factory.PutVoid());
        FAILED(hr))
        return hr;
    // Activation yields only an IInspectable, so the manager's own interface has to be queried
    // from it.
    Held<IInspectable> instance;
    if (HRESULT hr = factory->ActivateInstance(instance.Put()); FAILED(hr)) return hr;
    return instance->QueryInterface(abi::IidOf<abi::IPackageManager>(), manager.PutVoid());
}

bool FixedUriList::Append(abi::IUriRuntimeClass* uri) noexcept {
    // A full list refuses the URI and stays as it was.
    if (count_ == kCapacity) return false;
    uris_[count_++] = uri;
    return true;
}

HRESULT FixedUriList::QueryInterface(REFIID iid, void** object) {
    if (iid == abi::IidOf<abi::UriIterable>() || iid == abi::IidOf<IUnknown>() ||
        iid == abi::IidOf<IInspectable>()) {
        *object = static_cast<abi::UriIterable*>(this);
        // No AddRef is needed: the counts of this object are constants, and its scope alone ends
        // its life.
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT FixedUriList::First(abi::IIterator<abi::IUriRuntimeClass*>** first) {
    // There is one iterator, so a new First also rewinds the one handed out before.
    iterator_.Restart();
    *first = &iterator_;
    return S_OK;
}

HRESULT FixedUriList::Iterator::QueryInterface(REFIID iid, void** object) {
    if (iid == abi::IidOf<abi::IIterator<abi::IUriRuntimeClass*>>() ||
        iid == abi::IidOf<IUnknown>() || iid == abi::IidOf<IInspectable>()) {
        *object = static_cast<abi::IIterator<abi::IUriRuntimeClass*>*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT FixedUriList::Iterator::get_Current(abi::IUriRuntimeClass** current) {
    // Past the end there is no element to return; otherwise the caller gets a reference of its
    // own.
    if (position_ >= list_.count_) return E_BOUNDS;
    *current = list_.uris_[position_];
    (*current)->AddRef();
    return S_OK;
}

HRESULT FixedUriList::Iterator::get_HasCurrent(boolean* hasCurrent) {
    *hasCurrent = position_ < list_.count_;
    return S_OK;
}

HRESULT FixedUriList::Iterator::MoveNext(boolean* hasCurrent) {
    // The position stops at the count, so further calls keep answering false.
    if (position_ < list_.count_) ++position_;
    *hasCurrent = position_ < list_.count_;
    return S_OK;
}

HRESULT FixedUriList::Iterator::GetMany(UINT32 capacity, abi::IUriRuntimeClass** items,
                                        UINT32* actual) {
    UINT32 copied = 0;
    // With 5 URIs and a capacity of 3, successive calls give 3, 2 and 0.
    for (; copied < capacity && position_ < list_.count_; ++copied, ++position_) {
        items[copied] = list_.uris_[position_];
        items[copied]->AddRef();
    }
    *actual = copied;
    return S_OK;
}

HRESULT FixedCompletionHandler::QueryInterface(REFIID iid, void** object) {
    if (iid == abi::IidOf<abi::IDeploymentCompletedHandler>() || iid == abi::IidOf<IUnknown>()) {
        *object = static_cast<abi::IDeploymentCompletedHandler*>(this);
    } else if (iid == abi::IidOf<IAgileObject>()) {
        *object = static_cast<IAgileObject*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG FixedCompletionHandler::Release() {
    const ULONG left = --references_;
    // Only the event is closed, as the object itself is not on the heap.
    if (left == 0) CloseHandle(event_);
    return left;
}

HRESULT FixedCompletionHandler::Invoke(abi::IDeploymentOperation* /*asyncInfo*/,
                                       abi::AsyncStatus /*status*/) {
    SetEvent(event_);
    return S_OK;
}

}  // namespace kelvo::bench
