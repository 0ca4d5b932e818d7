// The four scalar types every algorithm is written for, listed once: each
// instantiation block, per-precision override and typed test list expands from here.
#pragma once

#include "data/Complex.h"

#include <tuple>

// M(float) M(double) M(vexa::Complex<float>) M(vexa::Complex<double>)
#define VEXA_FOR_EACH_SCALAR(M) M(float) M(double) M(vexa::Complex<float>) M(vexa::Complex<double>)

namespace vexa {

// The same list as a type, for code that iterates over it at compile time
// (e.g. a typed test list: testing::Types<...> built from it).
using ScalarTypes = std::tuple<float, double, Complex<float>, Complex<double>>;

} // namespace vexa
