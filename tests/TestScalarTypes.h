// The library's scalar types as a GoogleTest type list, for typed tests.
#pragma once

#include "data/ScalarTypes.h"

#include <gtest/gtest.h>

namespace vexa::test {
template <typename List> struct GtestTypesOf;
template <typename... Ts> struct GtestTypesOf<std::tuple<Ts...>> { using type = ::testing::Types<Ts...>; };
using ScalarTypes = GtestTypesOf<vexa::ScalarTypes>::type;
} // namespace vexa::test
