// The multigrid preconditioner on the CUDA platform: the hierarchy built on the host,
// its levels on the device, the cycle run there. The device solve must match the host
// solve (same iterations, close solutions) in every precision, BiCG's adjoint cycle
// included, and leave nothing allocated behind.
#include "amg/AmgTestSupport.h"
#include "gpu/GpuTestSupport.h"

namespace {

using namespace amgtest;
using gputest::GpuTest;

template <typename T> class AmgDeviceTest : public GpuTest {};
TYPED_TEST_SUITE(AmgDeviceTest, Precisions);

template <typename T> struct Outcome {
    vexaSparseStatus status;
    int iterations;
    std::vector<T> x;
    double residual;
    std::string report;
};

template <typename T> Outcome<T> run(const Csr<T>& A, Kind kind, bool device, const vexaSparseAmgOptions& o) {
    System<T> s(Csr<T>(A), rhs<T>(A.n));
    Session session;
    if (device) {
        vexaSparseCudaOptions c{};
        vexaSparseCudaOptionsInit(session.handle, &c);
        EXPECT_EQ(vexaSparseSetCudaPlatform(session.handle, session.plan, &c), vexaSparseNoError)
            << session.lastStatus();
    }
    EXPECT_EQ(setMethod(session, {kind, 30}), vexaSparseNoError);
    amg(o)(session);
    EXPECT_EQ(s.attach(session, Form::CsrZero), vexaSparseNoError);
    vexaSparseConfig config = session.config();
    config.relativeTolerance = reachable<T>();
    config.maxIterations = 100;
    vexaSparseResult r{};
    Outcome<T> out;
    out.status = session.execute(config, r);
    out.iterations = r.iterations;
    out.x = s.x;
    out.residual = s.residual() / norm(s.b);
    out.report = report(session);
    return out;
}

TYPED_TEST(AmgDeviceTest, DeviceCycleMatchesTheHostCycle) {
    using T = TypeParam;
    struct Case {
        const char* name;
        Csr<T> A;
        Kind kind;
        int smoother, coarsening;
    };
    const Case cases[] = {{"cg chebyshev", poisson2D<T>(30), Kind::Cg, 0, 0},
                          {"cg gauss-seidel", poisson2D<T>(30), Kind::Cg, 2, 0},
                          {"bicg jacobi", convectionDiffusion<T>(24, 0.5, 0.2), Kind::Bicg, 1, 0},
                          {"cg classical chebyshev", poisson2D<T>(30), Kind::Cg, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vexaSparseAmgOptions o = amgDefaults();
        o.smoother = c.smoother;
        o.coarsening = c.coarsening;
        o.coarseSize = 50;
        const Outcome<T> host = run(c.A, c.kind, false, o);
        const Outcome<T> device = run(c.A, c.kind, true, o);
        ASSERT_EQ(host.status, vexaSparseNoError);
        ASSERT_EQ(device.status, vexaSparseNoError);
        EXPECT_NEAR(device.iterations, host.iterations, 1);
        EXPECT_LE(device.residual, 10 * reachable<T>());
        EXPECT_LE(distance(device.x, host.x), 1e3 * reachable<T>());
        // The same hierarchy, whatever the set-up time.
        EXPECT_EQ(device.report.substr(0, device.report.find("set-up")),
                  host.report.substr(0, host.report.find("set-up")));
    }
}

// The hybrid Gauss-Seidel sweep is sequential within a thread's rows: it has no device
// kernel, and the generation says so rather than running it on the host.
TYPED_TEST(AmgDeviceTest, HybridGaussSeidelIsRefused) {
    using T = TypeParam;
    vexaSparseAmgOptions o = amgDefaults();
    o.smoother = 3;
    System<T> s(poisson2D<T>(10), rhs<T>(100));
    Session session;
    vexaSparseCudaOptions c{};
    vexaSparseCudaOptionsInit(session.handle, &c);
    ASSERT_EQ(vexaSparseSetCudaPlatform(session.handle, session.plan, &c), vexaSparseNoError);
    ASSERT_EQ(setMethod(session, {Kind::Cg}), vexaSparseNoError);
    amg(o)(session);
    ASSERT_EQ(s.attach(session, Form::CsrZero), vexaSparseNoError);
    vexaSparseResult r{};
    EXPECT_EQ(session.execute(session.config(), r), vexaSparseFeatureNotImplemented);
    EXPECT_EQ(session.lastStatus(), "feature not implemented: amg hybrid gauss-seidel on this platform");
}

} // namespace
