// The shape of every runtime object that the library itself hands to the platform (completion
// handlers, item lists, their iterators): reference counting, QueryInterface for the listed
// interfaces (with IUnknown, and IInspectable when the first one is inspectable), and for an
// inspectable object no interface ids, base trust and the runtime class name it gives.
#pragma once

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/abi/foundation.h"
#include "platform/com_ptr.h"

namespace kelvo {
namespace detail {

template <class First, class...>
struct FirstOfPack {
    using Type = First;
};
template <class... Interfaces>
using FirstOf = typename FirstOfPack<Interfaces...>::Type;

template <class... Interfaces>
class UnknownPart : public Interfaces... {
public:
    UnknownPart(const UnknownPart&) = delete;
    UnknownPart& operator=(const UnknownPart&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = Find(iid);
        if (*object == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return references_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    UnknownPart() noexcept = default;
    virtual ~UnknownPart() = default;

private:
    using Primary = FirstOf<Interfaces...>;

    void* Find(REFIID iid) noexcept {
        if (iid == abi::IidOf<IUnknown>()) return static_cast<Primary*>(this);
        if constexpr (std::is_base_of_v<IInspectable, Primary>)
            if (iid == abi::IidOf<IInspectable>()) return static_cast<Primary*>(this);
        void* found = nullptr;
        static_cast<void>(((iid == abi::IidOf<Interfaces>() &&
                            (found = static_cast<Interfaces*>(this)) != nullptr) ||
                           ...));
        return found;
    }

    std::atomic<ULONG> references_{1};
};

template <bool Inspectable, class... Interfaces>
class ImplementsOf : public UnknownPart<Interfaces...> {};

template <class... Interfaces>
class ImplementsOf<true, Interfaces...> : public UnknownPart<Interfaces...> {
public:
    HRESULT STDMETHODCALLTYPE GetIids(ULONG* iidCount, IID** iids) override {
        if (iidCount == nullptr || iids == nullptr) return E_POINTER;
        *iidCount = 0;
        *iids = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* className) override {
        if (className == nullptr) return E_POINTER;
        const Char* name = RuntimeClassName();
        return WindowsCreateString(name, static_cast<UINT32>(TextLength(name)), className);
    }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* trustLevel) override {
        if (trustLevel == nullptr) return E_POINTER;
        *trustLevel = BaseTrust;
        return S_OK;
    }

protected:
    virtual const Char* RuntimeClassName() const noexcept = 0;
};

}  // namespace detail

// The object answers QueryInterface for each of `Interfaces` (IAgileObject among them for an
// agile one); an object that is inspectable names its class through RuntimeClassName().
template <class... Interfaces>
using Implements =
    detail::ImplementsOf<std::is_base_of_v<IInspectable, detail::FirstOf<Interfaces...>>,
                         Interfaces...>;

// A new object of the library's own, with the one reference the caller gets, as `Interface`;
// out of memory raises the platform exception.
template <class Object, class Interface = Object, class... Arguments>
ComPtr<Interface> MakeOwnObject(Arguments&&... arguments) {
    auto* object = new (std::nothrow) Object(std::forward<Arguments>(arguments)...);
    if (object == nullptr) RaisePlatformError(E_OUTOFMEMORY);
    return ComPtr<Interface>::Attach(static_cast<Interface*>(object));
}

}  // namespace kelvo
