#include "data/MatrixFree.h"
#include "data/ScalarTypes.h"

namespace Iterative {

template <typename T>
void MatrixFree<T>::mvm_(TransOp op, T alpha, const Vector<T>& x, T beta, Vector<T>& y) const {
    if (alpha != T(1)) NotImplementedException::raise("matrix free requires alpha = 1");
    if (beta != T(0)) NotImplementedException::raise("matrix free requires beta = 0");
    // The caller's function takes the exported element type, which has T's layout.
    function_(op.blasChar(), reinterpret_cast<const Public<T>*>(x.val()),
              reinterpret_cast<Public<T>*>(y.val()), userData_);
}

#define VEXA_INSTANTIATE(T) template class MatrixFree<T>;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
