#include "platform/Platform.h"

#include "api/Exceptions.h"
#include "data/ScalarTypes.h"
#include "data/Vector.h"
#include "platform/Permutation.h"

namespace Iterative {

namespace {

// Calls f with format as its storage kind.
template <typename T, typename F> void visit(const DataFormat<T>& format, F&& f) {
    switch (format.storageFormat()) {
    case 1:
        return f(dynamic_cast<const CooDataFormat<T>&>(format));
    case 2:
        return f(dynamic_cast<const CsrDataFormat<T>&>(format));
    case 3:
        return f(dynamic_cast<const CscDataFormat<T>&>(format));
    case 4:
        return f(dynamic_cast<const MatrixFreeDataFormat<T>&>(format));
    default:
        InternalException::raise("type inference error");
    }
}

template <typename T> CallerVectors<T> callerVectors(const DataFormat<T>& format) {
    CallerVectors<T> caller{};
    visit(format, [&caller](const auto& f) { caller = {f.x, f.b, f.n}; });
    return caller;
}

} // namespace

template <typename T> void Platform::prepareData(const DataFormat<T>& format) {
    visit(format, [this](const auto& f) { prepareData(f); });
    prepared_ = true;
}

template <typename T> void Platform::beforeSolve(const DataFormat<T>& format) {
    beforeSolve(callerVectors(format));
}

template <typename T> void Platform::afterSolve(const DataFormat<T>& format) {
    afterSolve(callerVectors(format));
}

template <typename T> void Platform::copyToCaller(const Vector<T>& x, T* host) const {
    const int n = x.n();
    const Permutation* q = order_.get();
    if (q && q->n() != n) InternalException::raise("vector and ordering differ in length");
    if (x.platform() == PlatformType::Host) {
        const T* v = x.val();
        const int inc = x.inc();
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
    std::vector<T> y(static_cast<std::size_t>(n));
    copyFromDevice(y.data(), x.val(), bytes);
    q->scatter(y.data(), 1, host);
}

void Platform::copyFromDevice(void*, const void*, std::size_t) const {
    InternalException::raise("device vector on a host platform");
}

#define VEXA_MATRIX_FREE(T)                                                                                  \
    void Platform::prepareData(const MatrixFreeDataFormat<T>&) {                                             \
        NotImplementedException::raise("matrix free");                                                       \
    }
VEXA_FOR_EACH_SCALAR(VEXA_MATRIX_FREE)
#undef VEXA_MATRIX_FREE

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void Platform::prepareData<T>(const DataFormat<T>&);                                            \
    template void Platform::beforeSolve<T>(const DataFormat<T>&);                                            \
    template void Platform::afterSolve<T>(const DataFormat<T>&);                                             \
    template void Platform::copyToCaller<T>(const Vector<T>&, T*) const;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
