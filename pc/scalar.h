// Scalar arithmetic shared by the host preconditioner kernels: exact zero tests
// and the textbook complex reciprocal, without scaling, so that every kernel
// treats pivots and diagonals alike.
#pragma once

#include "data/Complex.h"

namespace pc::host {

// Exactly zero; for complex values both parts must be 0. NaN is not zero.
template <typename T> bool isZero(const T& v) {
    return v == T(0);
}

// 1 / v; for v = a + bi: e = 1 / (a*a + b*b), result (a*e, -b*e).
template <typename T> T reciprocal(const T& v) {
    if constexpr (vexa::isComplex<T>) {
        using R = vexa::Real<T>;
        const R e = R(1) / (v.re * v.re + v.im * v.im);
        return T(v.re * e, -v.im * e);
    } else {
        return T(1) / v;
    }
}

// A pivot that can be divided by: neither zero nor infinite nor NaN.
template <typename T> bool isUsablePivot(const T& v) {
    return !isZero(v) && vexa::IsFinite(v);
}

// |v| in the element's precision (sqrt(re^2 + im^2) for complex), widened to double.
template <typename T> double magnitude(const T& v) {
    return static_cast<double>(vexa::abs(v));
}

} // namespace pc::host
