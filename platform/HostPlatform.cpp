#include "platform/HostPlatform.h"

#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "api/Options.h"

namespace Iterative {

HostPlatform::HostPlatform(const Context& context, const vexaSparseHostOptions* options)
    : Platform(context), options_(copyOrDefault(options)) {
    checkBinaryFlag(options_.debug, "platformOpts.debug");
    checkReordering(options_.reordering);
}

template <typename Format> void HostPlatform::prepare_(const Format&) {
    NotImplementedException::raise("host data preparation");
}

template <typename T> std::shared_ptr<Vector<T>> HostPlatform::makeVector_(T*, int) const {
    NotImplementedException::raise("host vector");
}

template <typename T>
std::shared_ptr<Matrix<T>> HostPlatform::makeCsrMatrix_(T*, int, int, IndexType) const {
    NotImplementedException::raise("host csr matrix");
}

#define VEXA_INSTANTIATE(T)                                                                                          \
    template void HostPlatform::prepare_(const CooDataFormat<T>&);                                                   \
    template void HostPlatform::prepare_(const CsrDataFormat<T>&);                                                   \
    template void HostPlatform::prepare_(const CscDataFormat<T>&);                                                   \
    template void HostPlatform::prepare_(const MatrixFreeDataFormat<T>&);                                            \
    template std::shared_ptr<Vector<T>> HostPlatform::makeVector_(T*, int) const;                                    \
    template std::shared_ptr<Matrix<T>> HostPlatform::makeCsrMatrix_(T*, int, int, IndexType) const;
VEXA_INSTANTIATE(float)
VEXA_INSTANTIATE(double)
VEXA_INSTANTIATE(vexa::Complex<float>)
VEXA_INSTANTIATE(vexa::Complex<double>)
#undef VEXA_INSTANTIATE

} // namespace Iterative
