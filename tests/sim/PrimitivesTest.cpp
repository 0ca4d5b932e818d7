// The device-wide primitives: the sort is stable, and the search, gather and
// arithmetic give what the COO conversion builds on.
#include "SimTestSupport.h"

#include "data/Complex.h"

#include <cstdint>
#include <vector>

namespace sim_test {
namespace {

using SimPrimitivesTest = SimTest;

// keys 3, 1, 3, 0, 1, 3, 0 carry their positions 0..6 as values; after sorting, the 0 keys bring 3
// then 6 and the 3 keys bring 0, 2, 5, each group in its original order.
TEST_F(SimPrimitivesTest, sorting_by_key_keeps_equal_keys_in_their_order) {
    const std::vector<int> keys{3, 1, 3, 0, 1, 3, 0};
    DeviceArray<int> k(keys);
    DeviceArray<std::int64_t> p(keys.size());
    // sequence fills p with 0, 1, ..., 6, so the sorted values read as the permutation the sort
    // applied.
    ASSERT_EQ(device::sequence(p.get(), static_cast<int>(keys.size())), device::Success);
    ASSERT_EQ(device::stableSortByKey(k.get(), p.get(), static_cast<int>(keys.size())), device::Success);
    EXPECT_EQ(k.download(), (std::vector<int>{0, 0, 1, 1, 3, 3, 3}));
    EXPECT_EQ(p.download(), (std::vector<std::int64_t>{3, 6, 1, 4, 0, 2, 5}));
}

TEST_F(SimPrimitivesTest, gather_search_and_add_give_the_conversion_steps) {
    using C = vexa::Complex<double>;
    DeviceArray<std::int64_t> map(std::vector<std::int64_t>{2, 0, 2, 1});
    DeviceArray<C> in(std::vector<C>{C(1, -1), C(2, -2), C(3, -3)});
    DeviceArray<C> out(4);
    // out[i] = in[map[i]], for example out[0] = in[2] = (3, -3); index 2 is used twice and a
    // repeated index is allowed.
    ASSERT_EQ(device::gather(map.get(), 4, in.get(), out.get()), device::Success);
    EXPECT_EQ(out.download(), (std::vector<C>{C(3, -3), C(1, -1), C(3, -3), C(2, -2)}));

    // Rows 1, 1, 2, 4 of a one-based matrix: entries at most row r, r = 1..5.
    DeviceArray<int> sorted(std::vector<int>{1, 1, 2, 4});
    DeviceArray<int> counts(5);
    // counts[r - 1] is the number of sorted entries at most r for r = 1..5: r = 2 counts 1, 1, 2,
    // giving 3, and r = 3 stays 3 because no entry is 3.
    ASSERT_EQ(device::upperBoundSequence(sorted.get(), 4, 1, 5, counts.get()), device::Success);
    EXPECT_EQ(counts.download(), (std::vector<int>{2, 3, 3, 4, 4}));

    // Subtracting 1 turns each count into the zero-based index of the last entry at most r, for
    // example r = 2 gives 2, the position of the value 2.
    ASSERT_EQ(device::addConstant(counts.get(), 5, -1), device::Success);
    EXPECT_EQ(counts.download(), (std::vector<int>{1, 2, 2, 3, 3}));
}

TEST_F(SimPrimitivesTest, gather_beyond_its_input_and_search_of_unsorted_keys_are_violations) {
    DeviceArray<std::int64_t> map(std::vector<std::int64_t>{0, 3});
    DeviceArray<float> in(std::vector<float>{1, 2, 3});
    DeviceArray<float> out(std::vector<float>{0, 0});
    // map[1] = 3 points one past the three-element input, so the gather is refused and out keeps
    // its zeros.
    EXPECT_EQ(device::gather(map.get(), 2, in.get(), out.get()), device::ErrorIllegalAddress);
    EXPECT_TRUE(violatedOnce("gather"));
    EXPECT_EQ(out.download(), (std::vector<float>{0, 0}));

    DeviceArray<int> unsorted(std::vector<int>{2, 1});
    DeviceArray<int> counts(2);
    // Keys 2, 1 are not ascending, which the search refuses.
    EXPECT_EQ(device::upperBoundSequence(unsorted.get(), 2, 0, 2, counts.get()), device::ErrorInvalidValue);
    EXPECT_TRUE(violatedOnce("upperBoundSequence"));
    device::getLastError();
}

} // namespace
} // namespace sim_test
