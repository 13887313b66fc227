// The library's own read-only lists that it hands to the platform as IIterable: the URI list of
// dependency locations and the string list of dependency full names. Filled by appending at the
// end before they are handed over; the platform only reads them, possibly from its own threads.
#pragma once

#include <new>
#include <vector>

#include "platform/abi/foundation.h"
#include "platform/implements.h"
#include "platform/module_pin.h"
#include "platform/platform_string.h"

namespace kelvo {

// How one kind of element is kept and handed out. Traits provide Element (the binary type),
// Stored (the owning type), Give(stored, out), Drop(element) and the iterable's and iterator's
// class names.
template <class Traits>
class ItemList final : public Implements<abi::IIterable<typename Traits::Element>, IAgileObject> {
public:
    using Element = typename Traits::Element;
    using Stored = typename Traits::Stored;

    // An empty list with room for `capacity` items, so that appending them takes no further
    // allocation.
    static ComPtr<ItemList> Create(std::size_t capacity = 0) {
        KeepLibraryLoaded();  // the platform may release the list after the library was unloaded
        auto owned = MakeOwnObject<ItemList>();
        owned->items_.reserve(capacity);
        return owned;
    }

    // Takes the item by value and moves it in, so the list becomes its owner. Iterators read the
    // vector without a lock, so appending must be finished before another thread can walk the
    // list.
    void Append(Stored item) { items_.push_back(std::move(item)); }

    HRESULT STDMETHODCALLTYPE First(abi::IIterator<Element>** first) override {
        if (first == nullptr) return E_POINTER;
        *first = new (std::nothrow) Iterator(this);
        return *first == nullptr ? E_OUTOFMEMORY : S_OK;
    }

private:
    // One pass over the list; it keeps the list alive.
    class Iterator final : public Implements<abi::IIterator<Element>, IAgileObject> {
    public:
        explicit Iterator(ItemList* list) noexcept : list_(list) { list_->AddRef(); }

        HRESULT STDMETHODCALLTYPE get_Current(Element* current) override {
            if (current == nullptr) return E_POINTER;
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
            if (position_ < list_->items_.size()) ++position_;
            *hasCurrent = position_ < list_->items_.size();
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE GetMany(UINT32 capacity, Element* items,
                                          UINT32* actual) override {
            if (actual == nullptr || (items == nullptr && capacity > 0)) return E_POINTER;
            UINT32 copied = 0;
            for (; copied < capacity && position_ < list_->items_.size(); ++copied, ++position_) {
                const HRESULT result = Traits::Give(list_->items_[position_], &items[copied]);
                if (FAILED(result)) {
                    for (UINT32 i = 0; i < copied; ++i) Traits::Drop(items[i]);
                    *actual = 0;
                    return result;
                }
            }
            *actual = copied;
            return S_OK;
        }

    private:
        ~Iterator() override { list_->Release(); }
        const Char* RuntimeClassName() const noexcept override { return Traits::kIteratorName; }

        // A plain pointer, but it stands for one counted reference, taken in the constructor and
        // released in the destructor.
        ItemList* list_;
        std::size_t position_ = 0;
    };

    ~ItemList() override = default;
    const Char* RuntimeClassName() const noexcept override { return Traits::kIterableName; }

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
