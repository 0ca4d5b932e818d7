// One shared pointer per scalar type, of which only the slot of the precision
// being solved is filled.
#pragma once

#include "data/ScalarTypes.h"

#include <memory>
#include <tuple>

namespace Iterative {

namespace detail {
template <template <typename> class C, typename List> struct SlotsOf;
template <template <typename> class C, typename... Ts> struct SlotsOf<C, std::tuple<Ts...>> {
    using type = std::tuple<std::shared_ptr<C<Ts>>...>;
};
} // namespace detail

template <template <typename> class C> struct TypedContainer {
    typename detail::SlotsOf<C, vexa::ScalarTypes>::type slots;

    template <typename T> std::shared_ptr<C<T>>& get() { return std::get<std::shared_ptr<C<T>>>(slots); }
    template <typename T> const std::shared_ptr<C<T>>& get() const {
        return std::get<std::shared_ptr<C<T>>>(slots);
    }
};

} // namespace Iterative
