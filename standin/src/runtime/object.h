// Reference-counted runtime objects of the stand-in: QueryInterface over the listed
// interfaces, IInspectable basics, and a live count that tests read to find leaks.
#pragma once

#include <atomic>
#include <new>

#include "platform/abi/foundation.h"
#include "runtime/interface_names.h"
#include "runtime/trace.h"

namespace standin {

// Counts every stand-in runtime object that is alive.
class LiveObjectCount {
public:
    LiveObjectCount() noexcept { counter().fetch_add(1, std::memory_order_relaxed); }
    LiveObjectCount(const LiveObjectCount&) noexcept : LiveObjectCount() {}
    LiveObjectCount& operator=(const LiveObjectCount&) noexcept { return *this; }
    ~LiveObjectCount() { counter().fetch_sub(1, std::memory_order_relaxed); }
    static long Current() noexcept { return counter().load(std::memory_order_relaxed); }

private:
    static std::atomic<long>& counter() noexcept;
};

// Whether tests have withdrawn an interface view (QueryInterface then fails with E_NOINTERFACE).
bool IsInterfaceWithdrawn(const GUID& iid) noexcept;

// A view that the object offers is asked for through the call gate, as "QueryInterface" with
// the interface's name, so that a test can make that one request fail.
inline HRESULT EnterQueryInterface(const GUID& iid) noexcept {
    const char* name = PlatformInterfaceName(iid);
    if (name == nullptr) return S_OK;
    try {
        return Enter("QueryInterface", {name});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// First is the object's default interface (an IInspectable); Others may include IAgileObject.
// Derived provides `static constexpr const char16_t* kRuntimeClassName`.
template <class Derived, class First, class... Others>
class Object : public First, public Others... {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!Find<First, Others...>(iid, object)) {
            if (iid == kelvo::abi::kIid<IUnknown> || iid == kelvo::abi::kIid<IInspectable>)
                *object = static_cast<First*>(this);
        }
        if (*object != nullptr && IsInterfaceWithdrawn(iid)) *object = nullptr;
        if (*object == nullptr) return E_NOINTERFACE;
        if (const HRESULT fault = EnterQueryInterface(iid); FAILED(fault)) {
            *object = nullptr;
            return fault;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return references_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetIids(ULONG* iidCount, IID** iids) override {
        if (iidCount == nullptr || iids == nullptr) return E_POINTER;
        *iidCount = 0;
        *iids = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* className) override {
        if (className == nullptr) return E_POINTER;
        const char16_t* name = Derived::kRuntimeClassName;
        return WindowsCreateString(name, static_cast<UINT32>(std::char_traits<char16_t>::length(name)),
                                   className);
    }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* trustLevel) override {
        if (trustLevel == nullptr) return E_POINTER;
        *trustLevel = BaseTrust;
        return S_OK;
    }

    First* DefaultInterface() noexcept { return static_cast<First*>(this); }

protected:
    virtual ~Object() = default;

private:
    template <class I, class... Rest>
    bool Find(REFIID iid, void** object) noexcept {
        if (iid == kelvo::abi::kIid<I>) {
            *object = static_cast<I*>(this);
            return true;
        }
        if constexpr (sizeof...(Rest) > 0) return Find<Rest...>(iid, object);
        return false;
    }

    std::atomic<ULONG> references_{1};
    LiveObjectCount live_;
};

// Makes an object with one reference, owned by the caller; null when memory runs out.
template <class T, class... Args>
T* MakeObject(Args&&... args) {
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

}  // namespace standin
