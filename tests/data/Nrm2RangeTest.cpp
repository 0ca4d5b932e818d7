// HostBlas::NRM2 over the whole range of the type: the fast sum of squares must hand
// over to the scaled routine where the squares overflow or underflow, and pass NaN
// and infinity through.
#include "data/MklBlas.h"

#include "KernelTestSupport.h"

#include <string>

namespace {

using namespace kernel_test;
namespace HostBlas = Iterative::HostBlas;

template <typename T> class Nrm2RangeTest : public ::testing::Test {};
TYPED_TEST_SUITE(Nrm2RangeTest, ScalarTypes);

// sqrt(sum |x_i|^2) in long double, whose range holds the square of any float or double.
template <typename T> long double referenceNorm(const std::vector<T>& x, int n, int inc) {
    long double sum = 0;
    for (int i = 0; i < n; ++i) {
        const long double re = vexa::real(x[static_cast<std::size_t>(i) * inc]);
        const long double im = vexa::imag(x[static_cast<std::size_t>(i) * inc]);
        sum += re * re + im * im;
    }
    return std::sqrt(sum);
}

TYPED_TEST(Nrm2RangeTest, SquaresThatOverflowOrUnderflowStillGiveTheNorm) {
    using T = TypeParam;
    using Rt = R<T>;
    const Rt big = std::sqrt(std::numeric_limits<Rt>::max());
    const Rt small = std::sqrt(std::numeric_limits<Rt>::min());
    struct Case {
        std::string name;
        Rt magnitude;
        int n;
        int inc;
    };
    // 20000 elements are enough for the provider to split the dot product over threads.
    const Case cases[] = {
        {"ordinary", Rt(0.75), 20000, 1},
        {"ordinary strided", Rt(0.75), 3000, 3},
        {"squares overflow", 4 * big, 1000, 1},
        {"squares overflow strided", 4 * big, 1000, 2},
        {"squares subnormal", std::ldexp(small, -20), 1000, 1},
        {"squares flush to zero", std::sqrt(std::numeric_limits<Rt>::denorm_min()) / 4, 1000, 1},
        {"sum of squares below the smallest normal over epsilon", small * Rt(0.5), 64, 1},
    };
    std::mt19937 rng(31);
    for (const Case& c : cases) {
        std::vector<T> x(static_cast<std::size_t>(c.n) * c.inc, scalar<T>(7, 7));
        for (int i = 0; i < c.n; ++i) {
            const T v = random<T>(rng);
            // magnitudes in [magnitude / 2, magnitude]
            const Rt factor = c.magnitude / (2 * std::max(static_cast<Rt>(vexa::abs(v)), Rt(0.5)));
            x[static_cast<std::size_t>(i) * c.inc] = v * scalar<T>(factor);
        }
        const long double expected = referenceNorm(x, c.n, c.inc);
        const Rt norm = HostBlas::NRM2(c.n, x.data(), c.inc);
        EXPECT_LE(std::fabs(static_cast<long double>(norm) - expected),
                  tolerance<T>(2.0 * c.n + 2) * expected)
            << c.name;
    }
}

TYPED_TEST(Nrm2RangeTest, NanAndInfinityPassThrough) {
    using T = TypeParam;
    using Rt = R<T>;
    std::vector<T> x(5000, scalar<T>(0.5, -0.5));
    x[1234] = nan<T>();
    EXPECT_TRUE(std::isnan(HostBlas::NRM2(static_cast<int>(x.size()), x.data(), 1)));
    x[1234] = scalar<T>(std::numeric_limits<Rt>::infinity());
    EXPECT_EQ(HostBlas::NRM2(static_cast<int>(x.size()), x.data(), 1), std::numeric_limits<Rt>::infinity());
}

TYPED_TEST(Nrm2RangeTest, ZeroVectorHasNormZero) {
    using T = TypeParam;
    const std::vector<T> x(3000, scalar<T>(0));
    EXPECT_EQ(HostBlas::NRM2(static_cast<int>(x.size()), x.data(), 1), R<T>(0));
}

} // namespace
