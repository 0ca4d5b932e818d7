// Work vectors of one solve: made by the platform, kept alive by the factory and
// released together when it goes, also when the solve ends by an exception.
#pragma once

#include "data/Vector.h"
#include "platform/Platform.h"

#include <memory>
#include <vector>

namespace Iterative {

template <typename T> class VectorFactory {
public:
    explicit VectorFactory(const Platform& platform) : platform_(platform) {}

    Vector<T>& operator()(int n) {
        vectors_.push_back(platform_.makeVector(static_cast<T*>(nullptr), n));
        return *vectors_.back();
    }

private:
    const Platform& platform_;
    std::vector<std::shared_ptr<Vector<T>>> vectors_;
};

} // namespace Iterative
