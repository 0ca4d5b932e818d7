#include "data/MatrixFree.h"

namespace Iterative {

template <typename T>
void MatrixFree<T>::mvm_(TransOp op, T alpha, const Vector<T>& x, T beta, Vector<T>& y) const {
    if (alpha != T(1)) NotImplementedException::raise("matrix free requires alpha = 1");
    if (beta != T(0)) NotImplementedException::raise("matrix free requires beta = 0");
    // The caller's function takes the exported element type, which has T's layout.
    function_(op.blasChar(), reinterpret_cast<const Public<T>*>(x.val()), reinterpret_cast<Public<T>*>(y.val()),
              userData_);
}

#define VEXA_INSTANTIATE(T) template class MatrixFree<T>;
VEXA_INSTANTIATE(float)
VEXA_INSTANTIATE(double)
VEXA_INSTANTIATE(vexa::Complex<float>)
VEXA_INSTANTIATE(vexa::Complex<double>)
#undef VEXA_INSTANTIATE

} // namespace Iterative
