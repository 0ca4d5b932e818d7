// Wall-clock timer in seconds. Monotonic, so a clock adjustment during a solve
// cannot produce negative or inflated times.
#pragma once

#include <chrono>

namespace cudalib {

class HighResolutionTimer {
public:
    HighResolutionTimer() : start_(std::chrono::steady_clock::now()) {}
    void restart() { start_ = std::chrono::steady_clock::now(); }
    double elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

} // namespace cudalib
