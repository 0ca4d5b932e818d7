// Device vectors and CSR matrices against their host twins and dense
// references: the level-1 operations (strided too, gaps untouched), products
// and triangular solves in every operation and both index bases, the caches
// (solve analyses per operation, the pre-analysed product form, the host copy),
// transposes, whole-matrix copies, and empty objects.
#include "GpuTestSupport.h"

#include "api/Context.h"
#include "data/Copy.h"
#include "data/HostCsrMatrix.h"
#include "data/HostVector.h"
#include "data/data_test_util.h"
#include "platform/CudaCsrMatrix.h"
#include "platform/CudaDevicePlatform.h"
#include "platform/CudaVector.h"

#include <complex>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Iterative;
using datatest::close;
using datatest::Dense;
using datatest::magnitude;
using kernel_test::scalar;
using kernel_test::tolerance;
namespace device = cudalib::device;

// Copies count elements from device memory into a new host vector. With count 0 no copy is
// attempted and an empty vector comes back. A failed copy is recorded as a test failure, but the
// vector is still returned.
template <typename T> std::vector<T> download(const T* p, std::size_t count) {
    std::vector<T> host(count);
    if (count > 0) {
        EXPECT_EQ(device::memcpy(host.data(), p, count * sizeof(T), device::CopyKind::DeviceToHost),
                  device::Success);
    }
    return host;
}

// Forwards the simulator's object count. On a real device it always returns 0, so a difference of
// two readings is 0 there. The tests that compare readings also require gputest::canInject().
std::size_t liveObjects() {
#ifdef VEXA_GPU_BACKEND_SIM
    return cudalib::sim::liveObjects();
#else
    return 0;
#endif
}

// The three operation letters that every product and solve test loops over: no transpose,
// transpose and conjugate transpose.
constexpr char kOps[] = {'N', 'T', 'C'};

// Any letter other than 'N' or 'T' becomes ConjTrans, so only letters from kOps should be passed.
TransOp transOp(char op) {
    return op == 'N' ? TransOp::NoTrans : op == 'T' ? TransOp::Trans : TransOp::ConjTrans;
}

// Rebuilds a dense matrix by taking the base off every row pointer and column index. Entries that
// repeat a column are summed, not overwritten. For example, base 1, rowPtr {1, 3} and colInd {2,
// 2} add both values into d(0, 1). The arrays are read directly, so callers pass a host matrix,
// such as host() of a device matrix.
template <typename T> Dense<T> toDense(const CsrMatrix<T>& a) {
    Dense<T> d(a.m(), a.n());
    const int base = a.index().toInt();
    for (int i = 0; i < a.m(); ++i)
        for (int k = a.rowPtr()[i] - base; k < a.rowPtr()[i + 1] - base; ++k)
            d(i, a.colInd()[k] - base) += a.val()[k];
    return d;
}

// Device objects made with the cuBLAS and cuSPARSE handles of one library handle, all
// released before the fixture checks for leaks.
template <typename T> class DeviceObjectTest : public gputest::DeviceHandlesTest {
protected:
    // n elements `stride` apart; raw holds all n * stride of them, gaps included.
    std::shared_ptr<CudaVectorAlloc<T>> deviceVector(const std::vector<T>& raw, int n, int stride) {
        // The memcpy moves raw.size() elements, so raw must hold all n * stride of them. An empty
        // raw leaves the new memory as allocated, and the caller then overwrites or fills it.
        auto v = std::make_shared<CudaVectorAlloc<T>>(handles.blas, n, stride);
        if (!raw.empty()) {
            EXPECT_EQ(
                device::memcpy(v->val(), raw.data(), raw.size() * sizeof(T), device::CopyKind::HostToDevice),
                device::Success);
        }
        return v;
    }

    // A device matrix filled by the host-to-device copy, so that it has no host copy yet.
    std::shared_ptr<CudaCsrMatrixAlloc<T>> deviceMatrix(datatest::Csr<T>& a, int base) {
        // The base only labels the arrays. It must be the base that datatest::toCsr built them
        // with, or every index is shifted by one.
        HostCsrMatrixRef<T> h = hostMatrix(a, base);
        auto d =
            std::make_shared<CudaCsrMatrixAlloc<T>>(handles, a.m, a.n, a.nnz(), IndexType::fromInt(base));
        // The upload into the new device matrix is what leaves it with no host copy.
        copy<T>(h, *d);
        return d;
    }
    // Wraps a's own arrays under the given base. The same matching-base rule as for the device
    // matrix applies.
    static HostCsrMatrixRef<T> hostMatrix(datatest::Csr<T>& a, int base) {
        return HostCsrMatrixRef<T>(a.m, a.n, a.nnz(), a.val.data(), a.rowPtr.data(), a.colInd.data(),
                                   IndexType::fromInt(base));
    }

    // y <- alpha op(A) x + beta y on the device equals the dense reference and the
    // host product, element by element within the rounding of its terms.
    void expectProduct(const CudaCsrMatrix<T>& dA, const HostCsrMatrix<T>& hA, const Dense<T>& A, char op) {
        // beta is nonzero, so the old y must be scaled and added. The same alpha and beta serve
        // every operation, so any difference in results comes from the operation alone.
        const T alpha = scalar<T>(1.5, -0.5), beta = scalar<T>(0.25, 1.0);
        // op(A) is m x n for 'N' and n x m otherwise. For example, A of 7 x 5 with 'T' gives nx =
        // 7 and ny = 5.
        const int nx = op == 'N' ? A.n : A.m, ny = op == 'N' ? A.m : A.n;
        std::vector<T> x = kernel_test::randomVector<T>(rng, nx), y = kernel_test::randomVector<T>(rng, ny);
        // The reference is taken while y still holds its old values, because the host product
        // below writes into y through hy.
        const datatest::Reference<T> r = datatest::denseMvm(A, op, alpha, x, beta, y);
        auto dx = deviceVector(x, nx, 1), dy = deviceVector(y, ny, 1);
        dA.mvm_(transOp(op), alpha, *dx, beta, *dy);
        // The device result is read back before the host product changes y.
        const std::vector<T> onDevice = download<T>(dy->val(), ny);
        const HostVectorRef<T> hx(nx, x.data());
        HostVectorRef<T> hy(ny, y.data());
        // From here on y holds the host result, not the original output.
        hA.mvm_(transOp(op), alpha, hx, beta, hy);
        for (int i = 0; i < ny; ++i) {
            // The tolerance grows with nx, the number of terms summed per row. The comparison with
            // the host allows twice as much, since both sides carry rounding. r.scale[i] sets the
            // size against which the tolerance is measured.
            EXPECT_TRUE(close(onDevice[i], r.y[i], tolerance<T>(2 * nx + 4), r.scale[i]))
                << op << " row " << i;
            EXPECT_TRUE(close(onDevice[i], y[i], tolerance<T>(4 * nx + 8), r.scale[i])) << op << " row " << i;
        }
    }

    // Fixed seed: each test draws the same data on every run, but only while the order of the
    // draws stays the same.
    std::mt19937 rng{7};
};

template <typename T> class DeviceVectorTest : public DeviceObjectTest<T> {};
template <typename T> class DeviceCsrMatrixTest : public DeviceObjectTest<T> {};
TYPED_TEST_SUITE(DeviceVectorTest, kernel_test::ScalarTypes);
TYPED_TEST_SUITE(DeviceCsrMatrixTest, kernel_test::ScalarTypes);

// --- Vectors ---------------------------------------------------------------------

struct Strides {
    // Stride of the vector that the operation changes.
    int self;
    // Stride of the argument vector.
    int arg;
};
// Three cases: both contiguous, only the changed vector strided, and only the argument strided.
constexpr Strides kStrides[] = {{1, 1}, {2, 1}, {1, 3}};
// Number of logical elements in every vector. The raw buffers hold kLength * stride entries.
constexpr int kLength = 37;

// The element-wise operations on the same data: device and host results agree
// on every stored element, gaps between strided elements included.
TYPED_TEST(DeviceVectorTest, ElementwiseOperationsEqualTheHostOnes) {
    using T = TypeParam;
    const T alpha = scalar<T>(1.5, -0.75);
    const struct {
        const char* name;
        // Multiplier passed to tolerance(). copy and fill are exact, so they get 0.
        double k; // rounding steps per element
        std::function<void(Vector<T>&, const Vector<T>&)> run;
    } ops[] = {
        {"axpy", 4, [&](Vector<T>& v, const Vector<T>& x) { v.axpy_(alpha, x); }},
        {"xpay", 8, [&](Vector<T>& v, const Vector<T>& x) { v.xpay_(alpha, x); }},
        {"scal", 4, [&](Vector<T>& v, const Vector<T>&) { v.scal_(alpha); }},
        {"copy", 0, [&](Vector<T>& v, const Vector<T>& x) { v.copy_(x); }},
        {"fill", 0, [&](Vector<T>& v, const Vector<T>&) { v.fill_(scalar<T>(-0.5, 2)); }},
    };
    for (const Strides s : kStrides)
        for (const auto& op : ops) {
            SCOPED_TRACE(std::string(op.name) + ", strides " + std::to_string(s.self) + " and " +
                         std::to_string(s.arg));
            // The gaps get random values too, so a write into a gap changes a visible value.
            std::vector<T> self = kernel_test::randomVector<T>(this->rng, kLength * s.self);
            std::vector<T> arg = kernel_test::randomVector<T>(this->rng, kLength * s.arg);
            auto dSelf = this->deviceVector(self, kLength, s.self);
            auto dArg = this->deviceVector(arg, kLength, s.arg);
            op.run(*dSelf, *dArg);
            // The whole raw buffer is downloaded, gaps included, so writes between elements are
            // caught.
            const std::vector<T> onDevice = download<T>(dSelf->val(), self.size());
            // before keeps the starting values for the error scale, because the host run
            // overwrites self.
            const std::vector<T> before = self;
            HostVectorRef<T> hSelf(kLength, self.data(), s.self);
            const HostVectorRef<T> hArg(kLength, arg.data(), s.arg);
            op.run(hSelf, hArg);
            for (std::size_t i = 0; i < self.size(); ++i) {
                // Gaps keep their value; element j meets element j of the argument.
                const bool gap = i % s.self != 0;
                // A buffer index i with i % s.self == 0 is logical element i / s.self. Its partner
                // is arg[(i / s.self) * s.arg]. For example, with strides 2 and 1, i = 6 is
                // element 3 and meets arg[3].
                const double other = gap ? 0 : magnitude(arg[i / s.self * s.arg]);
                const double scale = (magnitude(alpha) + 1) * (magnitude(before[i]) + other);
                // Gaps get tolerance 0. Both buffers started from the same self, so a gap must
                // match exactly.
                EXPECT_TRUE(close(onDevice[i], self[i], gap ? 0 : tolerance<T>(op.k), scale))
                    << "element " << i;
            }
        }
}

// x.dot_(y) conjugates the argument y, as on the host; nrm2 is the Euclidean norm.
TYPED_TEST(DeviceVectorTest, ReductionsEqualTheHostOnesAndConjugateTheArgument) {
    using T = TypeParam;
    for (const Strides s : kStrides) {
        SCOPED_TRACE("strides " + std::to_string(s.self) + " and " + std::to_string(s.arg));
        std::vector<T> x = kernel_test::randomVector<T>(this->rng, kLength * s.self);
        std::vector<T> y = kernel_test::randomVector<T>(this->rng, kLength * s.arg);
        auto dx = this->deviceVector(x, kLength, s.self);
        auto dy = this->deviceVector(y, kLength, s.arg);
        const HostVectorRef<T> hx(kLength, x.data(), s.self), hy(kLength, y.data(), s.arg);

        // The sum of conj(b) * a in complex<double>, which conjugates the argument y. For real T
        // the imaginary parts are 0 and this is the plain dot product.
        std::complex<double> naive = 0;
        double scale = 0;
        for (int i = 0; i < kLength; ++i) {
            const T a = x[static_cast<std::size_t>(i) * s.self], b = y[static_cast<std::size_t>(i) * s.arg];
            naive += std::conj(std::complex<double>(vexa::real(b), vexa::imag(b))) *
                     std::complex<double>(vexa::real(a), vexa::imag(a));
            // The sum of |a||b| bounds the rounding of the dot product even when terms cancel.
            scale += magnitude(a) * magnitude(b);
        }
        // dx is x and dy is y, so the result must match the sum with conj(y).
        const T dot = dx->dot_(*dy);
        EXPECT_TRUE(close(dot, scalar<T>(naive.real(), naive.imag()), tolerance<T>(2 * kLength), scale));
        EXPECT_TRUE(close(dot, hx.dot_(hy), tolerance<T>(4 * kLength), scale));

        const vexa::Real<T> norm = dx->nrm2_();
        // The norm itself sets the scale, since every term is non-negative and no cancellation
        // occurs.
        EXPECT_TRUE(close(norm, hx.nrm2_(), tolerance<T>(4 * kLength), norm));
    }
}

TYPED_TEST(DeviceVectorTest, CloneHasTheLengthButNotTheContents) {
    using T = TypeParam;
    // 14 entries: 7 elements at stride 2, with no gaps left over in the buffer.
    const std::vector<T> raw(14, scalar<T>(3.0, 1.0));
    auto v = this->deviceVector(raw, 7, 2);
    const std::shared_ptr<Vector<T>> c = v->clone_();
    EXPECT_EQ(c->n(), 7);
    // The clone is contiguous even though its source has stride 2.
    EXPECT_EQ(c->inc(), 1);
    EXPECT_EQ(c->name(), "cuda vector");
    // The clone has memory of its own, not an alias of the source.
    EXPECT_NE(c->val(), v->val());
#ifdef VEXA_GPU_BACKEND_SIM
    // Fresh simulated memory holds NaN: nothing was copied.
    for (const T& e : download<T>(c->val(), 7))
        EXPECT_TRUE(kernel_test::isNan(e));
#endif
    // copy_ reads the strided source into the contiguous clone, so all 7 logical values must
    // arrive.
    c->copy_(*v);
    EXPECT_EQ(download<T>(c->val(), 7), std::vector<T>(7, scalar<T>(3.0, 1.0)));
}

TYPED_TEST(DeviceVectorTest, EmptyVectorsDoNothingAndDoNotFail) {
    using T = TypeParam;
    const T one = scalar<T>(1.0);
    auto useEmpty = [&] {
        // a is given no data and b is given a pointer but length 0. Every operation below must
        // accept length 0 without touching memory.
        CudaVectorAlloc<T> a(this->handles.blas, 0);
        CudaVectorAlloc<T> b(this->handles.blas, 0, &one);
        a.fill_(one);
        a.axpy_(one, b);
        a.xpay_(one, b);
        a.scal_(one);
        a.copy_(b);
        // Exact zero: an empty sum must not produce NaN or anything else.
        EXPECT_EQ(a.dot_(b), T(0));
        EXPECT_EQ(a.nrm2_(), vexa::Real<T>(0));
        EXPECT_EQ(a.clone_()->n(), 0);
    };
    // Expectations inside the lambda are still recorded. This check adds only that nothing throws.
    EXPECT_NO_THROW(useEmpty());
}

// --- Matrices ----------------------------------------------------------------------

TYPED_TEST(DeviceCsrMatrixTest, ProductsInEveryOperationAndBaseEqualTheHost) {
    using T = TypeParam;
    // Rectangular, so a swap of m and n in the vector lengths shows up as a failure.
    const Dense<T> A = datatest::randomDense<T>(7, 5, 0.5, this->rng);
    for (int base : {0, 1}) {
        datatest::Csr<T> csr = datatest::toCsr(A, base);
        // Each base gets its own CSR arrays and its own device matrix, so products of both bases
        // are checked.
        auto dA = this->deviceMatrix(csr, base);
        const HostCsrMatrixRef<T> hA = this->hostMatrix(csr, base);
        for (char op : kOps) {
            SCOPED_TRACE("base " + std::to_string(base));
            this->expectProduct(*dA, hA, A, op);
        }
    }
}

// The device platform adopts a rectangular host matrix (as multigrid adopts its
// prolongators): a device matrix of the same m x n, keeping the host matrix as its
// host copy, whose products in every operation equal the host ones.
TYPED_TEST(DeviceCsrMatrixTest, AdoptedRectangularMatricesMultiplyInEveryOperation) {
    using T = TypeParam;
    // One platform serves both shapes.
    CudaDevicePlatform platform(this->context(), nullptr);
    for (auto [m, n] : {std::pair{4, 9}, std::pair{9, 4}}) {
        SCOPED_TRACE(std::to_string(m) + " x " + std::to_string(n));
        const Dense<T> A = datatest::randomDense<T>(m, n, 0.5, this->rng);
        datatest::Csr<T> csr = datatest::toCsr(A, 0);
        const HostCsrMatrixRef<T> hA = this->hostMatrix(csr, 0);
        // H is an owning copy and is what the platform is given. hA still wraps csr and serves as
        // the host side of the comparison.
        auto H = std::make_shared<HostCsrMatrixAlloc<T>>(m, n, csr.nnz(), IndexType::ZeroBased);
        copy<T>(hA, *H);
        const auto adopted =
            std::dynamic_pointer_cast<CudaCsrMatrix<T>>(platform.adopt(std::shared_ptr<HostCsrMatrix<T>>(H)));
        ASSERT_TRUE(adopted);
        EXPECT_EQ(adopted->m(), m);
        EXPECT_EQ(adopted->n(), n);
        // Pointer equality: the adopted matrix keeps the very host matrix it was given.
        EXPECT_EQ(adopted->host(), H);
        EXPECT_EQ(platform.hostCsr(*adopted), H);
        // A host matrix is not the device platform's to read.
        EXPECT_THROW(platform.hostCsr(static_cast<const Matrix<T>&>(hA)), InternalException);
        for (char op : kOps)
            this->expectProduct(*adopted, hA, A, op);
    }
}

// With beta = 0 the product does not read y, as a solver's fresh work vector
// holds anything.
TYPED_TEST(DeviceCsrMatrixTest, ProductWithZeroBetaIgnoresTheOldOutput) {
    using T = TypeParam;
    const Dense<T> A = datatest::randomDense<T>(6, 6, 0.6, this->rng);
    datatest::Csr<T> csr = datatest::toCsr(A, 0);
    auto dA = this->deviceMatrix(csr, 0);
    std::vector<T> x = kernel_test::randomVector<T>(this->rng, 6);
    auto dx = this->deviceVector(x, 6, 1);
    // No data is uploaded. The NaN fill makes any read of y poison the result, since NaN * 0 is
    // still NaN.
    auto dy = this->deviceVector({}, 6, 1);
    dy->fill_(kernel_test::nan<T>());
    dA->mvm_(TransOp::NoTrans, T(1), *dx, T(0), *dy);
    // The reference uses a zero y, which is what beta = 0 must reduce to.
    const datatest::Reference<T> r = datatest::denseMvm(A, 'N', T(1), x, T(0), std::vector<T>(6));
    const std::vector<T> y = download<T>(dy->val(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(close(y[i], r.y[i], tolerance<T>(16), r.scale[i])) << "row " << i;
}

// A square, diagonally dominant matrix with entries on both sides of the diagonal.
template <typename T> Dense<T> triangularTestMatrix(std::mt19937& rng) {
    // Every diagonal entry is replaced by a random value plus an offset, making the matrix
    // diagonally dominant. This keeps both triangular solves well conditioned.
    Dense<T> A = datatest::randomDense<T>(9, 9, 0.5, rng);
    for (int i = 0; i < 9; ++i)
        A(i, i) = kernel_test::random<T>(rng) + scalar<T>(4.0, 1.0);
    return A;
}

TYPED_TEST(DeviceCsrMatrixTest, TriangularSolvesOnViewsEqualTheHost) {
    using T = TypeParam;
    const Dense<T> A = triangularTestMatrix<T>(this->rng);
    const struct {
        SideType side;
        DiagType diag;
    } views[] = {{SideType::Lower, DiagType::Unit}, {SideType::Upper, DiagType::NonUnit}};
    for (int base : {0, 1}) {
        datatest::Csr<T> csr = datatest::toCsr(A, base);
        auto dA = this->deviceMatrix(csr, base);
        const HostCsrMatrixRef<T> hA = this->hostMatrix(csr, base);
        for (const auto& v : views) {
            // The views are made once per base and serve all three operations in turn.
            const auto dView = dA->makeMatrixView_(v.side, v.diag);
            const auto hView = hA.makeMatrixView_(v.side, v.diag);
            // The dense triangle the view stands for. With a unit diagonal, the stored diagonal is
            // ignored and taken as 1.
            const Dense<T> triangle =
                datatest::triangle(A, v.side == SideType::Lower, v.diag == DiagType::Unit);
            for (char op : kOps) {
                SCOPED_TRACE(std::string("base ") + std::to_string(base) + ", " + v.side.blasChar() +
                             v.diag.blasChar() + " view, op " + op);
                std::vector<T> x = kernel_test::randomVector<T>(this->rng, 9), hy(9, T(0));
                // dy gets no data, so the solve must write every element.
                auto dx = this->deviceVector(x, 9, 1), dy = this->deviceVector({}, 9, 1);
                dView->trsv_(v.side, transOp(op), v.diag, *dx, *dy);
                const std::vector<T> y = download<T>(dy->val(), 9);
                // Checks that op(triangle) times the device y gives back x within the tolerance.
                datatest::expectSolves(triangle.apply(op), y, x, tolerance<T>(4 * 9));
                const HostVectorRef<T> hx(9, x.data());
                HostVectorRef<T> hyv(9, hy.data());
                hView->trsv_(v.side, transOp(op), v.diag, hx, hyv);
                for (int i = 0; i < 9; ++i)
                    EXPECT_TRUE(close(y[i], hy[i], tolerance<T>(64), magnitude(hy[i])));
            }
        }
    }
}

// A real matrix has one transposed operation, so Trans and ConjTrans share one
// analysis; a complex one needs a second.
TYPED_TEST(DeviceCsrMatrixTest, TransposedSolvesShareTheirAnalysisOnlyForRealMatrices) {
    using T = TypeParam;
    const Dense<T> A = triangularTestMatrix<T>(this->rng);
    datatest::Csr<T> csr = datatest::toCsr(A, 0);
    auto dA = this->deviceMatrix(csr, 0);
    const auto view = dA->makeMatrixView_(SideType::Upper, DiagType::NonUnit);
    const Dense<T> U = datatest::triangle(A, false, false);
    std::vector<T> x = kernel_test::randomVector<T>(this->rng, 9);
    auto dx = this->deviceVector(x, 9, 1), dy = this->deviceVector({}, 9, 1);

    view->trsv_(SideType::Upper, TransOp::Trans, DiagType::NonUnit, *dx, *dy);
    datatest::expectSolves(U.apply('T'), download<T>(dy->val(), 9), x, tolerance<T>(36));
    // Read after the Trans solve, so the next difference counts only what ConjTrans adds.
    const std::size_t afterTrans = liveObjects();
    view->trsv_(SideType::Upper, TransOp::ConjTrans, DiagType::NonUnit, *dx, *dy);
    datatest::expectSolves(U.apply('C'), download<T>(dy->val(), 9), x, tolerance<T>(36));
    if (gputest::canInject()) {
        // Complex T needs one new object for the second analysis. Real T reuses the Trans analysis
        // and adds none.
        EXPECT_EQ(liveObjects() - afterTrans, vexa::isComplex<T> ? 1u : 0u);
    }
    // Trans again after ConjTrans: the analysis kept for Trans must still give the right answer.
    view->trsv_(SideType::Upper, TransOp::Trans, DiagType::NonUnit, *dx, *dy);
    datatest::expectSolves(U.apply('T'), download<T>(dy->val(), 9), x, tolerance<T>(36));
}

// After hybrid() the non-transposed products run on the pre-analysed form (no new
// plan is made for them) with unchanged results; transposed products still work.
TYPED_TEST(DeviceCsrMatrixTest, HybridFormServesTheNonTransposedProducts) {
    using T = TypeParam;
    const Dense<T> A = datatest::randomDense<T>(8, 6, 0.5, this->rng);
    for (int base : {0, 1}) {
        datatest::Csr<T> csr = datatest::toCsr(A, base);
        auto dA = this->deviceMatrix(csr, base);
        const HostCsrMatrixRef<T> hA = this->hostMatrix(csr, base);
        // hybrid() builds the form on first call. Before that, hasHybrid() is false.
        EXPECT_FALSE(dA->hasHybrid());
        EXPECT_TRUE(dA->hybrid().preprocessed());
        EXPECT_TRUE(dA->hasHybrid());
        // Counted after the form exists, so only a plan made by the product itself would raise the
        // count.
        const std::size_t objects = liveObjects();
        this->expectProduct(*dA, hA, A, 'N');
        if (gputest::canInject()) {
            EXPECT_EQ(liveObjects(), objects) << "the product made a plan of its own";
        }
        // Transposed products run after the form is built, and then 'N' runs again to show they
        // left it usable.
        this->expectProduct(*dA, hA, A, 'T');
        this->expectProduct(*dA, hA, A, 'C');
        this->expectProduct(*dA, hA, A, 'N');
    }
}

// transpose_(true) conjugates complex values; a real matrix is just transposed.
TYPED_TEST(DeviceCsrMatrixTest, TransposeAndConjugateTranspose) {
    using T = TypeParam;
    const Dense<T> A = datatest::randomDense<T>(7, 5, 0.5, this->rng);
    for (int base : {0, 1}) {
        datatest::Csr<T> csr = datatest::toCsr(A, base);
        auto dA = this->deviceMatrix(csr, base);
        for (bool conjugate : {false, true}) {
            SCOPED_TRACE("base " + std::to_string(base) + (conjugate ? ", conjugate" : ""));
            // transpose_ returns the general matrix type. The cast yields null unless the result
            // stays on the device.
            const auto t = std::dynamic_pointer_cast<CudaCsrMatrix<T>>(dA->transpose_(conjugate));
            ASSERT_TRUE(t);
            EXPECT_EQ(t->m(), 5);
            EXPECT_EQ(t->n(), 7);
            EXPECT_EQ(t->nnz(), csr.nnz());
            EXPECT_EQ(t->index().toInt(), base);
            // Compared through host() of the transpose, so the download is exercised too. For real
            // T, 'C' and 'T' give the same dense matrix.
            EXPECT_TRUE(toDense(*t->host()).a == A.apply(conjugate ? 'C' : 'T').a);
        }
    }
}

// host() downloads the matrix once and keeps it; copies between memories keep
// every array.
TYPED_TEST(DeviceCsrMatrixTest, HostCopyAndCopiesBetweenMemoriesKeepTheArrays) {
    using T = TypeParam;
    const Dense<T> A = datatest::randomDense<T>(6, 9, 0.4, this->rng);
    for (int base : {0, 1}) {
        SCOPED_TRACE("base " + std::to_string(base));
        datatest::Csr<T> csr = datatest::toCsr(A, base, true);
        auto d1 = this->deviceMatrix(csr, base);
        const std::shared_ptr<HostCsrMatrix<T>> h = d1->host();
        // The same pointer both times: the download is kept, not repeated.
        EXPECT_EQ(h, d1->host());
        EXPECT_EQ(h->index().toInt(), base);
        auto same = [&](const CsrMatrix<T>& m) {
            EXPECT_EQ(m.m(), 6);
            EXPECT_EQ(m.n(), 9);
            // Exact equality, because copies must not change any value.
            EXPECT_EQ(std::vector<T>(m.val(), m.val() + m.nnz()), csr.val);
            EXPECT_EQ(std::vector<int>(m.colInd(), m.colInd() + m.nnz()), csr.colInd);
            EXPECT_EQ(std::vector<int>(m.rowPtr(), m.rowPtr() + m.m() + 1), csr.rowPtr);
        };
        same(*h);

        // Copied device to device, then back to the host, so both copy directions are covered.
        CudaCsrMatrixAlloc<T> d2(this->handles, 6, 9, csr.nnz(), IndexType::fromInt(base));
        copy<T>(*d1, d2);
        HostCsrMatrixAlloc<T> back(6, 9, csr.nnz(), IndexType::fromInt(base));
        copy<T>(d2, back);
        same(back);
    }
}

// The row pointers of a matrix without entries (a new matrix holds anything).
template <typename T> void setEmptyRows(CudaCsrMatrix<T>& a, int base) {
    // m + 1 row pointers, all equal to base, mark every row empty and give nnz 0.
    const std::vector<int> rows(static_cast<std::size_t>(a.m()) + 1, base);
    // An ASSERT inside a void helper returns only from the helper. The calling test goes on.
    ASSERT_EQ(
        device::memcpy(a.rowPtr(), rows.data(), rows.size() * sizeof(int), device::CopyKind::HostToDevice),
        device::Success);
}

TYPED_TEST(DeviceCsrMatrixTest, EmptyMatricesDoNotFail) {
    using T = TypeParam;
    for (int base : {0, 1}) {
        SCOPED_TRACE("base " + std::to_string(base));
        auto useEmpty = [&] {
            // 0 x 0 with no entries. Its single row pointer must still be set before use.
            CudaCsrMatrixAlloc<T> empty(this->handles, 0, 0, 0, IndexType::fromInt(base));
            setEmptyRows(empty, base);
            CudaVectorAlloc<T> x(this->handles.blas, 0), y(this->handles.blas, 0);
            for (char op : kOps)
                empty.mvm_(transOp(op), T(1), x, T(0), y);
            empty.makeMatrixView_(SideType::Lower, DiagType::Unit)
                ->trsv_(SideType::Lower, TransOp::NoTrans, DiagType::Unit, x, y);
            // Even an empty matrix's host copy carries its base in the first row pointer.
            EXPECT_EQ(empty.host()->rowPtr()[0], base);
            const auto t = std::dynamic_pointer_cast<CudaCsrMatrix<T>>(empty.transpose_(true));
            EXPECT_EQ(t->host()->rowPtr()[0], base);
            empty.hybrid();
        };
        EXPECT_NO_THROW(useEmpty());

        // 3 x 4 without entries: the product scales y; the transpose's rows are empty.
        CudaCsrMatrixAlloc<T> none(this->handles, 3, 4, 0, IndexType::fromInt(base));
        setEmptyRows(none, base);
        const std::vector<T> y0 = kernel_test::randomVector<T>(this->rng, 3);
        auto x = this->deviceVector(kernel_test::randomVector<T>(this->rng, 4), 4, 1);
        auto y = this->deviceVector(y0, 3, 1);
        // With no entries, y becomes 2y. Doubling is exact in floating point, so EXPECT_EQ holds.
        none.mvm_(TransOp::NoTrans, T(1), *x, T(2), *y);
        const std::vector<T> doubled = download<T>(y->val(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(doubled[i], T(2) * y0[i]);
        // A NaN fill followed by beta = 0 must give exact zeros, so y is not read.
        y->fill_(kernel_test::nan<T>());
        none.mvm_(TransOp::NoTrans, T(1), *x, T(0), *y);
        EXPECT_EQ(download<T>(y->val(), 3), std::vector<T>(3, T(0)));
        // The transpose is 4 x 3, so it has 5 row pointers, all equal to base.
        const auto t = std::dynamic_pointer_cast<CudaCsrMatrix<T>>(none.transpose_(false));
        EXPECT_EQ(t->m(), 4);
        EXPECT_EQ(std::vector<int>(t->host()->rowPtr(), t->host()->rowPtr() + 5), std::vector<int>(5, base));
    }
}

} // namespace
