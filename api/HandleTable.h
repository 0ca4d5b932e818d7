// The handles the library has issued, kept so that every call can tell a live
// handle from a destroyed, foreign or never-issued value without touching memory
// it points to. A handle is not an address: it encodes the index of its slot and
// that slot's generation, which grows at every claim, so a destroyed handle's value
// is never issued again and stays refused for the life of the process.
//
// Each live handle owns one slot, which also holds its interrupt request (raised
// from a signal handler or any thread with atomic operations only) and the count of
// calls using its context: destruction closes the slot to new users and waits until
// the calls inside have left before the context goes. Slots sit in blocks that are
// never freed, so a slot found once stays addressable for the life of the process.
#pragma once

#include <atomic>
#include <cstdint>

namespace Iterative {

class Context;

struct HandleSlot {
    std::atomic<std::uintptr_t> owner{0}; // the live handle's value, or one of the states below
    std::atomic<Context*> context{nullptr};
    std::atomic<int> users{0}; // calls that pinned the context
    std::atomic<bool> interrupt{false};
    std::uint64_t generation = 0; // of the last claim; touched only by the thread that reserved the slot
};

// A free slot, now owned by a new handle value for context, with its request
// cleared; returns the slot and stores the handle's value. Allocates a new block
// when every slot is taken (std::bad_alloc on failure).
HandleSlot& claimHandleSlot(Context* context, std::uintptr_t& handle);

// The slot of a live handle, or null for anything else (null included). Lock-free,
// allocation-free and async-signal-safe.
HandleSlot* findHandleSlot(const void* handle) noexcept;

// The same, and also the slot of a handle whose destruction has begun but waits for
// the calls still running on it: an interrupt request can still reach them.
HandleSlot* findRunningHandleSlot(const void* handle) noexcept;

// Keeps the context of a live handle from being destroyed while it is held: empty
// (false) when handle is not live. Copying is not allowed; moving is.
class HandlePin {
public:
    explicit HandlePin(const void* handle) noexcept;
    ~HandlePin();
    HandlePin(HandlePin&& other) noexcept;
    HandlePin(const HandlePin&) = delete;
    HandlePin& operator=(const HandlePin&) = delete;
    HandlePin& operator=(HandlePin&&) = delete;

    explicit operator bool() const noexcept { return slot_ != nullptr; }
    Context& context() const noexcept { return *context_; }
    // Whether the handle is still live (its destruction has not begun).
    bool live() const noexcept;

private:
    HandleSlot* slot_ = nullptr;
    Context* context_ = nullptr;
    std::uintptr_t handle_ = 0;
};

// Closes the slot of a live handle to new pins and waits until every pin held by
// other calls is released; returns its context, which the caller then destroys and
// ends with freeHandleSlot. Null when handle was not live (so that of two racing
// closes only one succeeds).
Context* closeHandleSlot(const void* handle) noexcept;

// Whether handle's slot is closing: its destruction has begun and not ended.
bool handleClosing(const void* handle) noexcept;

// Makes a closed slot (or the slot of a context that is being destroyed) free for
// a new claim.
void freeHandleSlot(HandleSlot& slot) noexcept;

} // namespace Iterative
