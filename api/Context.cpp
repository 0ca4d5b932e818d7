#include "api/Context.h"

#include "api/Exceptions.h"
#include "api/HandleTable.h"
#include "platform/CudaBlas.h"
#include "platform/Cusparse.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace Iterative {

namespace {
// The context whose worker this thread is (null on every other thread).
thread_local Context* current = nullptr;
} // namespace

struct Context::Impl {
    std::shared_ptr<Cublas::Context> cublas;
    std::shared_ptr<Cusparse::Context> cusparse;
    // The names of the last executions: the distinct sets of names, and for each of
    // the last recentExecutions ids (a ring indexed by id) the set it used. Memory
    // stays flat over any number of executions.
    static constexpr unsigned recentExecutions = 4096;
    struct Recent {
        std::uint32_t names;
        int bestIteration;
    };
    std::vector<ExtendedInfo> distinctNames;
    std::vector<Recent> recentNames;
    unsigned executions = 0;
    mutable std::mutex stateMutex; // guards the status text and the info list
    std::string lastStatus;

    // Hand-off between the calling thread and the worker; every field below is
    // touched only under jobMutex.
    std::mutex jobMutex;
    std::condition_variable condition;
    bool stop = false;
    bool pending = false;
    std::function<void()> job;
    std::exception_ptr captured;

    std::mutex apiMutex;
    std::thread worker; // started last, joined first

    void run(Context* owner) {
        current = owner;
        std::unique_lock<std::mutex> lock(jobMutex);
        for (;;) {
            condition.wait(lock, [this] { return pending || stop; });
            if (stop) break;
            try {
                if (!job) throw std::bad_function_call();
                job();
                captured = nullptr;
            } catch (...) {
                captured = std::current_exception();
            }
            job = nullptr;
            pending = false;
            condition.notify_all();
        }
    }

    ~Impl() {
        {
            std::lock_guard<std::mutex> lock(jobMutex);
            stop = true;
        }
        condition.notify_all();
        if (worker.joinable()) worker.join();
    }
};

std::shared_ptr<Cublas::Context> Context::cublasCtx() const {
    if (!impl_->cublas) impl_->cublas = std::make_shared<Cublas::Context>();
    return impl_->cublas;
}

std::shared_ptr<Cusparse::Context> Context::cusparseCtx() const {
    if (!impl_->cusparse) impl_->cusparse = std::make_shared<Cusparse::Context>();
    return impl_->cusparse;
}

// The slot is claimed first and given back by the destructor, also when starting
// the worker fails here.
Context::Context() : slot_(&claimHandleSlot(this, handle_)) {
    try {
        impl_ = std::make_shared<Impl>();
        impl_->worker = std::thread([impl = impl_.get(), this] { impl->run(this); });
    } catch (...) {
        freeHandleSlot(*slot_);
        throw;
    }
}

// The worker stops before the slot is given back: until then the handle's value
// names no other context.
Context::~Context() {
    impl_.reset();
    freeHandleSlot(*slot_);
}

void Context::execute(const Job& job) {
    std::unique_lock<std::mutex> lock(impl_->jobMutex);
    impl_->pending = true;
    impl_->job = [this, &job] { job(*this); };
    impl_->condition.notify_all();
    impl_->condition.wait(lock, [this] { return !impl_->pending; });
    std::exception_ptr e = std::exchange(impl_->captured, nullptr);
    lock.unlock();
    if (e) std::rethrow_exception(e);
}

std::mutex& Context::getMutex() {
    return impl_->apiMutex;
}

bool Context::onWorker() const {
    return std::this_thread::get_id() == impl_->worker.get_id();
}

void Context::setLastStatusString(const std::string& text) {
    std::lock_guard<std::mutex> lock(impl_->stateMutex);
    impl_->lastStatus = text;
}

std::string Context::getLastStatusString() const {
    std::lock_guard<std::mutex> lock(impl_->stateMutex);
    return impl_->lastStatus;
}

void Context::setInterrupt() {
    slot_->interrupt.store(true);
}

bool Context::checkInterupt() const {
    return !interruptsAgreed_ && slot_->interrupt.exchange(false);
}

bool Context::takeInterrupt() const {
    return slot_->interrupt.exchange(false);
}

void Context::clearInterrupt() const {
    slot_->interrupt.store(false);
}

unsigned Context::addExtendedInfo(const ExtendedInfo& info) {
    std::lock_guard<std::mutex> lock(impl_->stateMutex);
    Impl& m = *impl_;
    auto& names = m.distinctNames;
    std::size_t which = names.size();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].sameNames(info)) which = i;
    if (which == names.size()) names.push_back(info);
    if (m.recentNames.empty()) m.recentNames.resize(Impl::recentExecutions);
    // Ids wrap only after 2^32 - 1 executions; 0 stays "no execution".
    m.executions = m.executions == std::numeric_limits<unsigned>::max() ? 1 : m.executions + 1;
    m.recentNames[m.executions % Impl::recentExecutions] = {static_cast<std::uint32_t>(which),
                                                            info.bestIteration};
    return m.executions;
}

ExtendedInfo Context::getExtendedInfo(unsigned id) const {
    std::lock_guard<std::mutex> lock(impl_->stateMutex);
    const Impl& m = *impl_;
    const bool recent = id != 0 && id <= m.executions && m.executions - id < Impl::recentExecutions;
    if (!recent) return {"Unknown", "Unknown", "Unknown", "Unknown"};
    const Impl::Recent& recentOne = m.recentNames[id % Impl::recentExecutions];
    ExtendedInfo info = m.distinctNames[recentOne.names];
    info.bestIteration = recentOne.bestIteration;
    return info;
}

Context* createContext() {
    return new Context();
}

namespace {
const char* const notLive = "invalid handle (destroyed or never created)";
}

const char* const busyHandleText = "handle busy with the execution that made this call";

Context& getContext(vexaSparseHandle handle) {
    if (handle == nullptr) HandleException::raise("null handle");
    HandleSlot* slot = findHandleSlot(handle);
    if (slot == nullptr) HandleException::raise(notLive);
    return *slot->context.load();
}

bool isLiveHandle(vexaSparseHandle handle) noexcept {
    return findHandleSlot(handle) != nullptr;
}

Context* workerContext() noexcept {
    return current;
}

bool destroyContext(vexaSparseHandle handle) {
    if (handle == nullptr) HandleException::raise("null handle");
    {
        const HandlePin pin(handle);
        if (!pin) HandleException::raise(notLive);
        // The running job would wait for its own end.
        if (pin.context().onWorker()) {
            pin.context().setLastStatusString("argument error: " + std::string(busyHandleText));
            return false;
        }
    }
    // Closing the slot decides which of two racing destroys frees the context; it
    // returns once the calls inside (a running execution, calls waiting for it) left.
    Context* context = closeHandleSlot(handle);
    if (context == nullptr) HandleException::raise(notLive);
    delete context;
    return true;
}

} // namespace Iterative
