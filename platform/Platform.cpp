/*
 * Holds the platform steps that depend on the data format. A visitor dispatches on the format's
 * storage kind, and from that kind come the caller's x, b and length and the numbering used in
 * error messages. prepareData, beforeSolve and afterSolve pass these on to the format-specific
 * overloads, and checkFiniteInputs checks b, and x when asked, before a solve. copyToCaller writes
 * a solution back through device, distributed or permuted copies as needed. Base versions raise
 * for matrix-free and distributed data and for device copies.
 */
#include "platform/Platform.h"

#include "api/Exceptions.h"
#include "data/ScalarTypes.h"
#include "data/Vector.h"
#include "platform/Permutation.h"
#include "platform/PlatformChecks.h"

namespace Iterative {

namespace {

// Calls f with format as its storage kind.
template <typename T, typename F> void visit(const DataFormat<T>& format, F&& f) {
    // Kinds 1 to 5 map to COO, CSR, CSC, matrix-free and distributed CSR; a reference dynamic_cast
    // throws std::bad_cast if the object is not the kind its number claims.
    switch (format.storageFormat()) {
    case 1:
        return f(dynamic_cast<const CooDataFormat<T>&>(format));
    case 2:
        return f(dynamic_cast<const CsrDataFormat<T>&>(format));
    case 3:
        return f(dynamic_cast<const CscDataFormat<T>&>(format));
    case 4:
        return f(dynamic_cast<const MatrixFreeDataFormat<T>&>(format));
    case 5:
        return f(dynamic_cast<const DistributedCsrDataFormat<T>&>(format));
    default:
        InternalException::raise("type inference error");
    }
}

template <typename T, template <typename> class Format> CallerVectors<T> callerOf(const Format<T>& f) {
    // For every non-distributed format, x and b have f.n elements.
    return {f.x, f.b, f.n};
}
// A rank's own part of x and b.
template <typename T> CallerVectors<T> callerOf(const DistributedCsrDataFormat<T>& f) {
    return {f.data.x, f.data.b, f.data.localRows};
}

template <typename T> CallerVectors<T> callerVectors(const DataFormat<T>& format) {
    CallerVectors<T> caller{};
    visit(format, [&caller](const auto& f) { caller = callerOf(f); });
    return caller;
}

// How the caller numbers the elements of b and x: from the data's index base,
// and (distributed data) from this process's first row.
struct Numbering {
    long long first = 0;
    int base = 0;
};
template <typename T, template <typename> class Format> Numbering numberingOf(const Format<T>& f) {
    // Any indexing value other than 1 counts as zero-based.
    return {0, f.options.indexing == 1 ? 1 : 0};
}
template <typename T> Numbering numberingOf(const MatrixFreeDataFormat<T>&) {
    // Matrix-free data takes the default numbering: no offset and base 0.
    return {};
}
template <typename T> Numbering numberingOf(const DistributedCsrDataFormat<T>& f) {
    return {f.data.firstRow, f.options.indexing == 1 ? 1 : 0};
}

[[noreturn]] void distributedOnly() {
    NotImplementedException::raise("distributed csr data need the mpi platform");
}

} // namespace

template <typename T> void Platform::prepareData(const DataFormat<T>& format) {
    visit(format, [this](const auto& f) { prepareData(f); });
    // Set only once visit returns, so a failed preparation leaves the flag as it was.
    prepared_ = true;
}

template <typename T> void Platform::beforeSolve(const DataFormat<T>& format) {
    beforeSolve(callerVectors(format));
}

template <typename T> void Platform::checkFiniteInputs(const DataFormat<T>& format, bool initialGuess) {
    const CallerVectors<T> caller = callerVectors(format);
    Numbering numbering;
    visit(format, [&numbering](const auto& f) { numbering = numberingOf(f); });
    agree([&] {
        // b is always checked and x only when initialGuess is set, both in the same numbering.
        checkFinite(caller.b, caller.n, false, numbering.first, numbering.base);
        if (initialGuess) checkFinite<T>(caller.x, caller.n, true, numbering.first, numbering.base);
    });
}

template <typename T>
void Platform::checkFinite(const T* caller, int n, bool initialGuess, long long first, int base) const {
    std::vector<T> copy;
    const T* host = caller;
    // Device arrays are read through a host copy; with n = 0 no copy is made.
    if (callerArraysOnDevice() && n > 0) {
        copy.resize(static_cast<std::size_t>(n));
        copyFromDevice(copy.data(), caller, copy.size() * sizeof(T));
        host = copy.data();
    }
    const long long k = firstNonFinite(host, n);
    // The reported position is in the caller's numbering: for example, first = 100, k = 3 and base
    // 1 give element 104.
    if (k >= 0) ArgumentException::raise(nonFiniteVectorFault(initialGuess, first + k + base, base));
}

template <typename T> void Platform::afterSolve(const DataFormat<T>& format) {
    afterSolve(callerVectors(format));
}

template <typename T> void Platform::copyToCaller(const Vector<T>& x, T* host) const {
    const int n = x.n();
    // Distributed vectors use the platform's own copy, and order_ is not consulted on this path.
    if (x.platform() == PlatformType::Mpi) {
        copyFromDistributed(host, x.val(), sizeof(T));
        return;
    }
    const Permutation* q = order_.get();
    if (q && q->n() != n) InternalException::raise("vector and ordering differ in length");
    if (x.platform() == PlatformType::Host) {
        const T* v = x.val();
        const int inc = x.inc();
        // With an ordering, element i of x goes to host[q[i]]; otherwise a strided copy keeps the
        // caller's order.
        if (q)
            q->scatter(v, inc, host);
        else
            for (int i = 0; i < n; ++i)
                host[i] = v[static_cast<std::size_t>(i) * inc];
        return;
    }
    // Device vectors of a platform have unit stride.
    if (x.inc() != 1) InternalException::raise("device vector with a stride");
    const std::size_t bytes = sizeof(T) * static_cast<std::size_t>(n);
    if (!q) {
        copyFromDevice(host, x.val(), bytes);
        return;
    }
    // The device data is first copied whole into a host buffer, because the permutation is applied
    // on the host.
    std::vector<T> y(static_cast<std::size_t>(n));
    copyFromDevice(y.data(), x.val(), bytes);
    q->scatter(y.data(), 1, host);
}

// These base versions raise an internal error whenever they are reached.
void Platform::copyFromDevice(void*, const void*, std::size_t) const {
    InternalException::raise("device vector on a host platform");
}

void Platform::copyFromDistributed(void*, const void*, std::size_t) const {
    InternalException::raise("distributed vector on a single-process platform");
}

// Defaults for formats a platform does not take: matrix-free data and host operators are not
// implemented, and distributed CSR data needs the MPI platform.
#define VEXA_MATRIX_FREE(T)                                                                                  \
    void Platform::prepareData(const MatrixFreeDataFormat<T>&) {                                             \
        NotImplementedException::raise("matrix free");                                                       \
    }                                                                                                        \
    void Platform::prepareData(const DistributedCsrDataFormat<T>&) {                                         \
        distributedOnly();                                                                                   \
    }                                                                                                        \
    std::shared_ptr<Matrix<T>> Platform::rankOperator(std::shared_ptr<Matrix<T>>) const {                    \
        NotImplementedException::raise("a host operator on this platform's vectors");                        \
    }
VEXA_FOR_EACH_SCALAR(VEXA_MATRIX_FREE)
#undef VEXA_MATRIX_FREE

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void Platform::prepareData<T>(const DataFormat<T>&);                                            \
    template void Platform::beforeSolve<T>(const DataFormat<T>&);                                            \
    template void Platform::checkFiniteInputs<T>(const DataFormat<T>&, bool);                                \
    template void Platform::afterSolve<T>(const DataFormat<T>&);                                             \
    template void Platform::copyToCaller<T>(const Vector<T>&, T*) const;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
