// The library's own read-only lists that it hands to the platform as IIterable: the URI list of
// dependency locations and the string list of dependency full names. Filled by appending at the
// end before they are handed over; the platform only reads them, possibly from its own threads.
#pragma once

#include <atomic>
#include <new>
#include <vector>

#include "platform/abi/foundation.h"
#include "platform/com_ptr.h"
#include "platform/module_pin.h"
#include "platform/platform_string.h"

namespace kelvo {

// How one kind of element is kept and handed out. Traits provide Element (the binary type),
// Stored (the owning type), Give(stored, out) and the iterable's and iterator's class names.
template <class Traits>
class ItemList final : public abi::IIterable<typename Traits::Element>, public IAgileObject {
public:
    using Element = typename Traits::Element;
    using Stored = typename Traits::Stored;

    // An empty list with room for `capacity` items, so that appending them takes no further
    // allocation.
    static ComPtr<ItemList> Create(std::size_t capacity = 0) {
        KeepLibraryLoaded();  // the platform may release the list after the library was unloaded
        auto* list = new (std::nothrow) ItemList();
        if (list == nullptr) RaisePlatformError(E_OUTOFMEMORY);
        // The list is owned before reserve runs, because reserve can throw: the ComPtr then drops
        // the count from 1 to 0 and the list is deleted.
        auto owned = ComPtr<ItemList>::Attach(list);
        owned->items_.reserve(capacity);
        return owned;
    }

    // Takes the item by value and moves it in, so the list becomes its owner. Iterators read the
    // vector without a lock, so appending must be finished before another thread can walk the
    // list.
    void Append(Stored item) { items_.push_back(std::move(item)); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // Both bases derive from IUnknown, so the cast has to name one. IUnknown is answered
        // through the IIterable base each time, because COM compares that pointer to tell whether
        // two interfaces belong to the same object.
        if (iid == abi::IidOf<abi::IIterable<Element>>() || iid == abi::IidOf<IUnknown>() ||
            iid == abi::IidOf<IInspectable>()) {
            *object = static_cast<abi::IIterable<Element>*>(this);
        } else if (iid == abi::IidOf<IAgileObject>()) {
            *object = static_cast<IAgileObject*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // The pointer handed out carries its own reference, which the receiver must release.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return references_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = references_.Drop();
        // Reached by whichever side lets go last: the library, the platform or an iterator that is
        // still walking.
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetIids(ULONG* iidCount, IID** iids) override {
        return NoIids(iidCount, iids);
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* className) override {
        return NameOf(Traits::kIterableName, className);
    }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* trustLevel) override {
        return Trust(trustLevel);
    }
    // Each call makes a separate iterator at position 0, so several walks can run side by side.
    // Its count starts at 1, and that reference goes to the caller; when memory runs out the
    // caller gets null and E_OUTOFMEMORY.
    HRESULT STDMETHODCALLTYPE First(abi::IIterator<Element>** first) override {
        if (first == nullptr) return E_POINTER;
        *first = new (std::nothrow) Iterator(this);
        return *first == nullptr ? E_OUTOFMEMORY : S_OK;
    }

private:
    // The reference count used by both the list and its iterators. It begins at 1 for whoever
    // creates the object, and Add and Drop return the new value, so a Drop that returns 0 tells
    // the owner to delete itself.
    class References {
    public:
        ULONG Add() noexcept { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
        // Adding needs no ordering, but the last Drop must see what other threads did before their
        // own Drop, since deletion follows it.
        ULONG Drop() noexcept { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

    private:
        std::atomic<ULONG> count_{1};
    };

    // Succeeds with a count of 0 and a null array, so the caller has no array to free.
    static HRESULT NoIids(ULONG* iidCount, IID** iids) noexcept {
        if (iidCount == nullptr || iids == nullptr) return E_POINTER;
        *iidCount = 0;
        *iids = nullptr;
        return S_OK;
    }
    // Creates a new platform string on each call, which the caller must delete.
    static HRESULT NameOf(const Char* name, HSTRING* className) noexcept {
        if (className == nullptr) return E_POINTER;
        return WindowsCreateString(name, static_cast<UINT32>(TextLength(name)), className);
    }
    static HRESULT Trust(TrustLevel* trustLevel) noexcept {
        if (trustLevel == nullptr) return E_POINTER;
        *trustLevel = BaseTrust;
        return S_OK;
    }

    // One pass over the list; it keeps the list alive.
    class Iterator final : public abi::IIterator<Element>, public IAgileObject {
    public:
        // The reference taken here lets the platform release the list and still finish its walk;
        // the destructor gives it back.
        explicit Iterator(ItemList* list) noexcept : list_(list) { list_->AddRef(); }
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;

        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
            if (object == nullptr) return E_POINTER;
            if (iid == abi::IidOf<abi::IIterator<Element>>() || iid == abi::IidOf<IUnknown>() ||
                iid == abi::IidOf<IInspectable>()) {
                *object = static_cast<abi::IIterator<Element>*>(this);
            } else if (iid == abi::IidOf<IAgileObject>()) {
                *object = static_cast<IAgileObject*>(this);
            } else {
                *object = nullptr;
                return E_NOINTERFACE;
            }
            AddRef();
            return S_OK;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return references_.Add(); }
        ULONG STDMETHODCALLTYPE Release() override {
            const ULONG left = references_.Drop();
            if (left == 0) delete this;
            return left;
        }
        HRESULT STDMETHODCALLTYPE GetIids(ULONG* iidCount, IID** iids) override {
            return NoIids(iidCount, iids);
        }
        HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* className) override {
            return NameOf(Traits::kIteratorName, className);
        }
        HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* trustLevel) override {
            return Trust(trustLevel);
        }
        HRESULT STDMETHODCALLTYPE get_Current(Element* current) override {
            if (current == nullptr) return E_POINTER;
            // Past the last item, and at once in an empty list, there is no current element, so
            // the index is tested before the vector is read.
            if (position_ >= list_->items_.size()) return E_BOUNDS;
            return Traits::Give(list_->items_[position_], current);
        }
        HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean* hasCurrent) override {
            if (hasCurrent == nullptr) return E_POINTER;
            *hasCurrent = position_ < list_->items_.size();
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE MoveNext(boolean* hasCurrent) override {
            if (hasCurrent == nullptr) return E_POINTER;
            // The position stops at the size and goes no further. With two items, the calls move
            // it 0 to 1 (true), 1 to 2 (false), and then leave it at 2 (false).
            if (position_ < list_->items_.size()) ++position_;
            *hasCurrent = position_ < list_->items_.size();
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE GetMany(UINT32 capacity, Element* items,
                                          UINT32* actual) override {
            // A null array is accepted only with a capacity of 0, when nothing is written to it.
            if (actual == nullptr || (items == nullptr && capacity > 0)) return E_POINTER;
            UINT32 copied = 0;
            // Copies from the current position and advances it along with the count. With five
            // items, position 3 and capacity 4, it hands out two, leaves the position at 5 and
            // reports 2; the next call reports 0 and still succeeds.
            for (; copied < capacity && position_ < list_->items_.size(); ++copied, ++position_) {
                const HRESULT result = Traits::Give(list_->items_[position_], &items[copied]);
                if (FAILED(result)) {
                    // The caller is told that it received nothing and so will release nothing; the
                    // elements already given out are therefore dropped here.
                    for (UINT32 i = 0; i < copied; ++i) Traits::Drop(items[i]);
                    *actual = 0;
                    return result;
                }
            }
            *actual = copied;
            return S_OK;
        }

    private:
        // This may delete the list, when the iterator held its last reference.
        ~Iterator() { list_->Release(); }

        References references_;
        // A plain pointer, but it stands for one counted reference, taken in the constructor and
        // released in the destructor.
        ItemList* list_;
        std::size_t position_ = 0;
    };

    // The constructor and destructor are private so that lists come only from Create, on the heap,
    // and end only in Release, which uses delete.
    ItemList() = default;
    ~ItemList() = default;

    References references_;
    std::vector<Stored> items_;
};

// Keeps each URI as a counted pointer. Giving one out shares the same object and adds a reference
// instead of copying it.
struct UriListTraits {
    using Element = abi::IUriRuntimeClass*;
    using Stored = ComPtr<abi::IUriRuntimeClass>;
    static constexpr const Char* kIterableName =
        KELVO_TEXT("Windows.Foundation.Collections.IIterable`1<Windows.Foundation.Uri>");
    static constexpr const Char* kIteratorName =
        KELVO_TEXT("Windows.Foundation.Collections.IIterator`1<Windows.Foundation.Uri>");
    static HRESULT Give(const Stored& uri, Element* out) noexcept {
        *out = uri.Get();
        // The receiver's own reference, which Drop releases again. The stored pointer is used
        // without a test, so a null URI must not be appended.
        uri->AddRef();
        return S_OK;
    }
    static void Drop(Element uri) noexcept { uri->Release(); }
};

// Keeps each text as an owned platform string. Unlike the URI case, giving one out can fail, which
// is why GetMany checks every result.
struct StringListTraits {
    using Element = HSTRING;
    using Stored = PlatformString;
    static constexpr const Char* kIterableName =
        KELVO_TEXT("Windows.Foundation.Collections.IIterable`1<String>");
    static constexpr const Char* kIteratorName =
        KELVO_TEXT("Windows.Foundation.Collections.IIterator`1<String>");
    static HRESULT Give(const Stored& text, Element* out) noexcept {
        // The receiver gets a string handle of its own to delete, while the list keeps the stored
        // one.
        return WindowsDuplicateString(text.Get(), out);
    }
    static void Drop(Element text) noexcept { WindowsDeleteString(text); }
};

using UriList = ItemList<UriListTraits>;
using StringList = ItemList<StringListTraits>;

}  // namespace kelvo
