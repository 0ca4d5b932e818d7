// The five preconditioners' set-ups on a device CSR matrix against their set-ups
// on the same host matrix: Jacobi bit for bit (real types), block Jacobi
// with the same pattern and identity fallbacks, ILU0 close to the host factor
// (and not refused for a missing diagonal), the approximate inverses equal.
#include "GpuTestSupport.h"

#include "api/Context.h"
#include "api/Exceptions.h"
#include "data/HostCsrMatrix.h"
#include "data/HostVector.h"
#include "data/data_test_util.h"
#include "platform/CudaCsrMatrix.h"
#include "platform/CudaDevicePlatform.h"
#include "platform/CudaVector.h"
#include "platform/HostPlatform.h"
#include "preconditioners/Ainv.h"
#include "preconditioners/BlockJacobi.h"
#include "preconditioners/FactorizedAinv.h"
#include "preconditioners/Ilu0.h"
#include "preconditioners/Jacobi.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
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

template <typename T> class DevicePreconditionerTest : public gputest::DeviceHandlesTest {
protected:
    // The same CSR arrays as a host matrix and as a device one (uploaded, so the
    // device factories that work on the host copy see these very arrays).
    struct Pair {
        std::shared_ptr<HostCsrMatrix<T>> host;
        std::shared_ptr<CudaCsrMatrix<T>> device;
    };
    Pair matrices(datatest::Csr<T>& a, int base) {
        auto h = std::make_shared<HostCsrMatrixRef<T>>(a.m, a.n, a.nnz(), a.val.data(), a.rowPtr.data(),
                                                       a.colInd.data(), IndexType::fromInt(base));
        auto d =
            std::make_shared<CudaCsrMatrixAlloc<T>>(handles, a.m, a.n, a.nnz(), IndexType::fromInt(base));
        copy<T>(*h, *d);
        return {h, d};
    }

    // Preconditioner P's set-up of A through a host platform and through a device one.
    template <typename P, typename O>
    std::shared_ptr<Matrix<T>> onHost(const Matrix<T>& A, const O& options) {
        HostPlatform platform(this->context(), nullptr);
        return P::setUp(platform, A, options);
    }
    template <typename P, typename O>
    std::shared_ptr<Matrix<T>> onDevice(const Matrix<T>& A, const O& options) {
        CudaDevicePlatform platform(this->context(), nullptr);
        return P::setUp(platform, A, options);
    }

    // A device set-up's result, downloaded.
    static std::shared_ptr<HostCsrMatrix<T>> fetch(const std::shared_ptr<Matrix<T>>& m) {
        auto d = std::dynamic_pointer_cast<CudaCsrMatrix<T>>(m);
        EXPECT_TRUE(d) << "the device set-up made no device csr matrix";
        return d ? d->host() : nullptr;
    }

    std::mt19937 rng{11};
};
TYPED_TEST_SUITE(DevicePreconditionerTest, kernel_test::ScalarTypes);

template <typename T> std::vector<T> values(const CsrMatrix<T>& a) {
    return {a.val(), a.val() + a.nnz()};
}
template <typename T> std::vector<int> columns(const CsrMatrix<T>& a) {
    return {a.colInd(), a.colInd() + a.nnz()};
}
template <typename T> std::vector<int> rows(const CsrMatrix<T>& a) {
    return {a.rowPtr(), a.rowPtr() + a.m() + 1};
}

template <typename T> void expectSamePattern(const CsrMatrix<T>& device, const CsrMatrix<T>& host) {
    EXPECT_EQ(device.m(), host.m());
    EXPECT_EQ(device.n(), host.n());
    EXPECT_EQ(device.index(), host.index());
    ASSERT_EQ(device.nnz(), host.nnz());
    EXPECT_EQ(rows(device), rows(host));
    EXPECT_EQ(columns(device), columns(host));
}

// Values equal to within k roundings of the largest of them.
template <typename T> void expectCloseValues(const CsrMatrix<T>& device, const CsrMatrix<T>& host, double k) {
    double scale = 0;
    for (const T& v : values(host))
        scale = std::max(scale, magnitude(v));
    const std::vector<T> d = values(device), h = values(host);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < h.size(); ++i) {
        const ::testing::AssertionResult same = close(d[i], h[i], tolerance<T>(k), scale);
        if (!same && wrong++ == 0) ADD_FAILURE() << "entry " << i << ": " << same.message();
    }
    EXPECT_EQ(wrong, 0u) << "entries differ";
}

// A CSR matrix given row by row as (column, value) lists, in the order given.
template <typename T>
datatest::Csr<T> fromRows(const std::vector<std::vector<std::pair<int, T>>>& rowList, int base) {
    datatest::Csr<T> c;
    c.m = c.n = static_cast<int>(rowList.size());
    c.rowPtr.push_back(base);
    for (const auto& row : rowList) {
        for (const auto& [j, v] : row) {
            c.colInd.push_back(j + base);
            c.val.push_back(v);
        }
        c.rowPtr.push_back(c.nnz() + base);
    }
    return c;
}

// Jacobi on the device is the host's D^-1: bit for bit for real types, to the
// last bits of a fused a*a + b*b for complex ones.
template <typename T> void expectJacobiEqual(const CsrMatrix<T>& device, const CsrMatrix<T>& host) {
    expectSamePattern(device, host);
    if constexpr (vexa::isComplex<T>) {
        expectCloseValues(device, host, 4);
    } else {
        EXPECT_EQ(values(device), values(host));
    }
}

TYPED_TEST(DevicePreconditionerTest, JacobiEqualsTheHostOnRowsWithoutAUsableDiagonal) {
    using T = TypeParam;
    const T a = scalar<T>(0.3, -1.7), b = scalar<T>(-3.0, 0.1), c = scalar<T>(7.0, 2.0);
    const std::vector<std::vector<std::pair<int, T>>> rowList = {
        {{0, c}, {2, T(1)}},                    // a plain diagonal
        {{3, T(2)}, {0, T(1)}},                 // no diagonal: 1
        {{1, T(5)}, {2, T(0)}},                 // a zero diagonal: 1
        {{3, a}, {1, T(1)}, {3, b}, {3, T(0)}}, // the last non-zero diagonal wins
        {},                                     // an empty row: 1
        {{4, T(1)}, {5, scalar<T>(1e-3, 3e-3)}},
    };
    for (int base : {0, 1}) {
        SCOPED_TRACE("base " + std::to_string(base));
        datatest::Csr<T> csr = fromRows(rowList, base);
        auto [h, d] = this->matrices(csr, base);
        const auto hostJ = std::dynamic_pointer_cast<CsrMatrix<T>>(
            this->template onHost<Jacobi>(*h, vexaSparseJacobiOptions{}));
        const auto deviceJ = this->fetch(this->template onDevice<Jacobi>(*d, vexaSparseJacobiOptions{}));
        ASSERT_TRUE(hostJ && deviceJ);
        expectJacobiEqual<T>(*deviceJ, *hostJ);
        const std::vector<T> inverse = values(*deviceJ);
        EXPECT_EQ(inverse[1], T(1));
        EXPECT_EQ(inverse[2], T(1));
        EXPECT_EQ(inverse[4], T(1));
        EXPECT_TRUE(close(inverse[3], T(1) / b, tolerance<T>(4), magnitude(T(1) / b)));
    }
}

// More rows than 2048 blocks of 256 threads: the grid-stride loop reaches them all.
TYPED_TEST(DevicePreconditionerTest, JacobiCoversMoreRowsThanTheGridHasThreads) {
    using T = TypeParam;
    constexpr int n = 600'000;
    static_assert(n > 2048 * 256);
    datatest::Csr<T> csr;
    csr.m = csr.n = n;
    csr.val.resize(n);
    csr.colInd.resize(n);
    csr.rowPtr.resize(n + 1);
    for (int i = 0; i < n; ++i) {
        csr.val[i] = scalar<T>(1.0 + (i % 97) * 0.25, (i % 5) - 2.0);
        csr.colInd[i] = i + 1;
        csr.rowPtr[i] = i + 1;
    }
    csr.rowPtr[n] = n + 1;
    auto [h, d] = this->matrices(csr, 1);
    const auto hostJ =
        std::dynamic_pointer_cast<CsrMatrix<T>>(this->template onHost<Jacobi>(*h, vexaSparseJacobiOptions{}));
    const auto deviceJ = this->fetch(this->template onDevice<Jacobi>(*d, vexaSparseJacobiOptions{}));
    ASSERT_TRUE(hostJ && deviceJ);
    expectJacobiEqual<T>(*deviceJ, *hostJ);
}

// The device Jacobi operator is marked diagonal, so its product is the pointwise
// kernel, which never reads the indices: with them scrambled it still gives what
// the host operator gives, in every operation.
TYPED_TEST(DevicePreconditionerTest, JacobiProductIsPointwise) {
    using T = TypeParam;
    const Dense<T> A = datatest::randomDense<T>(9, 9, 0.4, this->rng);
    for (int base : {0, 1}) {
        SCOPED_TRACE("base " + std::to_string(base));
        datatest::Csr<T> csr = datatest::toCsr(A, base);
        auto [h, d] = this->matrices(csr, base);
        const auto hostJ = this->template onHost<Jacobi>(*h, vexaSparseJacobiOptions{});
        const auto deviceJ = std::dynamic_pointer_cast<CudaCsrMatrix<T>>(
            this->template onDevice<Jacobi>(*d, vexaSparseJacobiOptions{}));
        ASSERT_TRUE(deviceJ);
        EXPECT_TRUE(deviceJ->isDiagonal());
        // Every entry claims column 0 of one row: the general product would sum them all into y[0].
        const std::vector<int> scrambled(10, base);
        ASSERT_EQ(cudalib::device::memcpy(deviceJ->rowPtr(), scrambled.data(), 10 * sizeof(int),
                                          cudalib::device::CopyKind::HostToDevice),
                  cudalib::device::Success);
        ASSERT_EQ(cudalib::device::memcpy(deviceJ->colInd(), scrambled.data(), 9 * sizeof(int),
                                          cudalib::device::CopyKind::HostToDevice),
                  cudalib::device::Success);
        const std::vector<T> x = kernel_test::randomVector<T>(this->rng, 9);
        const T alpha = scalar<T>(1.5, -0.5), beta = scalar<T>(0.25, 1.0);
        for (TransOp op : {TransOp::NoTrans, TransOp::Trans, TransOp::ConjTrans}) {
            for (const T b : {T(0), beta}) {
                const std::vector<T> y0 = kernel_test::randomVector<T>(this->rng, 9);
                CudaVectorAlloc<T> dx(this->handles.blas, 9, x.data()), dy(this->handles.blas, 9, y0.data());
                std::vector<T> hostX = x, hostY = y0;
                HostVectorRef<T> hx(9, hostX.data()), hy(9, hostY.data());
                deviceJ->mvm_(op, alpha, dx, b, dy);
                hostJ->mvm_(op, alpha, hx, b, hy);
                std::vector<T> onDevice(9);
                ASSERT_EQ(cudalib::device::memcpy(onDevice.data(), dy.val(), 9 * sizeof(T),
                                                  cudalib::device::CopyKind::DeviceToHost),
                          cudalib::device::Success);
                for (int i = 0; i < 9; ++i)
                    EXPECT_TRUE(close(onDevice[i], hostY[i], tolerance<T>(8), magnitude(hostY[i]) + 1))
                        << "op " << static_cast<int>(op) << " row " << i;
            }
        }
    }
}

// 10 x 10, diagonally dominant apart from two spots: rows 0 and 1 start with
// [1 2; 2 4], so every block of two or more rows over them meets an exactly zero
// pivot; row 9 stores a zero diagonal (a singular 1 x 1 block for block sizes 1
// and 3). Row 5 stores no diagonal, which counts as 1.
template <typename T> Dense<T> blockTestMatrix(std::mt19937& rng) {
    Dense<T> A = datatest::randomDense<T>(10, 10, 0.6, rng);
    for (int i = 0; i < 10; ++i)
        A(i, i) = kernel_test::random<T>(rng) + scalar<T>(4.0, -1.0);
    A(0, 0) = T(1);
    A(0, 1) = T(2);
    A(1, 0) = T(2);
    A(1, 1) = T(4);
    A(5, 5) = T(0);
    A(8, 9) = T(1);
    A(9, 8) = T(1);
    return A;
}

TYPED_TEST(DevicePreconditionerTest, BlockJacobiHasTheHostPatternAndValues) {
    using T = TypeParam;
    const Dense<T> A = blockTestMatrix<T>(this->rng);
    for (int base : {0, 1}) {
        datatest::Csr<T> csr = datatest::toCsr(A, base);
        csr.colInd.push_back(9 + base); // the explicit zero diagonal of the last row
        csr.val.push_back(T(0));
        ++csr.rowPtr.back();
        auto [h, d] = this->matrices(csr, base);
        for (int bs : {1, 3, 4}) {
            SCOPED_TRACE("base " + std::to_string(base) + ", block size " + std::to_string(bs));
            vexaSparseBlockjacobiOptions options{bs};
            const auto hostB =
                std::dynamic_pointer_cast<CsrMatrix<T>>(this->template onHost<BlockJacobi>(*h, options));
            const auto deviceB = this->fetch(this->template onDevice<BlockJacobi>(*d, options));
            ASSERT_TRUE(hostB && deviceB);
            expectSamePattern<T>(*deviceB, *hostB);
            expectCloseValues<T>(*deviceB, *hostB, 16.0 * bs * bs);

            // The singular blocks became the identity on the device.
            const std::vector<T> v = values(*deviceB);
            for (int i = 0; i < bs && bs > 1; ++i)
                for (int j = 0; j < bs; ++j)
                    EXPECT_EQ(v[i * bs + j], T(i == j ? 1 : 0)) << i << ", " << j;
            if (bs != 4) {
                EXPECT_EQ(v.back(), T(1));
            }
        }
    }
}

TYPED_TEST(DevicePreconditionerTest, BlockJacobiRefusesABlockSizeBelowOne) {
    using T = TypeParam;
    datatest::Csr<T> csr = fromRows<T>({{{0, T(2)}}}, 0);
    auto [h, d] = this->matrices(csr, 0);
    EXPECT_THROW(this->template onDevice<BlockJacobi>(*d, vexaSparseBlockjacobiOptions{0}),
                 ArgumentException);
}

// A square, diagonally dominant matrix with every diagonal entry.
template <typename T> Dense<T> dominantMatrix(int n, std::mt19937& rng) {
    Dense<T> A = datatest::randomDense<T>(n, n, 0.4, rng);
    for (int i = 0; i < n; ++i)
        A(i, i) = kernel_test::random<T>(rng) + scalar<T>(5.0, 1.0);
    return A;
}

TYPED_TEST(DevicePreconditionerTest, Ilu0FactorIsCloseToTheHostFactor) {
    using T = TypeParam;
    const Dense<T> A = dominantMatrix<T>(12, this->rng);
    for (int base : {0, 1}) {
        SCOPED_TRACE("base " + std::to_string(base));
        datatest::Csr<T> csr = datatest::toCsr(A, base);
        auto [h, d] = this->matrices(csr, base);
        const auto hostF =
            std::dynamic_pointer_cast<CsrMatrix<T>>(this->template onHost<Ilu0>(*h, vexaSparseIlu0Options{}));
        const auto deviceF = this->fetch(this->template onDevice<Ilu0>(*d, vexaSparseIlu0Options{}));
        ASSERT_TRUE(hostF && deviceF);
        expectSamePattern<T>(*deviceF, *hostF);
        expectCloseValues<T>(*deviceF, *hostF, 8 * 12);
        // The matrix itself is unchanged: the factor is made on a copy.
        EXPECT_EQ(values(*d->host()), csr.val);
    }
}

// A device library without the incomplete LU (status 10): the host factor, uploaded.
TYPED_TEST(DevicePreconditionerTest, Ilu0FallsBackToTheHostFactorWhenTheDeviceHasNone) {
#ifdef VEXA_GPU_BACKEND_SIM
    using T = TypeParam;
    const Dense<T> A = dominantMatrix<T>(12, this->rng);
    datatest::Csr<T> csr = datatest::toCsr(A, 1);
    auto [h, d] = this->matrices(csr, 1);
    cudalib::sim::failCall(cudalib::sim::Library::Sparse, cudalib::device::SparseNotSupported,
                           "incompleteLu0");
    const auto deviceF = this->fetch(this->template onDevice<Ilu0>(*d, vexaSparseIlu0Options{}));
    const auto hostF =
        std::dynamic_pointer_cast<CsrMatrix<T>>(this->template onHost<Ilu0>(*h, vexaSparseIlu0Options{}));
    ASSERT_TRUE(hostF && deviceF);
    expectSamePattern<T>(*deviceF, *hostF);
    EXPECT_EQ(values(*deviceF), values(*hostF));
#else
    GTEST_SKIP() << "failures can only be injected on the simulated device";
#endif
}

// The device factor's pivots are checked as the host kernel checks its own: the
// device library divides by a missing or zero pivot without a word (it once
// left a zero last pivot to the solve, and a missing diagonal too).
TYPED_TEST(DevicePreconditionerTest, ilu0_unusable_pivot_is_refused_on_the_device_as_on_the_host) {
    using T = TypeParam;
    struct Case {
        const char* name;
        std::vector<std::vector<double>> rows; // dense; nan marks an entry not stored
        int base;
        const char* message;
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"missing diagonal",
         {{4, 1, 0}, {1, none, 1}, {0, 1, 4}},
         0,
         "input matrix is missing a diagonal element"},
        {"zero last diagonal",
         {{4, 1, 0}, {1, 4, 0}, {0, 0, 0}},
         1,
         "input matrix has an explicit zero on the diagonal"},
        {"repeated row", {{2, 1, 0}, {2, 1, 0}, {0, 1, -1}}, 0, "zero pivot in row 1 (rows counted from 0)"},
        {"zero diagonal filled by the elimination", {{1, 1, 0}, {1, 0, 0}, {0, 0, 1}}, 0, nullptr},
        {"zero pivot made in the last row",
         {{1, 0, 1}, {0, 1, 0}, {1, 0, 1}},
         1,
         "zero pivot in row 3 (rows counted from 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        datatest::Csr<T> csr;
        csr.m = csr.n = static_cast<int>(c.rows.size());
        csr.rowPtr.push_back(c.base);
        // Zeros are stored on the diagonal only.
        for (int i = 0; i < csr.m; ++i) {
            for (int j = 0; j < csr.n; ++j) {
                const double v = c.rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
                if (std::isnan(v) || (v == 0 && i != j)) continue;
                csr.val.push_back(T(static_cast<vexa::Real<T>>(v)));
                csr.colInd.push_back(j + c.base);
            }
            csr.rowPtr.push_back(static_cast<int>(csr.val.size()) + c.base);
        }
        auto [h, d] = this->matrices(csr, c.base);
        const auto both = {
            std::function<void()>([&] { this->template onHost<Ilu0>(*h, vexaSparseIlu0Options{}); }),
            std::function<void()>([&] { this->template onDevice<Ilu0>(*d, vexaSparseIlu0Options{}); })};
        for (const auto& setUp : both) {
            if (!c.message) {
                EXPECT_NO_THROW(setUp());
                continue;
            }
            try {
                setUp();
                ADD_FAILURE() << "no error, expected " << c.message;
            } catch (const PreconditionerException& e) {
                EXPECT_EQ(e.what(), c.message);
            }
        }
    }
}

// The approximate inverses are computed on the host copy and uploaded: the
// device result is the host result, array for array.
TYPED_TEST(DevicePreconditionerTest, ApproximateInversesEqualTheHostOnes) {
    using T = TypeParam;
    const Dense<T> A = dominantMatrix<T>(12, this->rng);
    datatest::Csr<T> csr = datatest::toCsr(A, 0);
    auto [h, d] = this->matrices(csr, 0);
    for (int pattern : {0, 1})
        for (double drop : {0.0, 0.02}) {
            SCOPED_TRACE("pattern " + std::to_string(pattern) + ", drop tolerance " + std::to_string(drop));
            const vexaSparseAinvOptions ainv{pattern, drop};
            const vexaSparseFainvOptions fainv{pattern, drop};
            const std::pair<std::shared_ptr<Matrix<T>>, std::shared_ptr<Matrix<T>>> results[] = {
                {this->template onHost<Ainv>(*h, ainv), this->template onDevice<Ainv>(*d, ainv)},
                {this->template onHost<FactorizedAinv>(*h, fainv),
                 this->template onDevice<FactorizedAinv>(*d, fainv)},
            };
            for (const auto& [onHost, onDevice] : results) {
                const auto hostM = std::dynamic_pointer_cast<CsrMatrix<T>>(onHost);
                const auto deviceM = this->fetch(onDevice);
                ASSERT_TRUE(hostM && deviceM);
                expectSamePattern<T>(*deviceM, *hostM);
                EXPECT_EQ(values(*deviceM), values(*hostM));
            }
        }
}

} // namespace
