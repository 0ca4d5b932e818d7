// Every method with the preconditioners that act on each rank's diagonal block, on
// the MPI platform against the host platform: with one rank the block is the whole
// matrix and the iterations must match the host's exactly; with more, Jacobi and no
// preconditioner are the same operators as on the host (only the order of the sums
// changes), the others become block Jacobi across ranks. Each x is checked by its
// true residual recomputed in double from the gathered x.
#include "Catalogue.h"
#include "mpi/MpiTestSupport.h"

namespace mpitest {
namespace {

enum class Pc { None, Jacobi, BlockJacobi, Ilu0, Ainv, Fainv, Amg, AmgClassical };

std::string pcName(Pc pc) {
    switch (pc) {
    case Pc::None:
        return "none";
    case Pc::Jacobi:
        return "jacobi";
    case Pc::BlockJacobi:
        return "blockjacobi";
    case Pc::Ilu0:
        return "ilu0";
    case Pc::Ainv:
        return "ainv";
    case Pc::Amg:
    case Pc::AmgClassical:
        return "amg";
    default:
        return "fainv";
    }
}

// Sets the preconditioner through its catalogue entry (its options' defaults, block
// size 4 for block Jacobi); none leaves the plan as it is.
void setPc(Session& s, Pc pc) {
    if (pc == Pc::None) return;
    namespace catalogue = vexasparse::catalogue;
    const catalogue::Entry* entry = catalogue::find(catalogue::Kind::Preconditioner, pcName(pc));
    ASSERT_NE(entry, nullptr) << pcName(pc);
    catalogue::Settings settings;
    if (pc == Pc::BlockJacobi) settings.blockSize = 4;
    if (pc == Pc::AmgClassical) {
        settings.coarsening = 1;
        settings.smoother = 3; // hybrid Gauss-Seidel: each rank's cycle on its host rows
    }
    ASSERT_EQ(entry->set(s.handle, s.plan, settings), vexaSparseNoError) << s.lastStatus();
}

struct Case {
    Method method;
    Pc pc;
    Blocks blocks;
};

// The Hermitian methods run on a generated 2D Laplacian (phased in the
// complex precisions), the others on a nonsymmetric convection-diffusion operator whose
// A^H differs from A^T in the complex precisions, so that BiCG's transposed products
// and their reversed halo exchange are checked.
template <typename T> const Csr<T>& systemFor(const Method& m) {
    static const Csr<T> hermitian = poisson2D<T>(24);
    static const Csr<T> general = convectionDiffusion<T>(24, 0.3, 1.0);
    return m.kind == Kind::Cg || m.kind == Kind::Minres ? hermitian : general;
}

// The distributed solve of A x = b against the host's; `close` asks the solution to
// be the host's within the tolerance (for well-conditioned systems).
template <typename T>
void check(const Case& c, const Csr<T>& A, double tolerance, bool close, const std::string& on) {
    const std::vector<T> b = rhs<T>(A.n);
    Session any;
    vexaSparseConfig config = any.config();
    config.relativeTolerance = tolerance;
    config.maxIterations = 3000;
    const auto pc = [&](Session& s) { setPc(s, c.pc); };
    const std::vector<int> rows = blockSizes(A.n, c.blocks);
    const Outcome<T> host = solveOnHost(A, b, c.method, pc, config);
    const Outcome<T> dist = solveDistributed(A, b, rows, c.method, pc, config);
    const std::string what = methodName(c.method) + " with " + pcName(c.pc) + " on " + on + ", " +
                             std::to_string(size()) + " ranks, blocks " +
                             std::to_string(static_cast<int>(c.blocks));

    EXPECT_TRUE(sameOnAllRanks(dist.text)) << what << ": " << dist.text;
    EXPECT_TRUE(sameOnAllRanks(dist.result.iterations)) << what;
    const bool oneBlock = size() == 1;
    const bool sameOperator = oneBlock || c.pc == Pc::None || c.pc == Pc::Jacobi;
    if (oneBlock) {
        EXPECT_EQ(dist.status, host.status) << what << ": " << dist.text << " / host: " << host.text;
        EXPECT_EQ(dist.result.iterations, host.result.iterations) << what;
        EXPECT_EQ(dist.result.flag, host.result.flag) << what;
    }
    if (host.status != vexaSparseNoError) return; // the host's failure is the host tests' business
    ASSERT_EQ(dist.status, vexaSparseNoError) << what << ": " << dist.text;
    EXPECT_LE(trueResidual(A, dist.x, b), 10 * config.relativeTolerance) << what;
    if (close) {
        EXPECT_LE(distance(dist.x, host.x), 1e3 * config.relativeTolerance) << what;
    }
    if (sameOperator) {
        const int slack = std::max(2, host.result.iterations / 10);
        EXPECT_NEAR(dist.result.iterations, host.result.iterations, slack) << what;
    }
}

template <typename T> void check(const Case& c) {
    check<T>(c, systemFor<T>(c.method), reachable<T>(), true, "a generated system");
}

const std::vector<Method> methods = {{Kind::Cg},       {Kind::Bicg, 0},      {Kind::Bicg, 1},
                                     {Kind::Bicgstab}, {Kind::Bicgstabl, 2}, {Kind::Gmres, 20},
                                     {Kind::Minres}};
const std::vector<Pc> blockPcs = {Pc::None, Pc::Jacobi, Pc::BlockJacobi, Pc::Ilu0,
                                  Pc::Ainv, Pc::Fainv,  Pc::Amg,         Pc::AmgClassical};

// FAINV and MINRES need a Hermitian positive definite preconditioner: FAINV only on
// the Hermitian system, MINRES only with the diagonal ones.
bool applies(const Method& m, Pc pc) {
    const bool hermitian = m.kind == Kind::Cg || m.kind == Kind::Minres;
    if (pc == Pc::Fainv && !hermitian) return false;
    if (m.kind == Kind::Minres && (pc == Pc::Ilu0 || pc == Pc::Ainv)) return false;
    return true;
}

TEST(MpiSolve, every_method_and_block_preconditioner_in_double) {
    for (const Method& m : methods)
        for (Pc pc : blockPcs)
            if (applies(m, pc)) check<double>({m, pc, Blocks::Even});
}

TEST(MpiSolve, uneven_and_empty_row_blocks) {
    for (Blocks blocks : {Blocks::Uneven, Blocks::EmptyRanks})
        for (const Method& m : {Method{Kind::Cg}, Method{Kind::Bicg, 0}, Method{Kind::Gmres, 20}})
            for (Pc pc : {Pc::Jacobi, Pc::Ilu0, Pc::Amg, Pc::AmgClassical})
                check<double>({m, pc, blocks});
}

// The shared collection: the Hermitian methods on an SPD Laplacian (gr_30_30), the
// general ones on a nonsymmetric reservoir matrix (sherman1) and, in complex, on a
// complex nonsymmetric one (young1c).
TEST(MpiSolve, every_method_and_block_preconditioner_on_shared_matrices) {
    const std::vector<std::pair<std::string, std::vector<Method>>> tables = {
        {"gr_30_30.mtx", {{Kind::Cg}, {Kind::Minres}}},
        {"sherman1.mtx",
         {{Kind::Bicg, 0}, {Kind::Bicg, 1}, {Kind::Bicgstab}, {Kind::Bicgstabl, 2}, {Kind::Gmres, 20}}},
    };
    for (const auto& [name, ms] : tables)
        for (const Method& m : ms)
            for (Pc pc : blockPcs)
                if (applies(m, pc))
                    check<double>({m, pc, Blocks::Even}, shared<double>(name), 1e-8, false, name);
    for (const Method& m : {Method{Kind::Bicg, 0}, Method{Kind::Bicgstab}, Method{Kind::Gmres, 20}})
        for (Pc pc : {Pc::Jacobi, Pc::Ilu0})
            check<vexa::Complex<double>>({m, pc, Blocks::Uneven},
                                         shared<vexa::Complex<double>>("young1c.mtx"), 1e-8, false,
                                         "young1c.mtx");
}

template <typename T> class MpiPrecisions : public ::testing::Test {};
TYPED_TEST_SUITE(MpiPrecisions, Precisions);

TYPED_TEST(MpiPrecisions, each_method_with_a_block_preconditioner) {
    const std::vector<Case> cases = {
        {{Kind::Cg}, Pc::Jacobi, Blocks::Even},         {{Kind::Minres}, Pc::None, Blocks::Uneven},
        {{Kind::Bicg, 0}, Pc::None, Blocks::Even},      {{Kind::Bicgstab}, Pc::Ilu0, Blocks::EmptyRanks},
        {{Kind::Bicgstabl, 2}, Pc::Ainv, Blocks::Even}, {{Kind::Gmres, 20}, Pc::BlockJacobi, Blocks::Uneven},
        {{Kind::Cg}, Pc::Amg, Blocks::EmptyRanks},      {{Kind::Bicg, 1}, Pc::Amg, Blocks::Uneven},
        {{Kind::Cg}, Pc::AmgClassical, Blocks::Uneven}};
    for (const Case& c : cases)
        check<TypeParam>(c);
}

// One-based indices in the caller's arrays give the same solve.
TEST(MpiSolve, one_based_blocks) {
    const Csr<double>& A = systemFor<double>(Method{Kind::Bicgstab});
    const std::vector<double> b = rhs<double>(A.n);
    Session any;
    vexaSparseConfig config = any.config();
    config.relativeTolerance = 1e-10;
    const auto pc = [](Session& s) { setPc(s, Pc::Ilu0); };
    const std::vector<int> rows = blockSizes(A.n, Blocks::Uneven);
    const Outcome<double> zero = solveDistributed(A, b, rows, Method{Kind::Bicgstab}, pc, config, 0);
    const Outcome<double> one = solveDistributed(A, b, rows, Method{Kind::Bicgstab}, pc, config, 1);
    ASSERT_EQ(one.status, vexaSparseNoError) << one.text;
    EXPECT_EQ(one.result.iterations, zero.result.iterations);
    EXPECT_EQ(one.x, zero.x);
}

} // namespace
} // namespace mpitest
