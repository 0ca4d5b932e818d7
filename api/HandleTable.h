// The handles the library has issued, kept so that every call can tell a live
// handle from a destroyed, foreign or never-issued pointer without touching it.
// Each live handle owns one slot, which also holds its interrupt request: a
// request can then be raised from a signal handler or any thread with atomic
// operations only. Slots sit in blocks that are never freed, so a slot found
// once stays addressable for the life of the process.
#pragma once

#include <atomic>

namespace Iterative {

struct HandleSlot {
    std::atomic<const void*> owner{nullptr}; // the handle, or null while the slot is free
    std::atomic<bool> interrupt{false};
};

// A free slot, now owned by handle (not null), with its request cleared.
// Allocates a new block when every slot is taken (std::bad_alloc on failure).
HandleSlot& claimHandleSlot(const void* handle);

// The slot of a live handle, or null for anything else (null included). Lock-free,
// allocation-free and async-signal-safe.
HandleSlot* findHandleSlot(const void* handle) noexcept;

// Frees the slot of handle; true when this call freed it, false when handle was
// not live (so that of two racing releases only one succeeds).
bool releaseHandleSlot(const void* handle) noexcept;

} // namespace Iterative
