// vexa::Complex<T>: two values of T, real part first, so arrays of it pass to BLAS
// and to the exported interface (vexaSparseComplexFloat/Double) unchanged.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace vexa {

template <typename T> struct Complex {
    T re;
    T im;

    // Default construction leaves both parts unset, like the built-in types: work
    // arrays of millions of elements are not zeroed twice.
    Complex() = default;
    constexpr Complex(T r) : re(r), im(0) {}
    constexpr Complex(T r, T i) : re(r), im(i) {}
    template <typename U>
    explicit constexpr Complex(const Complex<U>& o) : re(static_cast<T>(o.re)), im(static_cast<T>(o.im)) {}

    constexpr T real() const { return re; }
    constexpr T imag() const { return im; }

    constexpr Complex& operator+=(const Complex& o) {
        re += o.re;
        im += o.im;
        return *this;
    }
    constexpr Complex& operator-=(const Complex& o) {
        re -= o.re;
        im -= o.im;
        return *this;
    }
    constexpr Complex& operator*=(const Complex& o) { return *this = *this * o; }
    constexpr Complex& operator/=(const Complex& o) { return *this = *this / o; }

    friend constexpr Complex operator+(Complex a, const Complex& b) { return a += b; }
    friend constexpr Complex operator-(Complex a, const Complex& b) { return a -= b; }
    friend constexpr Complex operator-(const Complex& a) { return Complex(-a.re, -a.im); }
    friend constexpr Complex operator*(const Complex& a, const Complex& b) {
        return Complex(a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re);
    }
    // (a+bi)/(c+di) = ((ac+bd) + (bc-ad)i)/(c^2+d^2), unscaled on purpose: the
    // solvers' breakdown tests rely on a zero divisor giving non-finite parts.
    friend constexpr Complex operator/(const Complex& a, const Complex& b) {
        const T d = b.re * b.re + b.im * b.im;
        return Complex((a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d);
    }
    friend constexpr bool operator==(const Complex& a, const Complex& b) {
        return a.re == b.re && a.im == b.im;
    }
    friend constexpr bool operator!=(const Complex& a, const Complex& b) { return !(a == b); }
};

template <typename T> struct IsComplex : std::false_type {};
template <typename T> struct IsComplex<Complex<T>> : std::true_type {};
template <typename T> inline constexpr bool isComplex = IsComplex<T>::value;

// The real type underneath a scalar: float for Complex<float>, and so on.
template <typename T> struct RealOf { using type = T; };
template <typename T> struct RealOf<Complex<T>> { using type = T; };
template <typename T> using Real = typename RealOf<T>::type;

inline float conj(float v) {
    return v;
}
inline double conj(double v) {
    return v;
}
template <typename T> constexpr Complex<T> conj(const Complex<T>& v) {
    return Complex<T>(v.re, -v.im);
}

inline float real(float v) {
    return v;
}
inline double real(double v) {
    return v;
}
template <typename T> constexpr T real(const Complex<T>& v) {
    return v.re;
}
inline float imag(float) {
    return 0.0f;
}
inline double imag(double) {
    return 0.0;
}
template <typename T> constexpr T imag(const Complex<T>& v) {
    return v.im;
}

inline float abs(float v) {
    return std::fabs(v);
}
inline double abs(double v) {
    return std::fabs(v);
}
// Modulus by the plain formula sqrt(re^2 + im^2).
template <typename T> T abs(const Complex<T>& v) {
    return std::sqrt(v.re * v.re + v.im * v.im);
}

inline float sqrt(float v) {
    return std::sqrt(v);
}
inline double sqrt(double v) {
    return std::sqrt(v);
}
// Principal square root: real part >= 0, branch cut on the negative real axis.
template <typename T> Complex<T> sqrt(const Complex<T>& v) {
    const T m = abs(v);
    const T r = std::sqrt((m + std::fabs(v.re)) / 2);
    if (r == T(0)) return Complex<T>(0, 0);
    if (v.re >= 0) return Complex<T>(r, v.im / (2 * r));
    return Complex<T>(std::fabs(v.im) / (2 * r), std::signbit(v.im) ? -r : r);
}

// True when a value (both parts of a complex value) has magnitude at most the
// largest finite number of its type: false for NaN and infinities.
inline bool IsFinite(float v) {
    return std::fabs(v) <= std::numeric_limits<float>::max();
}
inline bool IsFinite(double v) {
    return std::fabs(v) <= std::numeric_limits<double>::max();
}
template <typename T> bool IsFinite(const Complex<T>& v) {
    return IsFinite(v.re) && IsFinite(v.im);
}

} // namespace vexa
