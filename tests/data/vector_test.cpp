/*
 * Tests HostVector for each type in Scalars. Each operation is compared with a naive loop over
 * strided buffers whose gaps hold a marker that must survive. Further tests cover which side dot_
 * conjugates, the order of operations in xpay_, what clone_ produces, and empty vectors. The file
 * also checks bad_alloc for counts that overflow, the mapping of that failure to
 * vexaSparseInsufficientMemory through SafeInterface, and that the base class raises
 * not-implemented.
 */
#include "data_test_util.h"

#include "api/SafeInterface.h"
#include "data/HostVector.h"

#include <climits>
#include <new>

using namespace Iterative;
using namespace datatest;

template <typename T> class HostVectorTest : public ::testing::Test {};
TYPED_TEST_SUITE(HostVectorTest, Scalars);

namespace {

// Strided storage of a vector: logical element i at i*inc, the gaps hold a marker
// that no operation may touch.
template <typename T> struct Strided {
    // n is the logical length and inc is the stride between logical elements.
    int n;
    int inc;
    std::vector<T> buffer;

    // The buffer holds n * inc slots, so for n = 33 and inc = 3 it has 99; logical elements sit at
    // 0, 3, ..., 96, and every other slot holds 77 - 77i.
    Strided(const std::vector<T>& logical, int stride)
        : n(static_cast<int>(logical.size())), inc(stride),
          buffer(logical.size() * stride, scalar<T>(77, -77)) {
        for (int i = 0; i < n; ++i)
            buffer[static_cast<std::size_t>(i) * inc] = logical[i];
    }
    // The view writes straight into buffer, which logical() and gapsUntouched() then read.
    HostVectorRef<T> view() { return HostVectorRef<T>(n, buffer.data(), inc); }
    std::vector<T> logical() const {
        std::vector<T> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = buffer[static_cast<std::size_t>(i) * inc];
        return v;
    }
    bool gapsUntouched() const {
        for (std::size_t k = 0; k < buffer.size(); ++k)
            if (k % inc != 0 && buffer[k] != scalar<T>(77, -77)) return false;
        return true;
    }
};

template <typename T>
void expectVectorsClose(const std::vector<T>& actual, const std::vector<T>& expected, double tol) {
    // ASSERT returns from the helper on a size mismatch, before any element is indexed.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_TRUE(close(actual[i], expected[i], tol)) << "element " << i;
}

} // namespace

// Each operation against a naive loop, for empty, single, contiguous and strided vectors.
TYPED_TEST(HostVectorTest, operations_match_naive_loops) {
    using T = TypeParam;
    std::mt19937 g(7);
    const T a = scalar<T>(0.75, -1.25);
    const double tol = tolerance<T>(8);
    // The cases are empty, single, contiguous and stride-3 vectors.
    for (auto [n, inc] : {std::pair{0, 1}, {1, 1}, {33, 1}, {33, 3}}) {
        SCOPED_TRACE("n = " + std::to_string(n) + ", inc = " + std::to_string(inc));
        const std::vector<T> x0 = randomVector<T>(g, n);
        const std::vector<T> y0 = randomVector<T>(g, n);
        Strided<T> x(x0, inc);
        // Each block starts from a fresh copy of y0, so the operations do not compound.
        auto fresh = [&] { return Strided<T>(y0, inc); };

        {
            Strided<T> y = fresh();
            y.view().fill_(a);
            // The tolerance is 0 because fill writes the value exactly.
            expectVectorsClose(y.logical(), std::vector<T>(n, a), 0);
            EXPECT_TRUE(y.gapsUntouched());
        }
        {
            Strided<T> y = fresh();
            y.view().axpy_(a, x.view());
            std::vector<T> expected(n);
            for (int i = 0; i < n; ++i)
                expected[i] = y0[i] + a * x0[i];
            expectVectorsClose(y.logical(), expected, tol);
            EXPECT_TRUE(y.gapsUntouched());
        }
        {
            Strided<T> y = fresh();
            y.view().copy_(x.view());
            expectVectorsClose(y.logical(), x0, 0);
            EXPECT_TRUE(y.gapsUntouched());
        }
        {
            Strided<T> y = fresh();
            T expected(0);
            // scale sums |x||y| to bound the rounding in the dot product.
            double scale = 0;
            for (int i = 0; i < n; ++i) {
                // y.dot_(x) conjugates the argument x, so the naive sum conjugates x0.
                expected += vexa::conj(x0[i]) * y0[i];
                scale += magnitude(x0[i]) * magnitude(y0[i]);
            }
            EXPECT_TRUE(close(y.view().dot_(x.view()), expected, tolerance<T>(2 * n + 2), scale));
        }
        {
            Strided<T> y = fresh();
            double sum = 0;
            for (int i = 0; i < n; ++i)
                sum += magnitude(y0[i]) * magnitude(y0[i]);
            EXPECT_TRUE(
                close(static_cast<double>(y.view().nrm2_()), std::sqrt(sum), tolerance<T>(2 * n + 2)));
        }
        {
            Strided<T> y = fresh();
            y.view().scal_(a);
            std::vector<T> expected(n);
            for (int i = 0; i < n; ++i)
                expected[i] = a * y0[i];
            expectVectorsClose(y.logical(), expected, tol);
            EXPECT_TRUE(y.gapsUntouched());
        }
        {
            Strided<T> y = fresh();
            y.view().xpay_(a, x.view());
            std::vector<T> expected(n);
            for (int i = 0; i < n; ++i)
                expected[i] = a * y0[i] + x0[i];
            expectVectorsClose(y.logical(), expected, tol);
            EXPECT_TRUE(y.gapsUntouched());
        }
        // x was passed to each operation as an argument and must come back unchanged.
        EXPECT_EQ(x.logical(), x0) << "an argument was written";
    }
}

// x.dot_(y) conjugates y, the argument: with x = (i, 0) and y = (1, 0) it is i, not -i.
TYPED_TEST(HostVectorTest, dot_conjugates_its_argument) {
    using T = TypeParam;
    std::vector<T> x = {scalar<T>(0, 1), T(0)};
    std::vector<T> y = {T(1), T(0)};
    HostVectorRef<T> vx(2, x.data());
    HostVectorRef<T> vy(2, y.data());
    EXPECT_EQ(vx.dot_(vy), scalar<T>(0, 1));
    EXPECT_EQ(vy.dot_(vx), vexa::conj(scalar<T>(0, 1)));
}

TYPED_TEST(HostVectorTest, xpay_scales_this_then_adds_x) {
    using T = TypeParam;
    HostVectorAlloc<T> y(2);
    y.fill_(T(1));
    std::vector<T> x = {T(3), T(4)};
    // Starting from y = (1, 1) with a = 2, the result is 2*1 + 3 = 5 and 2*1 + 4 = 6.
    y.xpay_(T(2), HostVectorRef<T>(2, static_cast<const T*>(x.data())));
    EXPECT_EQ(y(0), T(5));
    EXPECT_EQ(y(1), T(6));
}

TYPED_TEST(HostVectorTest, clone_has_the_length_but_not_the_contents) {
    using T = TypeParam;
    std::vector<T> data(5, scalar<T>(2, 3));
    HostVectorRef<T> source(5, data.data());
    const std::shared_ptr<Vector<T>> c = source.clone_();
    // clone_ returns a HostVectorAlloc with its own storage and stride 1.
    ASSERT_NE(dynamic_cast<HostVectorAlloc<T>*>(c.get()), nullptr);
    EXPECT_EQ(c->n(), 5);
    EXPECT_EQ(c->inc(), 1);
    EXPECT_EQ(c->platform(), PlatformType::Host);
    EXPECT_EQ(c->name(), "host vector");
    // The clone has its own storage, so filling it leaves data at 2 + 3i.
    EXPECT_NE(c->val(), source.val());
    if constexpr (!vexa::isComplex<T>) {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(c->val()[i], T(0));
    }
    c->fill_(T(9));
    EXPECT_EQ(data, std::vector<T>(5, scalar<T>(2, 3)));
}

TYPED_TEST(HostVectorTest, empty_vector_supports_every_operation_as_a_no_op) {
    using T = TypeParam;
    HostVectorAlloc<T> v(0);
    HostVectorAlloc<T> w(0);
    EXPECT_EQ(v.n(), 0);
    // An empty Alloc holds a null pointer, and every operation below must accept it.
    EXPECT_EQ(v.val(), nullptr);
    v.fill_(T(1));
    v.axpy_(T(2), w);
    v.copy_(w);
    v.scal_(T(3));
    v.xpay_(T(4), w);
    EXPECT_EQ(v.dot_(w), T(0));
    EXPECT_EQ(v.nrm2_(), 0);
    EXPECT_EQ(v.clone_()->n(), 0);
}

// The element count n*inc is formed without 32-bit wrapping: 65536 * 65536 wraps
// to 0 and 46341 * 46341 to a negative count.
TYPED_TEST(HostVectorTest, allocation_with_impossible_count_raises_bad_alloc) {
    using T = TypeParam;
    for (auto [n, inc] :
         {std::pair{-1, 1}, {1, -1}, {-2, -3}, {46341, 46341}, {65536, 65536}, {INT_MAX, 2}, {5, 0}}) {
        EXPECT_THROW(HostVectorAlloc<T>(n, inc), std::bad_alloc) << n << " x " << inc;
    }
    vexaSparseHandle handle = nullptr;
    ASSERT_EQ(vexaSparseCreate(&handle), vexaSparseNoError);
    // Inside SafeInterface, the same bad_alloc comes back as vexaSparseInsufficientMemory; the
    // handle is created before the call and destroyed after it.
    EXPECT_EQ(SafeInterface(handle, [](Context&) { HostVectorAlloc<T>(46341, 46341); }),
              vexaSparseInsufficientMemory);
    EXPECT_EQ(vexaSparseDestroy(handle), vexaSparseNoError);
}

TYPED_TEST(HostVectorTest, base_operations_raise_not_implemented) {
    using T = TypeParam;
    // BareVector provides no operations, so each call reaches the base class's not-implemented
    // path.
    BareVector<T> v;
    BareVector<T> w;
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { v.fill_(T(1)); }, "vector fill"},
        {[&] { v.clone_(); }, "vector clone"},
        {[&] { v.axpy_(T(1), w); }, "vector axpy"},
        {[&] { v.copy_(w); }, "vector copy"},
        {[&] { v.dot_(w); }, "vector dot"},
        {[&] { v.nrm2_(); }, "vector nrm2"},
        {[&] { v.scal_(T(1)); }, "vector scale"},
        {[&] { v.xpay_(T(1), w); }, "vector scale"}, // scal_ comes first
    };
    for (const auto& [call, message] : cases)
        EXPECT_TRUE(raisesNotImplemented(call, message)) << message;
}
