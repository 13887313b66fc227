// The collections that the package manager hands out: a fixed set of elements taken when the
// query is answered, walked through IIterable.First and IIterator. Every call on a collection or
// its iterators is a platform call (logged, faultable), and counts as a step of the collection's
// plan.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "classes/collection_plans.h"
#include "classes/guarded_call.h"
#include "platform/abi/deployment.h"
#include "runtime/error_info.h"
#include "runtime/object.h"
#include "runtime/trace.h"

namespace standin::classes {

// The references a collection holds to its elements, released with it.
template <class Interface>
class ElementReferences {
public:
    ElementReferences() = default;
    ElementReferences(const ElementReferences&) = delete;
    ElementReferences& operator=(const ElementReferences&) = delete;
    ElementReferences(ElementReferences&& other) noexcept : elements_(std::move(other.elements_)) {
        other.elements_.clear();
    }
    ElementReferences& operator=(ElementReferences&&) = delete;
    ~ElementReferences() {
        for (Interface* element : elements_) element->Release();
    }

    // Takes over one reference to `element` (released at once if it cannot be kept).
    void Add(Interface* element) {
        try {
            elements_.push_back(element);
        } catch (...) {
            element->Release();
            throw;
        }
    }

    std::size_t Size() const noexcept { return elements_.size(); }

    // A new reference to element `index`.
    Interface* Give(std::size_t index) const noexcept {
        elements_[index]->AddRef();
        return elements_[index];
    }

private:
    std::vector<Interface*> elements_;
};

// Traits give Interface (the element's default interface) and the iterable's and iterator's
// runtime class names.
template <class Traits>
class Collection final
    : public Object<Collection<Traits>, kelvo::abi::IIterable<typename Traits::Interface*>,
                    IAgileObject> {
public:
    using Interface = typename Traits::Interface;
    using Element = Interface*;
    static constexpr const char16_t* kRuntimeClassName = Traits::kIterableName;

    Collection(ElementReferences<Interface>&& elements, control::CollectionPlan plan) noexcept
        : elements_(std::move(elements)), schedule_(std::move(plan)) {}

    HRESULT STDMETHODCALLTYPE First(kelvo::abi::IIterator<Element>** first) override {
        if (first == nullptr) return E_POINTER;
        *first = nullptr;
        return GuardedCall([&] {
            if (HRESULT hr = EnterStep("IIterable.First"); FAILED(hr)) return hr;
            auto* iterator = MakeObject<Iterator>(this, schedule_.BeginWalk(elements_.Size()));
            if (iterator == nullptr) return OriginateWithSystemText(E_OUTOFMEMORY);
            *first = iterator->DefaultInterface();
            return S_OK;
        });
    }

private:
    // One walk over the first `size` elements; it keeps the collection alive.
    class Iterator final : public Object<Iterator, kelvo::abi::IIterator<Element>, IAgileObject> {
    public:
        static constexpr const char16_t* kRuntimeClassName = Traits::kIteratorName;

        Iterator(Collection* collection, std::size_t size) noexcept
            : collection_(collection), size_(size) {
            collection_->AddRef();
        }
        ~Iterator() override { collection_->Release(); }

        HRESULT STDMETHODCALLTYPE get_Current(Element* current) override {
            if (current == nullptr) return E_POINTER;
            *current = nullptr;
            return GuardedCall([&] {
                if (HRESULT hr = collection_->EnterStep("IIterator.get_Current"); FAILED(hr))
                    return hr;
                if (position_ >= size_) return OriginateWithSystemText(E_BOUNDS);
                *current = collection_->elements_.Give(position_);
                return S_OK;
            });
        }
        HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean* hasCurrent) override {
            if (hasCurrent == nullptr) return E_POINTER;
            return GuardedCall([&] {
                if (HRESULT hr = collection_->EnterStep("IIterator.get_HasCurrent"); FAILED(hr))
                    return hr;
                *hasCurrent = position_ < size_;
                return S_OK;
            });
        }
        HRESULT STDMETHODCALLTYPE MoveNext(boolean* hasCurrent) override {
            if (hasCurrent == nullptr) return E_POINTER;
            return GuardedCall([&] {
                if (HRESULT hr = collection_->EnterStep("IIterator.MoveNext"); FAILED(hr))
                    return hr;
                if (position_ < size_) ++position_;
                *hasCurrent = position_ < size_;
                return S_OK;
            });
        }
        HRESULT STDMETHODCALLTYPE GetMany(UINT32 capacity, Element* items,
                                          UINT32* actual) override {
            if (actual == nullptr || (items == nullptr && capacity > 0)) return E_POINTER;
            *actual = 0;
            return GuardedCall([&] {
                if (HRESULT hr = collection_->EnterStep("IIterator.GetMany"); FAILED(hr)) return hr;
                UINT32 copied = 0;
                for (; copied < capacity && position_ < size_; ++copied, ++position_)
                    items[copied] = collection_->elements_.Give(position_);
                *actual = copied;
                return S_OK;
            });
        }

    private:
        Collection* collection_;
        const std::size_t size_;
        std::size_t position_ = 0;
    };

    HRESULT EnterStep(const char* operation) {
        const HRESULT entered = Enter(operation);
        const HRESULT planned = schedule_.Step();
        return FAILED(entered) ? entered : planned;
    }

    ElementReferences<Interface> elements_;
    CollectionSchedule schedule_;
};

// A new collection of `elements` under the plan for `operation`, as the collection
// out-parameter of a query.
template <class Traits>
HRESULT HandOutCollection(const std::string& operation,
                          ElementReferences<typename Traits::Interface>&& elements,
                          kelvo::abi::IIterable<typename Traits::Interface*>** collection) {
    auto* made = MakeObject<Collection<Traits>>(std::move(elements), TakeCollectionPlan(operation));
    if (made == nullptr) return OriginateWithSystemText(E_OUTOFMEMORY);
    *collection = made->DefaultInterface();
    return S_OK;
}

}  // namespace standin::classes
