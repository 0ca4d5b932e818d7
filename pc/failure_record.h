// Failures of an OpenMP loop, kept until the loop has ended: an exception must
// not leave a parallel region. The failure of the lowest loop index is the one
// raised, so the report does not depend on how the threads were scheduled.
#pragma once

#include <climits>
#include <exception>
#include <mutex>

namespace pc::host {

class FailureRecord {
public:
    // Keeps the exception being handled; call from inside a catch block.
    void record(long long index) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_ || index < index_) {
            index_ = index;
            failure_ = std::current_exception();
        }
    }
    // Call after the loop.
    void raise() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    std::mutex mutex_;
    long long index_ = LLONG_MAX;
    std::exception_ptr failure_;
};

// Runs body(i, buffers) for every i in [0, count) on the OpenMP team. Each thread
// makes its buffers once with make() (a std::unique_ptr) and reuses them; a thread
// whose buffers could not be made records index -1 and skips its share. The
// failure of the lowest index is raised after the loop.
template <typename Make, typename Body> void parallelForEach(int count, Make make, Body body) {
    FailureRecord failures;
#pragma omp parallel
    {
        decltype(make()) buffers;
        try {
            buffers = make();
        } catch (...) {
            failures.record(-1);
        }
#pragma omp for schedule(static)
        for (int i = 0; i < count; ++i) {
            if (!buffers) continue;
            try {
                body(i, *buffers);
            } catch (...) {
                failures.record(i);
            }
        }
    }
    failures.raise();
}

} // namespace pc::host
