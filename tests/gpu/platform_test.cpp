// The CUDA platforms against the host platform: every solver, preconditioner and
// data form gives the same answers on all three (up to rounding), the caller's x
// receives the solution, device data is used in place, misaligned device arrays
// are refused, preparation and generation happen once per data, and selecting a
// platform needs a device.
#include "api/Catalogue.h"
#include "api/PlanManager.h"
#include "gpu/GpuTestSupport.h"
#include "platform/CudaCsrMatrix.h"
#include "solvers/SolverTestSupport.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

namespace {

using namespace solvertest;
using gputest::DeviceArray;
using gputest::GpuTest;

enum class Where { Host, Cuda, CudaDevice };
enum class Form { Csr, Coo, Csc, MatrixFree };

const char* whereName(Where w) {
    return w == Where::Host ? "host" : w == Where::Cuda ? "cuda" : "cuda device";
}
const char* formName(Form f) {
    return f == Form::Csr ? "csr" : f == Form::Coo ? "coo" : f == Form::Csc ? "csc" : "matrix free";
}

// The caller's arrays of one system in every form, in one index base.
template <typename T> struct Arrays {
    Arrays(const Csr<T>& A, int base) : n(A.n), nnz(A.nnz()) {
        rowPtr = A.rowPtr;
        colInd = A.colInd;
        for (int i = 0; i < n; ++i)
            for (int k = A.rowPtr[i]; k < A.rowPtr[i + 1]; ++k)
                rowInd.push_back(i);
        val = A.val;
        // CSC: the CSR arrays of the transpose, by a counting sort over columns.
        colPtr.assign(static_cast<size_t>(n) + 1, 0);
        for (int c : colInd)
            ++colPtr[static_cast<size_t>(c) + 1];
        for (int j = 0; j < n; ++j)
            colPtr[j + 1] += colPtr[j];
        cscRow.resize(static_cast<size_t>(nnz));
        cscVal.resize(static_cast<size_t>(nnz));
        std::vector<int> next(colPtr.begin(), colPtr.end() - 1);
        for (int k = 0; k < nnz; ++k) {
            const int at = next[static_cast<size_t>(colInd[k])]++;
            cscRow[at] = rowInd[k];
            cscVal[at] = val[k];
        }
        for (auto* v : {&rowPtr, &colInd, &rowInd, &colPtr, &cscRow})
            for (int& i : *v)
                i += base;
    }
    int n, nnz;
    std::vector<int> rowPtr, colInd, rowInd, colPtr, cscRow;
    std::vector<T> val, cscVal;
};

// The matrix-free product: y = op(A) x in double, reading and writing device
// memory through the device layer when the platform is a GPU one.
template <typename T> struct FreeProduct {
    const Csr<T>* A;
    bool device;

    static void apply(char op, const Public<T>* xp, Public<T>* yp, void* user) {
        const auto& self = *static_cast<const FreeProduct*>(user);
        const Csr<T>& A = *self.A;
        const size_t n = static_cast<size_t>(A.n);
        std::vector<T> x(n), y(n, T(0));
        const T* xs = reinterpret_cast<const T*>(xp);
        T* ys = reinterpret_cast<T*>(yp);
        if (self.device)
            gputest::device::memcpy(x.data(), xs, n * sizeof(T), gputest::device::CopyKind::DeviceToHost);
        else
            std::copy(xs, xs + n, x.begin());
        std::vector<Wide> w(n);
        for (int i = 0; i < A.n; ++i)
            for (int k = A.rowPtr[i]; k < A.rowPtr[i + 1]; ++k) {
                const int j = A.colInd[k];
                const Wide a = wide(A.val[k]);
                if (op == 'N')
                    w[i] += a * wide(x[j]);
                else
                    w[j] += (op == 'C' ? std::conj(a) : a) * wide(x[i]);
            }
        for (size_t i = 0; i < n; ++i)
            y[i] = narrow<T>(w[i]);
        if (self.device)
            gputest::device::memcpy(ys, y.data(), n * sizeof(T), gputest::device::CopyKind::HostToDevice);
        else
            std::copy(y.begin(), y.end(), ys);
    }
};

template <typename T> struct Outcome {
    vexaSparseStatus status = vexaSparseInternalError;
    vexaSparseResult result{};
    std::vector<T> x;
    std::string text;
};

struct PlatformOptions {
    int reordering = 0;
    int useHybridFormat = 0;
    int base = 0;
};

void selectPlatform(Session& s, Where where, const PlatformOptions& o) {
    if (where == Where::Host) {
        s.host(o.reordering);
    } else if (where == Where::Cuda) {
        vexaSparseCudaOptions c{};
        vexaSparseCudaOptionsInit(s.handle, &c);
        c.reordering = o.reordering;
        c.useHybridFormat = o.useHybridFormat;
        ASSERT_EQ(vexaSparseSetCudaPlatform(s.handle, s.plan, &c), vexaSparseNoError) << s.lastStatus();
    } else {
        vexaSparseCudaDeviceOptions c{};
        vexaSparseCudaDeviceOptionsInit(s.handle, &c);
        c.useHybridFormat = o.useHybridFormat;
        ASSERT_EQ(vexaSparseSetCudaDevicePlatform(s.handle, s.plan, &c), vexaSparseNoError) << s.lastStatus();
    }
}

// The caller's data of one execution: host arrays, and their device copies for
// the device platform. They live as long as the plan uses them.
template <typename T> struct CallerData {
    // On the device platform, the array named `misaligned` ("a", "rowPtr", "colInd",
    // "rowInd", "colPtr", "x" or "b") starts 8 bytes past an aligned address.
    CallerData(const Csr<T>& A, const std::vector<T>& rhs, Where where, int base,
               const std::string& misaligned = "")
        : arrays(A, base), b(rhs), x(rhs.size(), T(0)), product{&A, where != Where::Host} {
        if (where != Where::CudaDevice) return;
        auto off = [&](const char* name) { return misaligned == name ? std::size_t{8} : std::size_t{0}; };
        d.val = std::make_unique<DeviceArray<T>>(arrays.val, off("a"));
        d.cscVal = std::make_unique<DeviceArray<T>>(arrays.cscVal, off("a"));
        d.rowPtr = std::make_unique<DeviceArray<int>>(arrays.rowPtr, off("rowPtr"));
        d.colInd = std::make_unique<DeviceArray<int>>(arrays.colInd, off("colInd"));
        d.rowInd = std::make_unique<DeviceArray<int>>(arrays.rowInd, off("rowInd"));
        d.colPtr = std::make_unique<DeviceArray<int>>(arrays.colPtr, off("colPtr"));
        d.cscRow = std::make_unique<DeviceArray<int>>(arrays.cscRow, off("rowInd"));
        d.x = std::make_unique<DeviceArray<T>>(x, off("x"));
        d.b = std::make_unique<DeviceArray<T>>(b, off("b"));
    }

    vexaSparseStatus set(Session& s, Form form, bool device) {
        auto P = [](auto* p) { return pub(p); };
        const int n = arrays.n, nnz = arrays.nnz;
        const vexaSparseCsrOptions csr{base()};
        const vexaSparseCooOptions coo{base()};
        const vexaSparseCscOptions csc{base()};
        T* xp = device ? d.x->get() : x.data();
        const T* bp = device ? d.b->get() : b.data();
        switch (form) {
        case Form::Csr:
            return Api<T>::csr(s.handle, s.plan, &csr, n, nnz, P(device ? d.val->get() : arrays.val.data()),
                               device ? d.rowPtr->get() : arrays.rowPtr.data(),
                               device ? d.colInd->get() : arrays.colInd.data(), P(xp), P(bp));
        case Form::Coo:
            return Api<T>::coo(s.handle, s.plan, &coo, n, nnz, P(device ? d.val->get() : arrays.val.data()),
                               device ? d.rowInd->get() : arrays.rowInd.data(),
                               device ? d.colInd->get() : arrays.colInd.data(), P(xp), P(bp));
        case Form::Csc:
            return Api<T>::csc(s.handle, s.plan, &csc, n, nnz,
                               P(device ? d.cscVal->get() : arrays.cscVal.data()),
                               device ? d.cscRow->get() : arrays.cscRow.data(),
                               device ? d.colPtr->get() : arrays.colPtr.data(), P(xp), P(bp));
        case Form::MatrixFree:
            return Api<T>::matrixFree(s.handle, s.plan, nullptr, n, &FreeProduct<T>::apply, &product, P(xp),
                                      P(bp));
        }
        return vexaSparseInternalError;
    }
    int base() const { return arrays.rowPtr.empty() ? 0 : arrays.rowPtr[0]; }

    Arrays<T> arrays;
    std::vector<T> b, x;
    FreeProduct<T> product;
    struct {
        std::unique_ptr<DeviceArray<T>> val, cscVal, x, b;
        std::unique_ptr<DeviceArray<int>> rowPtr, colInd, rowInd, colPtr, cscRow;
    } d;
};

using Components = std::function<void(Session&)>;

template <typename T>
Outcome<T> solve(const Csr<T>& A, const std::vector<T>& b, Where where, Form form,
                 const Components& components, const PlatformOptions& options = {}) {
    Outcome<T> out;
    Session s;
    selectPlatform(s, where, options);
    components(s);
    CallerData<T> data(A, b, where, options.base);
    const bool device = where == Where::CudaDevice;
    EXPECT_EQ(data.set(s, form, device), vexaSparseNoError) << s.lastStatus();
    vexaSparseConfig c = s.config();
    c.relativeTolerance = reachable<T>();
    c.maxIterations = 2000;
    out.status = s.execute(c, out.result);
    out.text = s.lastStatus();
    out.x = device ? data.d.x->download() : data.x;
    return out;
}

Components cgJacobi = [](Session& s) {
    s.cg();
    s.jacobi();
};

// Two answers of the same solve agree to what the tolerance leaves open.
template <typename T> void expectSameAnswer(const Outcome<T>& host, const Outcome<T>& gpu, double tol) {
    ASSERT_EQ(gpu.status, host.status) << gpu.text;
    EXPECT_EQ(gpu.result.flag, host.result.flag) << gpu.text;
    EXPECT_NEAR(gpu.result.iterations, host.result.iterations, 1) << gpu.text;
    double diff = 0, size = 0;
    for (size_t i = 0; i < host.x.size(); ++i) {
        diff += std::norm(wide(gpu.x[i]) - wide(host.x[i]));
        size += std::norm(wide(host.x[i]));
    }
    EXPECT_LE(std::sqrt(diff), tol * std::sqrt(size)) << gpu.text;
}

template <typename T> std::vector<T> rightHandSide(int n) {
    std::vector<T> b;
    for (int i = 0; i < n; ++i)
        b.push_back(scalar<T>(1.0 + 0.01 * i, vexa::isComplex<T> ? 0.5 - 0.02 * i : 0.0));
    return b;
}

template <typename T> class GpuPlatforms : public GpuTest {};
TYPED_TEST_SUITE(GpuPlatforms, Precisions);

// CG + Jacobi on a Hermitian positive definite system: each data form on each
// GPU platform gives the host's answer, delivered into the caller's x.
TYPED_TEST(GpuPlatforms, EveryDataFormGivesTheHostAnswer) {
    using T = TypeParam;
    const Csr<T> A = poisson2D<T>(8);
    const std::vector<T> b = rightHandSide<T>(A.n);
    const Components cg = [](Session& s) { s.cg(); };
    for (Form form : {Form::Csr, Form::Coo, Form::Csc, Form::MatrixFree}) {
        // Jacobi needs the stored matrix.
        const Components& components = form == Form::MatrixFree ? cg : cgJacobi;
        const Outcome<T> host = solve(A, b, Where::Host, form, components);
        ASSERT_EQ(host.status, vexaSparseNoError) << host.text;
        ASSERT_EQ(host.result.flag, vexaSparseRelativeConvergence) << host.text;
        for (Where where : {Where::Cuda, Where::CudaDevice}) {
            SCOPED_TRACE(std::string(whereName(where)) + ", " + formName(form));
            const Outcome<T> gpu = solve(A, b, where, form, components);
            expectSameAnswer(host, gpu, 100 * reachable<T>());
            EXPECT_LE(trueResidual(A, gpu.x, b), 10 * reachable<T>());
        }
    }
}

struct Method {
    const char* name;
    Components set;
};

// The catalogue's entries of one kind; gmres restarts every 10 iterations and block
// Jacobi takes blocks of 3, so that both differ from a plain method on the small system.
std::vector<Method> catalogueEntries(vexasparse::catalogue::Kind kind) {
    std::vector<Method> table;
    vexasparse::catalogue::forEach(kind, [&](const vexasparse::catalogue::Entry& e) {
        table.push_back({e.name, [&e](Session& s) {
                             vexasparse::catalogue::Settings settings;
                             settings.restart = 10;
                             settings.blockSize = 3;
                             ASSERT_EQ(e.set(s.handle, s.plan, settings), 0);
                         }});
    });
    return table;
}

const std::vector<Method> solvers = catalogueEntries(vexasparse::catalogue::Kind::Solver);
const std::vector<Method> preconditioners = catalogueEntries(vexasparse::catalogue::Kind::Preconditioner);

class GpuCombinations : public GpuTest {};

// Every solver with every preconditioner, on both GPU platforms, against the host.
TEST_F(GpuCombinations, EverySolverWithEveryPreconditionerGivesTheHostAnswer) {
    using T = double;
    const Csr<T> A = poisson2D<T>(7);
    const std::vector<T> b = rightHandSide<T>(A.n);
    for (const Method& solver : solvers)
        for (const Method& pre : preconditioners) {
            const Components components = [&](Session& s) {
                solver.set(s);
                pre.set(s);
            };
            const Outcome<T> host = solve(A, b, Where::Host, Form::Csr, components);
            for (Where where : {Where::Cuda, Where::CudaDevice}) {
                SCOPED_TRACE(std::string(solver.name) + " + " + pre.name + " on " + whereName(where));
                expectSameAnswer(host, solve(A, b, where, Form::Csr, components), 1e-6);
            }
        }
}

// A non-symmetric system nobody here wrote, with ILU0 and the transposed products
// of BiCG, in one-based input; the reordering options of the CUDA platform give
// the solution back in the caller's ordering.
TEST_F(GpuCombinations, RealNonSymmetricSystemOneBasedAndReordered) {
    using T = double;
    const Csr<T> A = loadShared<T>("sherman5.mtx");
    const std::vector<T> b = rightHandSide<T>(A.n);
    const Components bicgIlu0 = [](Session& s) {
        ASSERT_EQ(vexaSparseSetBicgSolver(s.handle, s.plan, nullptr), 0);
        ASSERT_EQ(vexaSparseSetIlu0Preconditioner(s.handle, s.plan, nullptr), 0);
    };
    const Outcome<T> host = solve(A, b, Where::Host, Form::Csr, bicgIlu0);
    ASSERT_EQ(host.result.flag, vexaSparseRelativeConvergence) << host.text;
    for (Form form : {Form::Csr, Form::Coo, Form::Csc}) {
        SCOPED_TRACE(formName(form));
        expectSameAnswer(host, solve(A, b, Where::CudaDevice, form, bicgIlu0, {0, 0, 1}), 1e-6);
        expectSameAnswer(host, solve(A, b, Where::Cuda, form, bicgIlu0, {0, 1, 1}), 1e-6);
    }
    for (int reordering : {1, 2}) {
        SCOPED_TRACE("reordering " + std::to_string(reordering));
        const Outcome<T> gpu = solve(A, b, Where::Cuda, Form::Coo, bicgIlu0, {reordering, 0, 0});
        ASSERT_EQ(gpu.result.flag, vexaSparseRelativeConvergence) << gpu.text;
        EXPECT_LE(trueResidual(A, gpu.x, b), 1e-8);
    }
}

// Rows stored in reverse column order (allowed in the library's CSR data): the
// device ILU0 must give the host's preconditioner, whatever order cuSPARSE needs.
TEST_F(GpuCombinations, Ilu0OnRowsInAnyOrderGivesTheHostAnswer) {
    using T = double;
    Csr<T> A = loadShared<T>("sherman5.mtx");
    for (int i = 0; i < A.n; ++i) {
        std::reverse(A.colInd.begin() + A.rowPtr[i], A.colInd.begin() + A.rowPtr[i + 1]);
        std::reverse(A.val.begin() + A.rowPtr[i], A.val.begin() + A.rowPtr[i + 1]);
    }
    const std::vector<T> b = rightHandSide<T>(A.n);
    const Components bicgstabIlu0 = [](Session& s) {
        ASSERT_EQ(vexaSparseSetBicgstabSolver(s.handle, s.plan, nullptr), 0);
        ASSERT_EQ(vexaSparseSetIlu0Preconditioner(s.handle, s.plan, nullptr), 0);
    };
    const Outcome<T> host = solve(A, b, Where::Host, Form::Csr, bicgstabIlu0);
    ASSERT_EQ(host.result.flag, vexaSparseRelativeConvergence) << host.text;
    for (Where where : {Where::Cuda, Where::CudaDevice}) {
        SCOPED_TRACE(whereName(where));
        expectSameAnswer(host, solve(A, b, where, Form::Csr, bicgstabIlu0), 1e-6);
    }
}

// A user-defined preconditioner on a GPU platform receives device addresses.
template <typename T> struct UserJacobi {
    std::vector<T> inverseDiagonal;
    int calls = 0;
    static void apply(char, const Public<T>* xp, Public<T>* yp, void* user) {
        auto& self = *static_cast<UserJacobi*>(user);
        ++self.calls;
        const size_t n = self.inverseDiagonal.size();
        std::vector<T> x(n);
        gputest::device::memcpy(x.data(), xp, n * sizeof(T), gputest::device::CopyKind::DeviceToHost);
        for (size_t i = 0; i < n; ++i)
            x[i] = x[i] * self.inverseDiagonal[i];
        gputest::device::memcpy(yp, x.data(), n * sizeof(T), gputest::device::CopyKind::HostToDevice);
    }
};

TEST_F(GpuCombinations, UserDefinedPreconditionerWorksOnDeviceAddresses) {
    using T = double;
    const Csr<T> A = poisson2D<T>(7);
    const std::vector<T> b = rightHandSide<T>(A.n);
    UserJacobi<T> user{std::vector<T>(static_cast<size_t>(A.n), 0.25)};
    const Components cgUser = [&user](Session& s) {
        s.cg();
        vexaSparseUserDefinedOptions o{};
        o.doubleFunction = &UserJacobi<T>::apply;
        ASSERT_EQ(vexaSparseSetUserDefinedPreconditioner(s.handle, s.plan, &o, &user), 0) << s.lastStatus();
    };
    const Outcome<T> host = solve(A, b, Where::Host, Form::Csr, cgJacobi);
    for (Where where : {Where::Cuda, Where::CudaDevice}) {
        SCOPED_TRACE(whereName(where));
        user.calls = 0;
        expectSameAnswer(host, solve(A, b, where, Form::Csr, cgUser), 1e-6);
        EXPECT_GT(user.calls, 0);
    }
}

// What the prepared objects of a plan are.
template <typename T> std::shared_ptr<Iterative::CudaCsrMatrix<T>> preparedMatrix(const Session& s) {
    return std::dynamic_pointer_cast<Iterative::CudaCsrMatrix<T>>(
        Iterative::getPlan(s.plan).getPlatform().matrix<T>());
}

// Data that are not finite are refused before any iteration on the GPU platforms
// as on the host: a matrix value (read back with the device indices, once) by its
// row and column, b by its index (read back at every execution), both counted
// as the caller counts.
TYPED_TEST(GpuPlatforms, non_finite_data_are_refused_as_on_the_host) {
    using T = TypeParam;
    using R = vexa::Real<T>;
    Csr<T> A = poisson2D<T>(3);
    // Row 4 (zero-based), its first entry: column 1.
    A.val[static_cast<std::size_t>(A.rowPtr[4])] = T(std::numeric_limits<R>::quiet_NaN());
    const std::vector<T> b = rightHandSide<T>(A.n);
    std::vector<T> badB = b;
    badB[7] = T(std::numeric_limits<R>::infinity());
    const Csr<T> good = poisson2D<T>(3);
    for (Where where : {Where::Host, Where::Cuda, Where::CudaDevice})
        for (Form form : {Form::Csr, Form::Coo, Form::Csc, Form::MatrixFree})
            for (const int base : {0, 1}) {
                SCOPED_TRACE(std::string(whereName(where)) + ", " + formName(form) + ", base " +
                             std::to_string(base));
                const std::string counted = std::to_string(form == Form::MatrixFree ? 0 : base);
                const PlatformOptions options{0, 0, base};
                if (form != Form::MatrixFree) {
                    const Outcome<T> out = solve(A, b, where, form, cgJacobi, options);
                    EXPECT_EQ(out.status, vexaSparseDataFormatError);
                    EXPECT_EQ(out.text, "error: matrix value at row " + std::to_string(4 + base) +
                                            ", column " + std::to_string(1 + base) +
                                            " is not finite (rows and columns counted from " + counted + ")");
                }
                const Outcome<T> out = solve(
                    good, badB, where, form, [](Session& s) { s.cg(); }, options);
                EXPECT_EQ(out.status, vexaSparseArgumentError);
                EXPECT_EQ(out.text, "argument error: b is not finite at index " +
                                        std::to_string(7 + (form == Form::MatrixFree ? 0 : base)) +
                                        " (indices counted from " + counted + ")");
            }
}

// A device matrix without entries (n = 3, b = 0): COO and CSC end as CSR does.
TYPED_TEST(GpuPlatforms, device_data_without_entries_end_like_csr) {
    using T = TypeParam;
    Csr<T> A;
    A.n = 3;
    A.rowPtr.assign(4, 0);
    const std::vector<T> b(3, T(0));
    for (Form form : {Form::Csr, Form::Coo, Form::Csc}) {
        SCOPED_TRACE(formName(form));
        const Outcome<T> out = solve(A, b, Where::CudaDevice, form, [](Session& s) { s.cg(); });
        EXPECT_EQ(out.status, vexaSparseNoError) << out.text;
    }
}

class GpuPlatformState : public GpuTest {};

// The device platform solves in place: the caller's device x holds the solution,
// its matrix and b are untouched and the prepared matrix wraps its arrays.
// One-based COO input becomes a zero-based device matrix; the hybrid form is
// built at preparation and BiCG's transposed products still work.
TEST_F(GpuPlatformState, DevicePlatformWorksInPlace) {
    using T = double;
    const Csr<T> A = poisson2D<T>(6);
    const std::vector<T> b = rightHandSide<T>(A.n);
    Session s;
    selectPlatform(s, Where::CudaDevice, {0, 1, 0});
    ASSERT_EQ(vexaSparseSetBicgSolver(s.handle, s.plan, nullptr), 0);
    CallerData<T> data(A, b, Where::CudaDevice, 0);
    ASSERT_EQ(data.set(s, Form::Csr, true), vexaSparseNoError) << s.lastStatus();
    vexaSparseResult r{};
    ASSERT_EQ(s.execute(s.config(), r), vexaSparseNoError) << s.lastStatus();
    EXPECT_EQ(r.flag, vexaSparseRelativeConvergence) << s.lastStatus();
    EXPECT_LE(trueResidual(A, data.d.x->download(), b), 1e-5);
    EXPECT_EQ(data.d.val->download(), data.arrays.val);
    EXPECT_EQ(data.d.b->download(), b);
    auto M = preparedMatrix<T>(s);
    ASSERT_TRUE(M);
    EXPECT_EQ(M->val(), data.d.val->get());
    EXPECT_TRUE(M->hasHybrid());

    CallerData<T> one(A, b, Where::CudaDevice, 1);
    ASSERT_EQ(one.set(s, Form::Coo, true), vexaSparseNoError) << s.lastStatus();
    ASSERT_EQ(s.execute(s.config(), r), vexaSparseNoError) << s.lastStatus();
    EXPECT_EQ(preparedMatrix<T>(s)->index(), Iterative::IndexType::ZeroBased);
    EXPECT_LE(trueResidual(A, one.d.x->download(), b), 1e-5);
}

// The CUDA platform prepares once per data and generates once: a second
// execution reuses the device matrix (a snapshot: later changes of the caller's
// host arrays are not seen), new data makes both happen again.
TEST_F(GpuPlatformState, PreparationAndGenerationHappenOncePerData) {
    using T = double;
    const Csr<T> A = poisson2D<T>(6);
    const std::vector<T> b = rightHandSide<T>(A.n);
    Session s;
    selectPlatform(s, Where::Cuda, {});
    cgJacobi(s);
    CallerData<T> data(A, b, Where::Cuda, 0);
    ASSERT_EQ(data.set(s, Form::Csr, false), vexaSparseNoError);
    vexaSparseResult r{};
    ASSERT_EQ(s.execute(s.config(), r), vexaSparseNoError) << s.lastStatus();
    const auto first = preparedMatrix<T>(s);
    const std::vector<T> solution = data.x;
    EXPECT_LE(trueResidual(A, solution, b), 1e-5);

    for (T& v : data.b)
        v = v * 2.0;
    std::fill(data.x.begin(), data.x.end(), 0.0);
    ASSERT_EQ(s.execute(s.config(), r), vexaSparseNoError) << s.lastStatus();
    EXPECT_EQ(preparedMatrix<T>(s), first);
    EXPECT_TRUE(Iterative::getPlan(s.plan).getPreconditioner().isInit());
    // The device kept the b of the preparation.
    EXPECT_LE(trueResidual(A, data.x, b), 1e-5);

    ASSERT_EQ(data.set(s, Form::Csr, false), vexaSparseNoError);
    EXPECT_FALSE(Iterative::getPlan(s.plan).getPlatform().isPrepared());
    ASSERT_EQ(s.execute(s.config(), r), vexaSparseNoError) << s.lastStatus();
    EXPECT_NE(preparedMatrix<T>(s), first);
    EXPECT_LE(trueResidual(A, data.x, data.b), 1e-5);
}

// The CUDA platform writes x back after every solve, in the caller's ordering,
// also when the method stops without converging. Unpreconditioned CG takes the
// same steps on the reordered system, so reordered plans on the device and a
// plain one on the host give the same iterate up to rounding.
TEST_F(GpuPlatformState, UnconvergedIterateComesBackInTheCallersOrdering) {
    using T = vexa::Complex<double>;
    const Csr<T> A = poisson2D<T>(7);
    const std::vector<T> b = rightHandSide<T>(A.n);
    const std::pair<Where, int> runs[] = {{Where::Host, vexaSparseNoReordering},
                                          {Where::Cuda, vexaSparseNoReordering},
                                          {Where::Cuda, vexaSparseAmdReordering},
                                          {Where::Cuda, vexaSparseSymamdReordering}};
    std::vector<std::vector<T>> x;
    for (const auto& [where, reordering] : runs) {
        SCOPED_TRACE(std::string(whereName(where)) + " reordering " + std::to_string(reordering));
        Session s;
        selectPlatform(s, where, {reordering, 0, 0});
        s.cg();
        CallerData<T> data(A, b, where, 0);
        ASSERT_EQ(data.set(s, Form::Csr, false), vexaSparseNoError) << s.lastStatus();
        vexaSparseConfig c = s.config();
        c.maxIterations = 4;
        vexaSparseResult r{};
        s.execute(c, r);
        ASSERT_EQ(r.flag, vexaSparseMaxIterationsReached) << s.lastStatus();
        x.push_back(data.x);
    }
    EXPECT_GT(norm(x[0]), 0.1);
    for (size_t k = 1; k < x.size(); ++k)
        EXPECT_LE(distance(x[k], x[0]), tolerance<T>(1e3)) << "run " << k;
}

struct AlignmentCase {
    Form form;
    const char* misaligned; // the caller array given 8 bytes past an aligned address
    const char* reported;   // the first array the platform names
};

// Every device array is checked for 16-byte alignment, in order, before anything
// is allocated; the first misaligned one is named.
TEST_F(GpuPlatformState, MisalignedDeviceArraysAreNamedInOrder) {
    const AlignmentCase cases[] = {
        {Form::Csr, "b", "data.b"},           {Form::Csr, "x", "data.x"},
        {Form::Csr, "a", "data.a"},           {Form::Coo, "rowInd", "data.rowInd"},
        {Form::Csc, "colPtr", "data.colPtr"}, {Form::MatrixFree, "b", "data.b"},
    };
    using T = double;
    const Csr<T> A = poisson2D<T>(3);
    const std::vector<T> b = rightHandSide<T>(A.n);
    for (const AlignmentCase& c : cases) {
        SCOPED_TRACE(std::string(formName(c.form)) + " " + c.misaligned);
        CallerData<T> data(A, b, Where::CudaDevice, 0, c.misaligned);
        Session s;
        selectPlatform(s, Where::CudaDevice, {});
        s.cg();
        ASSERT_EQ(data.set(s, c.form, true), vexaSparseNoError) << s.lastStatus();
        vexaSparseResult r{};
        EXPECT_EQ(s.execute(s.config(), r), vexaSparseAlignmentError);
        EXPECT_EQ(s.lastStatus(), std::string("error: ") + c.reported + "must be 16-byte aligned");
        EXPECT_FALSE(Iterative::getPlan(s.plan).getPlatform().isPrepared());
    }
}

// Selecting a GPU platform needs a device, and deviceId must name one: otherwise
// the runtime's error, and the plan keeps its platform.
TEST_F(GpuPlatformState, SelectionNeedsADeviceAndAValidDeviceId) {
    int count = 0;
    ASSERT_EQ(gputest::device::getDeviceCount(&count), 0);
    Session s;
    vexaSparseCudaOptions o{};
    vexaSparseCudaOptionsInit(s.handle, &o);
    o.deviceId = count;
    EXPECT_EQ(vexaSparseSetCudaPlatform(s.handle, s.plan, &o), vexaSparseRuntimeError);
    EXPECT_EQ(s.lastStatus(),
              "cuda runtime error: " + gputest::device::errorString(gputest::device::ErrorInvalidDevice));
    if (!gputest::canInject()) return;
#ifdef VEXA_GPU_BACKEND_SIM
    cudalib::sim::setDeviceCount(0);
    const vexaSparseCudaDeviceOptions d{0, 0, 0};
    EXPECT_EQ(vexaSparseSetCudaDevicePlatform(s.handle, s.plan, &d), vexaSparseRuntimeError);
    EXPECT_EQ(s.lastStatus(),
              "cuda runtime error: " + gputest::device::errorString(gputest::device::ErrorNoDevice));
    EXPECT_EQ(vexaSparsePreinitializeCuda(s.handle), vexaSparseRuntimeError);
    char name[64];
    ASSERT_EQ(vexaSparseGetPlatformString(s.handle, s.plan, name, sizeof name), 0);
    EXPECT_STREQ(name, "host");
    cudalib::sim::setDeviceCount(1);
#endif
}

} // namespace
