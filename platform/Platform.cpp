#include "platform/Platform.h"

#include "api/Exceptions.h"
#include "data/Vector.h"

namespace Iterative {

namespace {
[[noreturn]] void distributedOnly() {
    NotImplementedException::raise("distributed csr data need the mpi platform");
}
} // namespace

template <typename T> void Platform::prepareData(const DataFormat<T>& format) {
    switch (format.storageFormat()) {
    case 1:
        prepareData(dynamic_cast<const CooDataFormat<T>&>(format));
        break;
    case 2:
        prepareData(dynamic_cast<const CsrDataFormat<T>&>(format));
        break;
    case 3:
        prepareData(dynamic_cast<const CscDataFormat<T>&>(format));
        break;
    case 4:
        prepareData(dynamic_cast<const MatrixFreeDataFormat<T>&>(format));
        break;
    case 5:
        prepareData(dynamic_cast<const DistributedCsrDataFormat<T>&>(format));
        break;
    default:
        InternalException::raise("type inference error");
    }
    prepared_ = true;
}

template <typename T> void Platform::cleanupData(DataFormat<T>& format) {
    if (afterSolve_) afterSolve_();
    switch (format.storageFormat()) {
    case 1:
        cleanupData(dynamic_cast<CooDataFormat<T>&>(format));
        break;
    case 2:
        cleanupData(dynamic_cast<CsrDataFormat<T>&>(format));
        break;
    case 3:
        cleanupData(dynamic_cast<CscDataFormat<T>&>(format));
        break;
    case 4:
        cleanupData(dynamic_cast<MatrixFreeDataFormat<T>&>(format));
        break;
    case 5:
        cleanupData(dynamic_cast<DistributedCsrDataFormat<T>&>(format));
        break;
    default:
        InternalException::raise("type inference error");
    }
}

template <typename T> void Platform::copyToCaller(const Vector<T>& x, T* host) const {
    const int n = x.n();
    const std::vector<int>* q = order_.get();
    if (x.platform() == PlatformType::Mpi) {
        copyFromDistributed(host, x.val(), sizeof(T));
        return;
    }
    if (x.platform() == PlatformType::Host) {
        const T* v = x.val();
        const int inc = x.inc();
        for (int i = 0; i < n; ++i)
            host[q ? (*q)[i] : i] = v[static_cast<std::size_t>(i) * inc];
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
    for (int i = 0; i < n; ++i)
        host[(*q)[i]] = y[i];
}

void Platform::copyFromDevice(void*, const void*, std::size_t) const {
    InternalException::raise("device vector on a host platform");
}

void Platform::copyFromDistributed(void*, const void*, std::size_t) const {
    InternalException::raise("distributed vector on a single-process platform");
}

void Platform::prepareData(const DistributedCsrDataFormat<float>&) { distributedOnly(); }
void Platform::prepareData(const DistributedCsrDataFormat<double>&) { distributedOnly(); }
void Platform::prepareData(const DistributedCsrDataFormat<vexa::Complex<float>>&) { distributedOnly(); }
void Platform::prepareData(const DistributedCsrDataFormat<vexa::Complex<double>>&) { distributedOnly(); }

void Platform::prepareData(const MatrixFreeDataFormat<float>&) { NotImplementedException::raise("matrix free"); }
void Platform::prepareData(const MatrixFreeDataFormat<double>&) { NotImplementedException::raise("matrix free"); }
void Platform::prepareData(const MatrixFreeDataFormat<vexa::Complex<float>>&) {
    NotImplementedException::raise("matrix free");
}
void Platform::prepareData(const MatrixFreeDataFormat<vexa::Complex<double>>&) {
    NotImplementedException::raise("matrix free");
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void Platform::prepareData<T>(const DataFormat<T>&);                                            \
    template void Platform::cleanupData<T>(DataFormat<T>&);                                                  \
    template void Platform::copyToCaller<T>(const Vector<T>&, T*) const;
VEXA_INSTANTIATE(float)
VEXA_INSTANTIATE(double)
VEXA_INSTANTIATE(vexa::Complex<float>)
VEXA_INSTANTIATE(vexa::Complex<double>)
#undef VEXA_INSTANTIATE

} // namespace Iterative
