/*
 * Tests MatrixFree, which hands each product to a caller's function along with a user pointer.
 * product<T> records what it was given in a Calls record and writes y[0] = x[0] + 1. This lets the
 * tests see that mvm_ passes the operation character and the vectors' own buffers. They also see
 * that any scaling other than alpha = 1, beta = 0 is refused before the function runs.
 */
#include "data_test_util.h"

#include "data/HostVector.h"
#include "data/MatrixFree.h"

using namespace Iterative;
using namespace datatest;

template <typename T> class MatrixFreeTest : public ::testing::Test {};
TYPED_TEST_SUITE(MatrixFreeTest, Scalars);

namespace {

// What the product function saw, through its user pointer.
template <typename T> struct Calls {
    // The number of times product ran; it stays 0 in the refusal test.
    int count = 0;
    char op = 0;
    const T* x = nullptr;
    T* y = nullptr;
};

// The caller's function sees the exported element type, which has T's layout.
template <typename T> void product(char op, const Public<T>* xp, Public<T>* yp, void* userData) {
    const T* x = reinterpret_cast<const T*>(xp);
    T* y = reinterpret_cast<T*>(yp);
    auto* calls = static_cast<Calls<T>*>(userData);
    ++calls->count;
    calls->op = op;
    calls->x = x;
    calls->y = y;
    // With x filled with 2, this writes 3, the value the first test expects in y.
    y[0] = x[0] + T(1);
}

} // namespace

TYPED_TEST(MatrixFreeTest, mvm_calls_the_function_once_per_product) {
    using T = TypeParam;
    Calls<T> calls;
    // The platform passed here is reported back, even though the vectors are host vectors.
    MatrixFree<T> a(PlatformType::Cuda, 1, 1, product<T>, &calls);
    EXPECT_EQ(a.platform(), PlatformType::Cuda);
    EXPECT_EQ(a.name(), "matrix free");
    EXPECT_EQ(a.m(), 1);
    HostVectorAlloc<T> x(1);
    HostVectorAlloc<T> y(1);
    x.fill_(T(2));
    int expected = 0;
    // Each TransOp must reach the function as its character: 'N', 'T' or 'C'.
    for (auto [op, c] :
         {std::pair{TransOp::NoTrans, 'N'}, {TransOp::Trans, 'T'}, {TransOp::ConjTrans, 'C'}}) {
        a.mvm_(op, T(1), x, T(0), y);
        EXPECT_EQ(calls.count, ++expected);
        EXPECT_EQ(calls.op, c);
        // The function receives x.val() and y.val() themselves, not pointers to copies.
        EXPECT_EQ(calls.x, x.val());
        EXPECT_EQ(calls.y, y.val());
        EXPECT_EQ(y(0), T(3));
    }
}

// alpha must be exactly 1 and beta exactly 0 (both parts for complex), alpha
// tested first; a refused product never reaches the function.
TYPED_TEST(MatrixFreeTest, mvm_refuses_scaling_and_accumulation) {
    using T = TypeParam;
    const std::string alphaMessage = "matrix free requires alpha = 1";
    const std::string betaMessage = "matrix free requires beta = 0";
    struct Case {
        T alpha;
        T beta;
        std::string message;
    };
    // The {2, 1} case, with both values wrong, expects the alpha message, which shows alpha is
    // tested first.
    std::vector<Case> cases = {
        {T(2), T(0), alphaMessage}, {T(1), T(1), betaMessage}, {T(2), T(1), alphaMessage}};
    if constexpr (vexa::isComplex<T>) {
        // These complex cases get the real parts right, and only the imaginary part breaks the
        // rule.
        cases.push_back({scalar<T>(1, 0), scalar<T>(0, 1), betaMessage});
        cases.push_back({scalar<T>(1, 1), scalar<T>(0, 0), alphaMessage});
    }
    Calls<T> calls;
    MatrixFree<T> a(PlatformType::Host, 1, 1, product<T>, &calls);
    HostVectorAlloc<T> x(1);
    HostVectorAlloc<T> y(1);
    for (const Case& c : cases)
        EXPECT_TRUE(raisesNotImplemented([&] { a.mvm_(TransOp::NoTrans, c.alpha, x, c.beta, y); }, c.message))
            << show(c.alpha) << " " << show(c.beta);
    EXPECT_EQ(calls.count, 0);
}
