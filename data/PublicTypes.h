// The exported element type of each scalar type: callbacks of the caller are
// called with these, and they share the layout of the internal types.
#pragma once

#include "data/Complex.h"
#include "vexasparse.h"

namespace Iterative {

template <typename T> struct PublicElement { using type = T; };
template <> struct PublicElement<vexa::Complex<float>> { using type = vexaSparseComplexFloat; };
template <> struct PublicElement<vexa::Complex<double>> { using type = vexaSparseComplexDouble; };
template <typename T> using Public = typename PublicElement<T>::type;

static_assert(sizeof(vexaSparseComplexFloat) == sizeof(vexa::Complex<float>) &&
              alignof(vexaSparseComplexFloat) == alignof(vexa::Complex<float>));
static_assert(sizeof(vexaSparseComplexDouble) == sizeof(vexa::Complex<double>) &&
              alignof(vexaSparseComplexDouble) == alignof(vexa::Complex<double>));

// The caller's product function: y = op(A) x for op 'N', 'T' or 'C'.
template <typename T>
using ProductFunction = void (*)(char op, const Public<T>* x, Public<T>* y, void* userData);

} // namespace Iterative
