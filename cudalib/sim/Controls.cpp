// The simulation's process-wide state apart from device memory: violations,
// pending failures, the device count, the objects behind handles, and the
// per-thread runtime state, which reset() invalidates through an epoch.
#include "cudalib/sim/SimState.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace cudalib::sim {

namespace {

// Keeps the simulation's controls in one lazily built Controls value behind a single mutex,
// alongside atomics for the device count, a pending-failure flag and an epoch. failCall queues
// failures and injectedStatus, which the simulated calls consult, counts down their skips and
// consumes them. Each handle maps an object's address to a shared_ptr that keeps the object alive
// until takeObject removes it. Per-thread runtime state lives in a thread_local that is zeroed on
// its first use after reset() advances the epoch, so reset() never writes to another thread's
// storage.
struct PendingFailure {
    Library library;
    std::string call;
    int skip;
    int status;
};

struct Controls {
    std::mutex mutex;
    std::size_t violations = 0;
    std::string lastViolation;
    // Kept in queue order, so among failures matching the same call, the earliest queued one with
    // no skips left fires first.
    std::list<PendingFailure> failures;
    std::unordered_map<const void*, std::shared_ptr<detail::Object>> objects;
};

// A function-local static, built on first use, so calls made during static initialisation of other
// files still find it.
Controls& controls() {
    static Controls c;
    return c;
}

std::atomic<int> theDeviceCount{1};
// Read without the lock on every call: most calls find nothing pending.
std::atomic<bool> failuresPending{false};
std::atomic<std::uint64_t> epoch{0};

struct ThreadState {
    std::uint64_t epoch = 0;
    int lastError = 0;
    int device = 0;
};

ThreadState& threadState() {
    thread_local ThreadState state;
    const std::uint64_t now = epoch.load();
    // Example: reset() moves epoch from 0 to 1. The next lastError() or currentDevice() on any
    // thread then sees 0 != 1 and restarts that thread at error 0 and device 0.
    if (state.epoch != now) state = ThreadState{now, 0, 0};
    return state;
}

} // namespace

namespace detail {

// Each matching entry with skips left loses one skip on every call, even when another entry fires.
// The first matching entry with no skips left supplies the status and is erased. An empty call
// name matches every call of the library. Example: failCall(lib, 2, "malloc", 1) lets the first
// malloc run and makes the second return 2.
int injectedStatus(Library library, std::string_view call) {
    if (!failuresPending.load()) return 0;
    Controls& c = controls();
    std::lock_guard lock(c.mutex);
    int status = 0;
    for (auto it = c.failures.begin(); it != c.failures.end();) {
        if (it->library != library || !(it->call.empty() || it->call == call)) {
            ++it;
        } else if (it->skip > 0) {
            --it->skip;
            ++it;
        } else if (status == 0) {
            status = it->status;
            it = c.failures.erase(it);
        } else {
            ++it;
        }
    }
    // Recomputed under the lock, so the unlocked check above stops taking the lock once the queue
    // is empty.
    failuresPending.store(!c.failures.empty());
    return status;
}

void recordViolation(std::string text) {
    Controls& c = controls();
    std::lock_guard lock(c.mutex);
    ++c.violations;
    c.lastViolation = std::move(text);
}

int deviceCount() {
    return theDeviceCount.load();
}

int& lastError() {
    return threadState().lastError;
}
int& currentDevice() {
    return threadState().device;
}

int runtimeResult(int status) {
    // Success leaves an earlier error in place; only getLastError clears it.
    if (status != 0) lastError() = status;
    return status;
}

void* registerObject(std::shared_ptr<Object> object) {
    void* handle = object.get();
    Controls& c = controls();
    std::lock_guard lock(c.mutex);
    c.objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<Object> findObject(const void* handle) {
    Controls& c = controls();
    std::lock_guard lock(c.mutex);
    const auto it = c.objects.find(handle);
    return it == c.objects.end() ? nullptr : it->second;
}

std::shared_ptr<Object> takeObject(const void* handle, bool (*matches)(const Object&)) {
    Controls& c = controls();
    std::lock_guard lock(c.mutex);
    const auto it = c.objects.find(handle);
    // A handle whose object `matches` rejects stays registered.
    if (it == c.objects.end() || !matches(*it->second)) return nullptr;
    std::shared_ptr<Object> object = std::move(it->second);
    c.objects.erase(it);
    return object;
}

std::size_t objectCount() {
    Controls& c = controls();
    std::lock_guard lock(c.mutex);
    return c.objects.size();
}

bool anyObject(bool (*matches)(const Object&, const void* context), const void* context) {
    Controls& c = controls();
    std::lock_guard lock(c.mutex);
    for (const auto& entry : c.objects)
        if (matches(*entry.second, context)) return true;
    return false;
}

} // namespace detail

void failCall(Library library, int status, const std::string& call, int skip) {
    Controls& c = controls();
    std::lock_guard lock(c.mutex);
    // A negative skip becomes 0, so the failure fires on the first matching call.
    c.failures.push_back(PendingFailure{library, call, skip > 0 ? skip : 0, status});
    failuresPending.store(true);
}

void clearFailures() {
    Controls& c = controls();
    std::lock_guard lock(c.mutex);
    c.failures.clear();
    failuresPending.store(false);
}

void setDeviceCount(int count) {
    // A negative count is clamped to 0, which the simulated calls report as no device.
    theDeviceCount.store(count > 0 ? count : 0);
}

std::size_t liveObjects() {
    return detail::objectCount();
}

std::size_t violations() {
    Controls& c = controls();
    std::lock_guard lock(c.mutex);
    return c.violations;
}

std::string lastViolation() {
    Controls& c = controls();
    std::lock_guard lock(c.mutex);
    return c.lastViolation;
}

void resetViolations() {
    Controls& c = controls();
    std::lock_guard lock(c.mutex);
    c.violations = 0;
    c.lastViolation.clear();
}

// Registered objects are left alone, so handles created before a reset still resolve after it.
void reset() {
    resetViolations();
    clearFailures();
    setDeviceCount(1);
    ++epoch;
}

} // namespace cudalib::sim
