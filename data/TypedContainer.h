// Four shared pointers, one per precision, of which only the slot of the
// precision being solved is filled.
#pragma once

#include "data/Complex.h"

#include <memory>

namespace Iterative {

template <template <typename> class C> struct TypedContainer {
    std::shared_ptr<C<float>> single;
    std::shared_ptr<C<double>> double_;
    std::shared_ptr<C<vexa::Complex<float>>> singleComplex;
    std::shared_ptr<C<vexa::Complex<double>>> doubleComplex;

    template <typename T> std::shared_ptr<C<T>>& get() {
        if constexpr (std::is_same_v<T, float>)
            return single;
        else if constexpr (std::is_same_v<T, double>)
            return double_;
        else if constexpr (std::is_same_v<T, vexa::Complex<float>>)
            return singleComplex;
        else
            return doubleComplex;
    }
    template <typename T> const std::shared_ptr<C<T>>& get() const {
        return const_cast<TypedContainer*>(this)->template get<T>();
    }
};

} // namespace Iterative
