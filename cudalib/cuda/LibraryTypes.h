// How cuBLAS and cuSPARSE name the four scalar types of the library.
#pragma once

#include "data/Complex.h"

#include <cuComplex.h>
#include <library_types.h>

#include <type_traits>

namespace cudalib::device {

template <typename T> struct LibraryTypeOf { using type = T; };
template <> struct LibraryTypeOf<vexa::Complex<float>> { using type = cuComplex; };
template <> struct LibraryTypeOf<vexa::Complex<double>> { using type = cuDoubleComplex; };
template <typename T> using LibraryType = typename LibraryTypeOf<T>::type;

static_assert(sizeof(vexa::Complex<float>) == sizeof(cuComplex));
static_assert(sizeof(vexa::Complex<double>) == sizeof(cuDoubleComplex));

// Device arrays are viewed in place: device allocations are aligned for either type.
template <typename T> LibraryType<T>* libraryArray(T* p) {
    return reinterpret_cast<LibraryType<T>*>(p);
}
template <typename T> const LibraryType<T>* libraryArray(const T* p) {
    return reinterpret_cast<const LibraryType<T>*>(p);
}

// Host scalars are copied instead: a vexa::Complex<float> is only 4-byte aligned, a cuComplex 8.
template <typename T> LibraryType<T> libraryValue(const T& v) {
    if constexpr (std::is_same_v<T, vexa::Complex<float>>)
        return make_cuComplex(v.re, v.im);
    else if constexpr (std::is_same_v<T, vexa::Complex<double>>)
        return make_cuDoubleComplex(v.re, v.im);
    else
        return v;
}
template <typename T> T fromLibraryValue(const LibraryType<T>& v) {
    if constexpr (vexa::isComplex<T>)
        return T(v.x, v.y);
    else
        return v;
}

// The data type tag of the generic cuSPARSE interface.
template <typename T> constexpr cudaDataType dataType() {
    if constexpr (std::is_same_v<T, float>)
        return CUDA_R_32F;
    else if constexpr (std::is_same_v<T, double>)
        return CUDA_R_64F;
    else if constexpr (std::is_same_v<T, vexa::Complex<float>>)
        return CUDA_C_32F;
    else {
        static_assert(std::is_same_v<T, vexa::Complex<double>>);
        return CUDA_C_64F;
    }
}

} // namespace cudalib::device
