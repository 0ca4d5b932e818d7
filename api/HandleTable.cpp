#include "api/HandleTable.h"

#include <new>
#include <utility>

namespace Iterative {

namespace {

static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handle table must be usable from a signal handler");

// A handle's value: its generation, its slot's index and a low bit of 1. Addresses
// of objects are even, so a pointer passed as a handle is refused at once; the
// value with the low bit cleared marks the slot of that handle while it closes.
constexpr int indexBits = 20;
constexpr std::uintptr_t indexMask = (std::uintptr_t{1} << indexBits) - 1;
constexpr std::uintptr_t freeSlot = 0;
constexpr std::uintptr_t claiming = 2; // below every handle's closing value

constexpr std::uintptr_t encode(std::uint64_t generation, std::uintptr_t index) {
    return (static_cast<std::uintptr_t>(generation) << (indexBits + 1)) | (index << 1) | 1;
}
constexpr std::uintptr_t closing(std::uintptr_t handle) {
    return handle & ~std::uintptr_t{1};
}

struct Block {
    static constexpr int size = 64;
    HandleSlot slots[size];
    std::atomic<Block*> next{nullptr};
};

// Later blocks hang off the first and are never freed: a concurrent search may
// still be walking them, and they stay reachable from here until the process ends.
constinit Block first;

// The slot a handle value names, whether or not it is live; null when the value
// cannot be a handle or names a slot that was never made.
HandleSlot* slotOf(std::uintptr_t handle) noexcept {
    if ((handle & 1) == 0) return nullptr;
    std::uintptr_t index = (handle >> 1) & indexMask;
    Block* block = &first;
    while (index >= Block::size) {
        block = block->next.load();
        if (block == nullptr) return nullptr;
        index -= Block::size;
    }
    return &block->slots[index];
}

std::uintptr_t valueOf(const void* handle) noexcept {
    return reinterpret_cast<std::uintptr_t>(handle);
}

} // namespace

HandleSlot& claimHandleSlot(Context* context, std::uintptr_t& handle) {
    Block* block = &first;
    std::uintptr_t base = 0;
    for (;;) {
        for (std::uintptr_t i = 0; i < Block::size; ++i) {
            HandleSlot& slot = block->slots[i];
            std::uintptr_t expected = freeSlot;
            const std::uintptr_t index = base + i;
            if (index > indexMask) throw std::bad_alloc();
            // Reserve the slot under a value no handle has, then publish the handle.
            if (slot.owner.load() == freeSlot && slot.owner.compare_exchange_strong(expected, claiming)) {
                const std::uintptr_t next = encode(++slot.generation, index);
                // A request left for a destroyed handle must not reach the new one.
                slot.interrupt.store(false);
                slot.context.store(context);
                slot.owner.store(next);
                handle = next;
                return slot;
            }
        }
        Block* next = block->next.load();
        if (next == nullptr) {
            Block* fresh = new Block;
            if (block->next.compare_exchange_strong(next, fresh))
                next = fresh;
            else
                delete fresh; // another thread appended first; next now holds its block
        }
        block = next;
        base += Block::size;
    }
}

HandleSlot* findHandleSlot(const void* handle) noexcept {
    const std::uintptr_t value = valueOf(handle);
    HandleSlot* slot = slotOf(value);
    return slot != nullptr && slot->owner.load() == value ? slot : nullptr;
}

HandleSlot* findRunningHandleSlot(const void* handle) noexcept {
    const std::uintptr_t value = valueOf(handle);
    HandleSlot* slot = slotOf(value);
    if (slot == nullptr) return nullptr;
    const std::uintptr_t owner = slot->owner.load();
    return owner == value || owner == closing(value) ? slot : nullptr;
}

HandlePin::HandlePin(const void* handle) noexcept : handle_(valueOf(handle)) {
    HandleSlot* slot = slotOf(handle_);
    if (slot == nullptr) return;
    // Counted first, checked second: a close that has not yet seen this pin has not
    // yet closed the slot either, so the check below fails or the close waits.
    slot->users.fetch_add(1);
    if (slot->owner.load() != handle_) {
        if (slot->users.fetch_sub(1) == 1) slot->users.notify_all();
        return;
    }
    slot_ = slot;
    context_ = slot->context.load();
}

HandlePin::HandlePin(HandlePin&& other) noexcept
    : slot_(std::exchange(other.slot_, nullptr)), context_(other.context_), handle_(other.handle_) {}

HandlePin::~HandlePin() {
    if (slot_ != nullptr && slot_->users.fetch_sub(1) == 1) slot_->users.notify_all();
}

bool HandlePin::live() const noexcept {
    return slot_ != nullptr && slot_->owner.load() == handle_;
}

Context* closeHandleSlot(const void* handle) noexcept {
    const std::uintptr_t value = valueOf(handle);
    HandleSlot* slot = slotOf(value);
    if (slot == nullptr) return nullptr;
    std::uintptr_t expected = value;
    if (!slot->owner.compare_exchange_strong(expected, closing(value))) return nullptr;
    for (int users = slot->users.load(); users != 0; users = slot->users.load())
        slot->users.wait(users);
    return slot->context.load();
}

bool handleClosing(const void* handle) noexcept {
    const std::uintptr_t value = valueOf(handle);
    HandleSlot* slot = slotOf(value);
    return slot != nullptr && slot->owner.load() == closing(value);
}

void freeHandleSlot(HandleSlot& slot) noexcept {
    slot.context.store(nullptr);
    slot.owner.store(freeSlot);
}

} // namespace Iterative
