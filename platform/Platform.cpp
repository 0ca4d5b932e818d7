#include "platform/Platform.h"

#include "api/Exceptions.h"

namespace Iterative {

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
    default:
        InternalException::raise("type inference error");
    }
}

void Platform::prepareData(const MatrixFreeDataFormat<float>&) { NotImplementedException::raise("matrix free"); }
void Platform::prepareData(const MatrixFreeDataFormat<double>&) { NotImplementedException::raise("matrix free"); }
void Platform::prepareData(const MatrixFreeDataFormat<vexa::Complex<float>>&) {
    NotImplementedException::raise("matrix free");
}
void Platform::prepareData(const MatrixFreeDataFormat<vexa::Complex<double>>&) {
    NotImplementedException::raise("matrix free");
}

#define VEXA_INSTANTIATE(T)                                                                                          \
    template void Platform::prepareData<T>(const DataFormat<T>&);                                                    \
    template void Platform::cleanupData<T>(DataFormat<T>&);
VEXA_INSTANTIATE(float)
VEXA_INSTANTIATE(double)
VEXA_INSTANTIATE(vexa::Complex<float>)
VEXA_INSTANTIATE(vexa::Complex<double>)
#undef VEXA_INSTANTIATE

} // namespace Iterative
