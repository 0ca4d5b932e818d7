// The host vector's fused operations against the unfused path they replace (the
// Vector base's defaults, which run the parts one after the other), for unit and
// non-unit strides and sizes on both sides of the threading threshold.
#include "data_test_util.h"

#include "data/HostVector.h"
#include "data/ParallelWork.h"

using namespace Iterative;
using namespace kernel_test;
using datatest::BareVector;

template <typename T> class FusedVector : public ::testing::Test {};
TYPED_TEST_SUITE(FusedVector, ScalarTypes);

namespace {

// n logical elements at stride inc, random values, gaps random too.
template <typename T> struct Operand {
    std::vector<T> data;
    HostVectorRef<T> view;
    Operand(std::mt19937& rng, int n, int inc)
        : data(randomVector<T>(rng, std::max(1, n * inc))), view(n, data.data(), inc) {}
};

template <typename T> bool sameUpToRounding(const T& got, const T& expected, double k, R<T> scale) {
    return near(got, expected, tolerance<T>(k), std::max(scale, vexa::abs(expected)));
}

// Sizes: empty, tiny, a remainder of the four-way sums, and two threads' worth.
const int kSizes[] = {0, 1, 7, static_cast<int>(2 * kernels::kPointwiseWork + 3)};

} // namespace

TYPED_TEST(FusedVector, each_fused_operation_equals_its_parts) {
    using T = TypeParam;
    std::mt19937 rng(5);
    const T a = scalar<T>(0.75, -1.25), b = scalar<T>(-0.5, 0.25), c = scalar<T>(1.5, 0.5);
    for (int n : kSizes)
        for (int inc : {1, 2}) {
            SCOPED_TRACE("n " + std::to_string(n) + " inc " + std::to_string(inc));
            Operand<T> x(rng, n, inc), y(rng, n, inc), z(rng, n, inc);
            Operand<T> fused(rng, n, inc);
            Operand<T> parts(rng, n, inc);
            parts.data = fused.data;
            // Sums of n terms: rounding grows with n (sqrt(n) typically, n at worst).
            const double k = 4.0 + 2.0 * n;

            const R<T> fusedNorm = fused.view.axpyNrm2_(a, x.view);
            const R<T> partsNorm = parts.view.Vector<T>::axpyNrm2_(a, x.view);
            EXPECT_TRUE(sameUpToRounding<T>(T(fusedNorm), T(partsNorm), k, 0))
                << fusedNorm << " " << partsNorm;
            for (std::size_t i = 0; i < fused.data.size(); ++i)
                ASSERT_TRUE(sameUpToRounding(fused.data[i], parts.data[i], 4, 0)) << "axpyNrm2 " << i;

            fused.view.waxpy_(x.view, b, y.view);
            parts.view.Vector<T>::waxpy_(x.view, b, y.view);
            for (std::size_t i = 0; i < fused.data.size(); ++i)
                ASSERT_TRUE(sameUpToRounding(fused.data[i], parts.data[i], 4, 0)) << "waxpy " << i;

            const R<T> fusedWNorm = fused.view.waxpyNrm2_(x.view, a, y.view);
            const R<T> partsWNorm = parts.view.Vector<T>::waxpyNrm2_(x.view, a, y.view);
            EXPECT_TRUE(sameUpToRounding<T>(T(fusedWNorm), T(partsWNorm), k, 0));
            for (std::size_t i = 0; i < fused.data.size(); ++i)
                ASSERT_TRUE(sameUpToRounding(fused.data[i], parts.data[i], 4, 0)) << "waxpyNrm2 " << i;

            const auto [fusedRNorm, fusedDot] = fused.view.waxpyNrm2Dot_(y.view, c, x.view, z.view);
            const auto [partsRNorm, partsDot] =
                parts.view.Vector<T>::waxpyNrm2Dot_(y.view, c, x.view, z.view);
            EXPECT_TRUE(sameUpToRounding<T>(T(fusedRNorm), T(partsRNorm), k, 0));
            EXPECT_TRUE(sameUpToRounding(fusedDot, partsDot, k, static_cast<R<T>>(n))) << "waxpyNrm2Dot";
            for (std::size_t i = 0; i < fused.data.size(); ++i)
                ASSERT_TRUE(sameUpToRounding(fused.data[i], parts.data[i], 4, 0)) << "waxpyNrm2Dot " << i;

            // The sum of terms: each added and rounded as its axpy would be, so bit for bit.
            const T coefficients[] = {a, b, c};
            const Vector<T>* terms[] = {&x.view, &y.view, &z.view};
            fused.view.axpySum_(coefficients, terms);
            parts.view.Vector<T>::axpySum_(coefficients, terms);
            for (std::size_t i = 0; i < fused.data.size(); ++i)
                ASSERT_TRUE(fused.data[i] == parts.data[i]) << "axpySum " << i;

            fused.view.axpbypcz_(a, x.view, b, y.view, c);
            parts.view.Vector<T>::axpbypcz_(a, x.view, b, y.view, c);
            for (std::size_t i = 0; i < fused.data.size(); ++i)
                ASSERT_TRUE(sameUpToRounding(fused.data[i], parts.data[i], 8, 4)) << "axpbypcz " << i;

            const auto fusedDots = z.view.dot2_(x.view, y.view);
            const auto partDots = z.view.Vector<T>::dot2_(x.view, y.view);
            for (int j = 0; j < 2; ++j)
                EXPECT_TRUE(sameUpToRounding(fusedDots[j], partDots[j], k, static_cast<R<T>>(n)))
                    << "dot2 " << j;
        }
}

// The gaps of strided vectors are nobody's elements: the fused operations leave
// them alone.
TYPED_TEST(FusedVector, strided_operands_keep_their_gaps) {
    using T = TypeParam;
    std::mt19937 rng(9);
    const int n = 9;
    Operand<T> x(rng, n, 3), y(rng, n, 3), w(rng, n, 3);
    const std::vector<T> before = w.data;
    (void)w.view.axpyNrm2_(T(1), x.view);
    w.view.waxpy_(x.view, T(2), y.view);
    w.view.axpbypcz_(T(1), x.view, T(1), y.view, T(1));
    (void)w.view.waxpyNrm2_(x.view, T(2), y.view);
    const T two[] = {T(1), T(2)};
    const Vector<T>* both[] = {&x.view, &y.view};
    w.view.axpySum_(two, both);
    (void)w.view.waxpyNrm2Dot_(x.view, T(2), y.view, x.view);
    for (std::size_t i = 0; i < before.size(); ++i)
        if (i % 3 != 0) {
            EXPECT_EQ(w.data[i], before[i]) << i;
        }
}

// A norm the plain sum of squares cannot give (its squares overflow or underflow
// in double precision) comes from the scaled routine, on the updated vector.
TYPED_TEST(FusedVector, fused_norm_out_of_range_is_still_right) {
    using T = TypeParam;
    using Rt = R<T>;
    for (Rt magnitude : {std::numeric_limits<Rt>::max() / 4, std::numeric_limits<Rt>::min() * 4}) {
        std::vector<T> y(3, T(magnitude)), x(3, T(0));
        HostVectorRef<T> vy(3, y.data()), vx(3, x.data());
        const Rt expected = magnitude * std::sqrt(static_cast<Rt>(3));
        std::vector<T> w(3);
        HostVectorRef<T> vw(3, w.data());
        const Rt norms[] = {vy.axpyNrm2_(T(1), vx), vw.waxpyNrm2_(vy, T(1), vx),
                            vw.waxpyNrm2Dot_(vy, T(1), vx, vx).first};
        for (const Rt norm : norms) {
            EXPECT_TRUE(std::isfinite(norm));
            EXPECT_NEAR(norm / expected, Rt(1), 8 * eps<T>()) << magnitude;
        }
    }
}

// Each fused operation with the base's defaults raises what its first part raises
// on a vector kind that provides none of them.

TYPED_TEST(FusedVector, defaults_are_built_from_the_plain_operations) {
    using T = TypeParam;
    BareVector<T> v, w;
    EXPECT_THROW((void)v.axpyNrm2_(T(1), w), NotImplementedException);
    EXPECT_THROW(v.waxpy_(w, T(1), w), NotImplementedException);
    EXPECT_THROW(v.axpbypcz_(T(1), w, T(1), w, T(1)), NotImplementedException);
    EXPECT_THROW((void)v.dot2_(w, w), NotImplementedException);
    EXPECT_THROW((void)v.axpyDot_(T(1), w, w), NotImplementedException);
    EXPECT_THROW((void)v.waxpyNrm2_(w, T(1), w), NotImplementedException);
    const T one[] = {T(1)};
    const Vector<T>* term[] = {&w};
    EXPECT_THROW(v.axpySum_(one, term), NotImplementedException);
    EXPECT_THROW((void)v.waxpyNrm2Dot_(w, T(1), w, w), NotImplementedException);
}

TYPED_TEST(FusedVector, axpy_with_the_next_inner_product_equals_its_parts) {
    using T = TypeParam;
    std::mt19937 rng(13);
    const T a = scalar<T>(-0.25, 0.75);
    for (int n : kSizes)
        for (int inc : {1, 2}) {
            SCOPED_TRACE("n " + std::to_string(n) + " inc " + std::to_string(inc));
            Operand<T> x(rng, n, inc), w(rng, n, inc), fused(rng, n, inc), parts(rng, n, inc);
            parts.data = fused.data;
            const T got = fused.view.axpyDot_(a, x.view, w.view);
            const T expected = parts.view.Vector<T>::axpyDot_(a, x.view, w.view);
            EXPECT_TRUE(sameUpToRounding(got, expected, 4.0 + 2.0 * n, static_cast<R<T>>(n)));
            for (std::size_t i = 0; i < fused.data.size(); ++i)
                ASSERT_TRUE(sameUpToRounding(fused.data[i], parts.data[i], 4, 0)) << i;
        }
}

// Above the work threshold each kernel times a team against the calling thread and
// takes either way; a sum must come out the same bit for bit whichever it takes.
TYPED_TEST(FusedVector, sums_do_not_depend_on_the_way_taken) {
    using T = TypeParam;
    std::mt19937 rng(21);
    const int n = kSizes[3];
    Operand<T> x(rng, n, 1), y(rng, n, 1);
    const T first = x.view.dot_(y.view);
    const R<T> firstNorm = x.view.nrm2_();
    // The first calls alternate between the two ways.
    for (int call = 0; call < 8; ++call) {
        const T again = x.view.dot_(y.view);
        EXPECT_EQ(vexa::real(again), vexa::real(first)) << call;
        EXPECT_EQ(vexa::imag(again), vexa::imag(first)) << call;
        EXPECT_EQ(x.view.nrm2_(), firstNorm) << call;
    }
}
