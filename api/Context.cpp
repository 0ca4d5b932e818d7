#include "api/Context.h"

#include "api/Exceptions.h"
#include "api/HandleTable.h"
#include "platform/CudaBlas.h"
#include "platform/Cusparse.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace Iterative {

struct Context::Impl {
    std::shared_ptr<Cublas::Context> cublas;
    std::shared_ptr<Cusparse::Context> cusparse;
    std::vector<ExtendedInfo> extendedInfo;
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

    void run() {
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

namespace {
std::atomic<unsigned long long> nextSerial{1};
}

// The slot is claimed first and given back by the destructor, also when starting
// the worker fails here.
Context::Context() : slot_(&claimHandleSlot(this)), serial_(nextSerial.fetch_add(1)) {
    try {
        impl_ = std::make_shared<Impl>();
        impl_->worker = std::thread([impl = impl_.get()] { impl->run(); });
    } catch (...) {
        releaseHandleSlot(this);
        throw;
    }
}

Context::~Context() {
    releaseHandleSlot(this);
    impl_.reset();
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

unsigned Context::addExtendedInfo(const ExtendedInfo& info) {
    std::lock_guard<std::mutex> lock(impl_->stateMutex);
    impl_->extendedInfo.push_back(info);
    return static_cast<unsigned>(impl_->extendedInfo.size());
}

ExtendedInfo Context::getExtendedInfo(unsigned id) const {
    std::lock_guard<std::mutex> lock(impl_->stateMutex);
    if (id == 0 || id > impl_->extendedInfo.size()) return {"Unknown", "Unknown", "Unknown", "Unknown"};
    return impl_->extendedInfo[id - 1];
}

Context* createContext() {
    return new Context();
}

namespace {
const char* const notLive = "invalid handle (destroyed or never created)";
}

Context& getContext(vexaSparseHandle handle) {
    if (handle == nullptr) HandleException::raise("null handle");
    if (!isLiveHandle(handle)) HandleException::raise(notLive);
    return *reinterpret_cast<Context*>(handle);
}

bool isLiveHandle(vexaSparseHandle handle) noexcept {
    return findHandleSlot(handle) != nullptr;
}

void destroyContext(vexaSparseHandle handle) {
    if (handle == nullptr) HandleException::raise("null handle");
    // Taking the slot decides which of two racing destroys frees the context.
    if (!releaseHandleSlot(handle)) HandleException::raise(notLive);
    delete reinterpret_cast<Context*>(handle);
}

} // namespace Iterative
