// The floors' side of a call: the platform's own objects used without the library, and the
// objects the library would hand to the platform, built without a heap block.
#pragma once

#include <atomic>

#include "platform/abi/deployment.h"
#include "platform/abi/foundation.h"

namespace kelvo::bench {

std::size_t Length(const Char* text) noexcept;

// Holds one reference to a platform object and releases it.
template <class Interface>
class Held {
public:
    Held() noexcept = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { Reset(); }
    void Reset() noexcept {
        if (pointer_ != nullptr) pointer_->Release();
        pointer_ = nullptr;
    }
    Interface** Put() noexcept { return &pointer_; }
    void** PutVoid() noexcept { return reinterpret_cast<void**>(&pointer_); }
    Interface* Get() const noexcept { return pointer_; }
    Interface* operator->() const noexcept { return pointer_; }

private:
    Interface* pointer_ = nullptr;
};

// Holds one platform string and deletes it.
class HeldString {
public:
    HeldString() noexcept = default;
    HeldString(const HeldString&) = delete;
    HeldString& operator=(const HeldString&) = delete;
    ~HeldString() { WindowsDeleteString(string_); }
    HSTRING* Put() noexcept { return &string_; }
    HSTRING Get() const noexcept { return string_; }

private:
    HSTRING string_ = nullptr;
};

// A package manager activated as the library does: its factory by class name, ActivateInstance,
// and the IPackageManager view.
HRESULT DirectPackageManager(Held<abi::IPackageManager>& manager);

// One pass over a platform collection as the library's walk makes it: First, HasCurrent, then
// Current and MoveNext for each element; visit(element) sees each one before it is released.
template <class Interface, class Visit>
HRESULT DirectWalk(abi::IIterable<Interface*>& collection, Visit&& visit) {
    Held<abi::IIterator<Interface*>> iterator;
    if (HRESULT hr = collection.First(iterator.Put()); FAILED(hr)) return hr;
    boolean hasCurrent = 0;
    if (HRESULT hr = iterator->get_HasCurrent(&hasCurrent); FAILED(hr)) return hr;
    while (hasCurrent) {
        Held<Interface> element;
        if (HRESULT hr = iterator->get_Current(element.Put()); FAILED(hr)) return hr;
        if (HRESULT hr = visit(*element.Get()); FAILED(hr)) return hr;
        if (HRESULT hr = iterator->MoveNext(&hasCurrent); FAILED(hr)) return hr;
    }
    return S_OK;
}

// Answers the three IInspectable basics as the library's own objects do.
template <class Base>
class Inspectable : public Base {
public:
    HRESULT STDMETHODCALLTYPE GetIids(ULONG* iidCount, IID** iids) override {
        *iidCount = 0;
        *iids = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* className) override {
        *className = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* trustLevel) override {
        *trustLevel = BaseTrust;
        return S_OK;
    }
};

// A URI list of at most kCapacity URIs whose one iterator lives inside it: no heap block.
// It keeps no references (its URIs outlive it) and must outlive the platform's use of it.
class FixedUriList final : public Inspectable<abi::UriIterable> {
public:
    static constexpr int kCapacity = 16;

    bool Append(abi::IUriRuntimeClass* uri) noexcept;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE First(abi::IIterator<abi::IUriRuntimeClass*>** first) override;

private:
    class Iterator final : public Inspectable<abi::IIterator<abi::IUriRuntimeClass*>> {
    public:
        explicit Iterator(const FixedUriList& list) noexcept : list_(list) {}
        void Restart() noexcept { position_ = 0; }

        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE get_Current(abi::IUriRuntimeClass** current) override;
        HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean* hasCurrent) override;
        HRESULT STDMETHODCALLTYPE MoveNext(boolean* hasCurrent) override;
        HRESULT STDMETHODCALLTYPE GetMany(UINT32 capacity, abi::IUriRuntimeClass** items,
                                          UINT32* actual) override;

    private:
        const FixedUriList& list_;
        int position_ = 0;
    };

    abi::IUriRuntimeClass* uris_[kCapacity] = {};
    int count_ = 0;
    Iterator iterator_{*this};
};

// The library's completion handler without its heap block: sets its own duplicate of the
// event and closes it when the last reference goes.
class FixedCompletionHandler final : public abi::IDeploymentCompletedHandler, public IAgileObject {
public:
    explicit FixedCompletionHandler(HANDLE ownEvent) noexcept : event_(ownEvent) {}
    FixedCompletionHandler(const FixedCompletionHandler&) = delete;
    FixedCompletionHandler& operator=(const FixedCompletionHandler&) = delete;

    // Whether the platform has let go of it (it must, before it leaves scope).
    bool Released() const noexcept { return references_.load() == 0; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Invoke(abi::IDeploymentOperation* asyncInfo,
                                     abi::AsyncStatus status) override;

private:
    std::atomic<ULONG> references_{1};
    HANDLE event_;
};

}  // namespace kelvo::bench
