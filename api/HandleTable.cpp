#include "api/HandleTable.h"

#include <new>

namespace Iterative {

namespace {

static_assert(std::atomic<const void*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handle table must be usable from a signal handler");

struct Block {
    static constexpr int size = 64;
    HandleSlot slots[size];
    std::atomic<Block*> next{nullptr};
};

// Later blocks hang off the first and are never freed: a concurrent search may
// still be walking them, and they stay reachable from here until the process ends.
constinit Block first;

} // namespace

HandleSlot& claimHandleSlot(const void* handle) {
    Block* block = &first;
    for (;;) {
        for (HandleSlot& slot : block->slots) {
            const void* expected = nullptr;
            if (slot.owner.load() == nullptr && slot.owner.compare_exchange_strong(expected, handle)) {
                // A request left for a destroyed handle must not reach the new one.
                slot.interrupt.store(false);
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
    }
}

HandleSlot* findHandleSlot(const void* handle) noexcept {
    if (handle == nullptr) return nullptr;
    for (Block* block = &first; block != nullptr; block = block->next.load())
        for (HandleSlot& slot : block->slots)
            if (slot.owner.load() == handle) return &slot;
    return nullptr;
}

bool releaseHandleSlot(const void* handle) noexcept {
    HandleSlot* slot = findHandleSlot(handle);
    if (slot == nullptr) return false;
    const void* expected = handle;
    return slot->owner.compare_exchange_strong(expected, nullptr);
}

} // namespace Iterative
