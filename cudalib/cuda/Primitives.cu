// Device-wide primitives on Thrust, kept in this one file because Thrust
// dominates the build time. Each runs on the default stream, waits for it, and
// turns Thrust's exceptions into runtime statuses.
#include "cudalib/DeviceApi.h"

#include <thrust/binary_search.h>
#include <thrust/device_ptr.h>
#include <thrust/execution_policy.h>
#include <thrust/gather.h>
#include <thrust/iterator/counting_iterator.h>
#include <thrust/sequence.h>
#include <thrust/sort.h>
#include <thrust/system/cuda/error.h>
#include <thrust/system_error.h>
#include <thrust/transform.h>

#include "data/ScalarTypes.h"
#include <climits>
#include <cstdint>
#include <new>

namespace cudalib::device {

namespace {

template <typename T> thrust::device_ptr<T> onDevice(T* p) {
    return thrust::device_pointer_cast(p);
}

template <typename Work> int run(Work&& work) {
    try {
        work();
    } catch (const std::bad_alloc&) {
        // Thrust's own allocation failure derives from it.
        return cudaErrorMemoryAllocation;
    } catch (const thrust::system_error& e) {
        const int code = e.code().value();
        return e.code().category() == thrust::cuda_category() && code != cudaSuccess ? code
                                                                                     : cudaErrorUnknown;
    } catch (...) {
        return cudaErrorUnknown;
    }
    return cudaStreamSynchronize(nullptr);
}

// Adds in unsigned arithmetic: a wrapping sum is the caller's problem, never undefined.
struct AddConstant {
    int c;
    __host__ __device__ int operator()(int v) const {
        return static_cast<int>(static_cast<unsigned>(v) + static_cast<unsigned>(c));
    }
};

} // namespace

int sequence(std::int64_t* p, int n) {
    if (n < 0) return cudaErrorInvalidValue;
    return run([&] { thrust::sequence(thrust::device, onDevice(p), onDevice(p) + n); });
}

int stableSortByKey(int* keys, std::int64_t* values, int n) {
    if (n < 0) return cudaErrorInvalidValue;
    return run([&] {
        thrust::stable_sort_by_key(thrust::device, onDevice(keys), onDevice(keys) + n, onDevice(values));
    });
}

template <typename T> int gather(const std::int64_t* map, int n, const T* in, T* out) {
    if (n < 0) return cudaErrorInvalidValue;
    return run([&] {
        thrust::gather(thrust::device, onDevice(map), onDevice(map) + n, onDevice(in), onDevice(out));
    });
}

int upperBoundSequence(const int* sorted, int nnz, int first, int count, int* out) {
    // The searched values first ... first + count - 1 must all be ints.
    if (nnz < 0 || count < 0 || (count > 0 && first > INT_MAX - (count - 1))) return cudaErrorInvalidValue;
    return run([&] {
        const thrust::counting_iterator<int> values(first);
        thrust::upper_bound(thrust::device, onDevice(sorted), onDevice(sorted) + nnz, values, values + count,
                            onDevice(out));
    });
}

int addConstant(int* a, int n, int c) {
    if (n < 0) return cudaErrorInvalidValue;
    return run([&] {
        thrust::transform(thrust::device, onDevice(a), onDevice(a) + n, onDevice(a), AddConstant{c});
    });
}

#define VEXA_INSTANTIATE_GATHER(T) template int gather<T>(const std::int64_t*, int, const T*, T*);
VEXA_INSTANTIATE_GATHER(int)
VEXA_INSTANTIATE_GATHER(std::int64_t)
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE_GATHER)

} // namespace cudalib::device
