/*
 * Maps opaque handle values to shared kernel events. Opening puts an event into a slot and encodes
 * the slot number and generation into the value; finding and closing decode that value and accept
 * it only if both still match. Closing changes the generation before the slot can be reused, which
 * makes the old value stale. One mutex guards the whole table, and the free functions at the end
 * forward to its single instance.
 */
#include "runtime/handle_table.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

namespace standin {
namespace {

// A handle value: the slot's generation above the slot number above two zero bits (handle
// values are multiples of 4, so none is the pseudo handle -1).
constexpr unsigned kSlotShift = 2;
constexpr unsigned kSlotBits = 20;
constexpr unsigned kGenerationShift = kSlotShift + kSlotBits;
constexpr std::uintptr_t kSlotMask = (std::uintptr_t{1} << kSlotBits) - 1;
// The generation gets the bits left above the slot number: with 64-bit pointers the shift is 2 +
// 20 = 22, which leaves 42 bits.
constexpr std::uintptr_t kGenerationMask = ~std::uintptr_t{0} >> kGenerationShift;
// The largest index is thus 1048574, whose number 1048575 just fits the 20 slot bits.
constexpr std::size_t kMaxSlots = kSlotMask;  // slot numbers are 1-based in handle values

// A slot with a null object is closed. Its generation outlives the object and is what the next
// handle from this slot will carry.
struct Slot {
    std::uintptr_t generation = 1;
    std::shared_ptr<KernelEvent> object;
};

// The public methods take the mutex; Value and SlotOf expect it to be held already.
class HandleTable {
public:
    HANDLE Open(std::shared_ptr<KernelEvent> object) {
        std::lock_guard lock(mutex_);
        std::size_t index = 0;
        // Freed slots are reused oldest first, so a value comes back as late as possible.
        if (!free_.empty()) {
            index = free_.front();
            free_.pop_front();
        } else if (slots_.size() < kMaxSlots) {
            index = slots_.size();
            slots_.emplace_back();
        } else {
            return nullptr;
        }
        slots_[index].object = std::move(object);
        ++open_;
        return Value(index);
    }

    std::shared_ptr<KernelEvent> Find(HANDLE handle) {
        std::lock_guard lock(mutex_);
        const Slot* slot = SlotOf(handle);
        // The reference is copied under the lock, so the caller's event survives a Close that
        // follows at once.
        return slot == nullptr ? nullptr : slot->object;
    }

    bool Close(HANDLE handle) {
        std::shared_ptr<KernelEvent> released;  // the object may go after the lock
        std::lock_guard lock(mutex_);
        Slot* slot = SlotOf(handle);
        if (slot == nullptr) return false;
        released.swap(slot->object);
        // Example: the first slot's first handle is 0x400004 (generation 1, number 1). After
        // closing and reuse the slot gives 0x800004, and 0x400004 no longer matches. On wrapping,
        // generation 0 is skipped.
        slot->generation = (slot->generation + 1) & kGenerationMask;
        if (slot->generation == 0) slot->generation = 1;
        free_.push_back(static_cast<std::size_t>(slot - slots_.data()));
        --open_;
        return true;
    }

    long Count() {
        std::lock_guard lock(mutex_);
        return open_;
    }

private:
    HANDLE Value(std::size_t index) const {
        const std::uintptr_t value = (slots_[index].generation << kGenerationShift) |
                                     (static_cast<std::uintptr_t>(index + 1) << kSlotShift);
        return reinterpret_cast<HANDLE>(value);  // NOLINT(performance-no-int-to-ptr): a token
    }

    // Null has slot number 0 and the pseudo handle -1 has its low bits set, so neither finds a
    // slot. The pointer returned is valid only under the lock, as a later Open may move the
    // vector's elements.
    Slot* SlotOf(HANDLE handle) {
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        if ((value & ((std::uintptr_t{1} << kSlotShift) - 1)) != 0) return nullptr;
        const std::uintptr_t number = (value >> kSlotShift) & kSlotMask;
        if (number == 0 || number > slots_.size()) return nullptr;
        Slot& slot = slots_[number - 1];
        if (!slot.object || slot.generation != value >> kGenerationShift) return nullptr;
        return &slot;
    }

    std::mutex mutex_;
    std::vector<Slot> slots_;
    std::deque<std::size_t> free_;
    long open_ = 0;
};

HandleTable& TheTable() {
    static HandleTable* table = new HandleTable;  // never destroyed: used until exit
    return *table;
}

}  // namespace

// Running out of memory becomes the same null result as a full table; the passed reference is then
// dropped.
HANDLE OpenHandle(std::shared_ptr<KernelEvent> object) noexcept {
    try {
        return TheTable().Open(std::move(object));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::shared_ptr<KernelEvent> FindHandle(HANDLE handle) noexcept {
    return TheTable().Find(handle);
}

bool CloseOpenHandle(HANDLE handle) noexcept {
    return TheTable().Close(handle);
}

long OpenHandleCount() noexcept {
    return TheTable().Count();
}

std::string HandleText(HANDLE handle) {
    if (handle == nullptr) return "null";
    // Room for "0x", two digits for each byte of a pointer and the terminator.
    char text[2 + 2 * sizeof(std::uintptr_t) + 1];
    std::snprintf(text, sizeof text, "0x%jx",
                  static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(handle)));
    return text;
}

}  // namespace standin
