// Device-wide primitives on the simulated device, complete on return. Their
// arrays are traced to their allocations; a violation answers 700 (the illegal
// address a real device would fault on), left as the thread's last error. An
// injected status is returned as it is, and only statuses other than the
// allocation failure become the last error: the sorting library clears that one
// before it reports it.
#include "cudalib/sim/Check.h"
#include "cudalib/sim/SimState.h"

#include "cudalib/DeviceApi.h"

#include "data/ScalarTypes.h"
#include <algorithm>
#include <climits>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace cudalib::device {

namespace {

using sim::Library;
using sim::detail::Check;

// The status of a call that must not run, 0 when it may.
int refusal(const char* call) {
    int status = sim::detail::injectedStatus(Library::Runtime, call);
    if (status == Success && sim::detail::deviceCount() == 0) status = ErrorNoDevice;
    if (status != Success && status != ErrorMemoryAllocation) sim::detail::runtimeResult(status);
    return status;
}

int illegalAddress() {
    return sim::detail::runtimeResult(ErrorIllegalAddress);
}

} // namespace

int sequence(std::int64_t* p, int n) {
    if (const int s = refusal("sequence")) return s;
    if (!Check("sequence").that(n >= 0, "n is negative").device("p", p, n)) return illegalAddress();
    for (int i = 0; i < n; ++i)
        p[i] = i;
    return Success;
}

int stableSortByKey(int* keys, std::int64_t* values, int n) {
    if (const int s = refusal("stableSortByKey")) return s;
    if (!Check("stableSortByKey")
             .that(n >= 0, "n is negative")
             .device("keys", keys, n)
             .device("values", values, n)
             .disjoint("keys", keys, n, "values", values, n))
        return illegalAddress();
    std::vector<std::pair<int, std::int64_t>> pairs(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        pairs[i] = {keys[i], values[i]};
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 0; i < n; ++i) {
        keys[i] = pairs[i].first;
        values[i] = pairs[i].second;
    }
    return Success;
}

template <typename T> int gather(const std::int64_t* map, int n, const T* in, T* out) {
    if (const int s = refusal("gather")) return s;
    Check check("gather");
    check.that(n >= 0, "n is negative").device("map", map, n).device("out", out, n);
    // The input's length is not given: every index must stay inside the
    // allocation the input starts in.
    std::int64_t reach = 0;
    if (check && n > 0) {
        const auto [low, high] = std::minmax_element(map, map + n);
        check.that(*low >= 0, "a map index is negative");
        reach = *high < INT64_MAX ? *high + 1 : INT64_MAX;
    }
    check.device("in", in, reach).disjoint("in", in, reach, "out", out, n);
    if (!check) return illegalAddress();
    for (int i = 0; i < n; ++i)
        out[i] = in[map[i]];
    return Success;
}

int upperBoundSequence(const int* sorted, int nnz, int first, int count, int* out) {
    if (const int s = refusal("upperBoundSequence")) return s;
    Check check("upperBoundSequence");
    check.that(nnz >= 0 && count >= 0, "a size is negative")
        .device("sorted", sorted, nnz)
        .device("out", out, count)
        .disjoint("sorted", sorted, nnz, "out", out, count);
    // A binary search over unsorted keys answers nonsense without faulting;
    // the simulation reports it instead.
    check.that(!check || std::is_sorted(sorted, sorted + nnz), "the keys are not sorted");
    if (!check) return sim::detail::runtimeResult(ErrorInvalidValue);
    for (int r = 0; r < count; ++r) {
        const std::int64_t value = std::int64_t{first} + r;
        out[r] = static_cast<int>(
            std::upper_bound(sorted, sorted + nnz, value, [](std::int64_t v, int key) { return v < key; }) -
            sorted);
    }
    return Success;
}

int addConstant(int* a, int n, int c) {
    if (const int s = refusal("addConstant")) return s;
    if (!Check("addConstant").that(n >= 0, "n is negative").device("a", a, n)) return illegalAddress();
    // Two's complement wrap-around, as the device's integer addition.
    for (int i = 0; i < n; ++i)
        a[i] = static_cast<int>(static_cast<unsigned>(a[i]) + static_cast<unsigned>(c));
    return Success;
}

#define VEXA_SIM_GATHER(T) template int gather<T>(const std::int64_t*, int, const T*, T*);
VEXA_SIM_GATHER(int)
VEXA_SIM_GATHER(std::int64_t)
VEXA_FOR_EACH_SCALAR(VEXA_SIM_GATHER)
#undef VEXA_SIM_GATHER

} // namespace cudalib::device
