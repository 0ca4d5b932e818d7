// Shared pieces of the Krylov method tests: choosing a method for a plan, one
// solve through the exported interface, the shared matrices loaded once per
// precision, and a minimal-residual reference computed densely in double.
#pragma once

#include "solvers/SolverTestSupport.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace krylovtest {

using namespace solvertest;

enum class Kind { Cg, Bicg, Bicgstab, Bicgstabl, Gmres, Minres };

// A method with its one option (explicitTranspose, l or restart; ignored otherwise).
struct Method {
    Kind kind;
    int option = 0;
};

inline std::string methodName(const Method& m) {
    switch (m.kind) {
    case Kind::Cg:
        return "cg";
    case Kind::Bicg:
        return "bicg";
    case Kind::Bicgstab:
        return "bicgstab";
    case Kind::Bicgstabl:
        return "bicgstabl(" + std::to_string(m.option) + ")";
    case Kind::Gmres:
        return "gmres(" + std::to_string(m.option) + ")";
    default:
        return "minres";
    }
}

inline vexaSparseStatus setMethod(Session& s, const Method& m) {
    switch (m.kind) {
    case Kind::Cg:
        return vexaSparseSetCgSolver(s.handle, s.plan, nullptr);
    case Kind::Bicg: {
        const vexaSparseBicgOptions o{m.option};
        return vexaSparseSetBicgSolver(s.handle, s.plan, &o);
    }
    case Kind::Bicgstab:
        return vexaSparseSetBicgstabSolver(s.handle, s.plan, nullptr);
    case Kind::Bicgstabl: {
        const vexaSparseBicgstablOptions o{m.option};
        return vexaSparseSetBicgstablSolver(s.handle, s.plan, &o);
    }
    case Kind::Gmres: {
        const vexaSparseGmresOptions o{m.option};
        return vexaSparseSetGmresSolver(s.handle, s.plan, &o);
    }
    default:
        return vexaSparseSetMinresSolver(s.handle, s.plan, nullptr);
    }
}

// One execution of a method on a system; the history holds maxIterations + 1
// entries, of which iterations + 1 are written.
template <typename T> struct Solve {
    vexaSparseStatus status = vexaSparseNoError;
    vexaSparseResult result{};
    std::vector<double> history;
    std::string text;

    std::vector<double> written() const {
        return std::vector<double>(history.begin(), history.begin() + std::max(0, result.iterations) + 1);
    }
};

// Runs m on s (x taken as the initial guess when config.useInitialGuess is set).
// `preconditioner` is called on the session after the method is chosen.
template <typename T, typename Setup>
Solve<T> solve(System<T>& s, const Method& m, vexaSparseConfig config, Setup preconditioner,
               Form form = Form::CsrZero) {
    Session session;
    Solve<T> out;
    EXPECT_EQ(setMethod(session, m), vexaSparseNoError) << session.lastStatus();
    preconditioner(session);
    EXPECT_EQ(s.attach(session, form), vexaSparseNoError) << session.lastStatus();
    out.history.assign(static_cast<size_t>(config.maxIterations) + 1, -1.0);
    config.residualVector = out.history.data();
    out.status = session.execute(config, out.result);
    out.text = session.lastStatus();
    return out;
}

inline void noPreconditioner(Session&) {}
inline void jacobi(Session& s) {
    s.jacobi();
}

// A shared matrix, read once per precision for the whole test program.
template <typename T> const Csr<T>& shared(const std::string& name) {
    static std::map<std::string, std::unique_ptr<Csr<T>>> cache;
    auto& slot = cache[name];
    if (!slot) slot = std::make_unique<Csr<T>>(loadShared<T>(name));
    return *slot;
}

// The 2D convection-diffusion operator on an m x m grid (central differences,
// cell Peclet number `peclet`) plus a reaction term that varies from row to row,
// so that Jacobi is more than a scaling: nonsymmetric, with a positive definite
// symmetric part. In the complex precisions the couplings carry a phase and the
// diagonal an imaginary part, so A^H differs from A^T and M^-H from M^-1.
template <typename T> Csr<T> convectionDiffusion(int m, double peclet, double reaction = 0.0) {
    const bool complex = vexa::isComplex<T>;
    const Wide phase = complex ? std::polar(1.0, 0.4) : Wide(1.0);
    std::vector<Entry> e;
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < m; ++c) {
            const int i = r * m + c;
            e.push_back({i, i, Wide(4.0 + reaction * (i % 4), complex ? 0.3 * (i % 3) : 0.0)});
            if (c > 0) e.push_back({i, i - 1, -(1.0 + peclet) * phase});
            if (c + 1 < m) e.push_back({i, i + 1, -(1.0 - peclet) * std::conj(phase)});
            if (r > 0) e.push_back({i, i - m, -1.0});
            if (r + 1 < m) e.push_back({i, i + m, -1.0});
        }
    return fromEntries<T>(m * m, e);
}

// The Hermitian 2D Laplacian shifted by -shift I: indefinite once the shift
// passes its smallest eigenvalue.
template <typename T> Csr<T> shiftedPoisson(int m, double shift) {
    Csr<T> A = poisson2D<T>(m);
    for (int i = 0; i < A.n; ++i)
        for (int k = A.rowPtr[i]; k < A.rowPtr[i + 1]; ++k)
            if (A.colInd[k] == i) A.val[k] = narrow<T>(wide(A.val[k]) - shift);
    return A;
}

// min ||b - A y|| / ||b|| over y in the Krylov space K_k(A, b), for k = 0 ... kmax,
// by Arnoldi with modified Gram-Schmidt and a dense least-squares solve by Givens
// rotations, all in double: the residuals any minimal-residual method started from
// x = 0 without a preconditioner must reproduce.
template <typename T>
std::vector<double> minimalResiduals(const Csr<T>& A, const std::vector<T>& b, int kmax) {
    const size_t n = b.size();
    std::vector<std::vector<Wide>> V(1, std::vector<Wide>(n));
    double beta = 0;
    for (size_t i = 0; i < n; ++i)
        beta += std::norm(wide(b[i]));
    beta = std::sqrt(beta);
    for (size_t i = 0; i < n; ++i)
        V[0][i] = wide(b[i]) / beta;
    std::vector<double> out{1.0};
    std::vector<Wide> cs, sn;  // the rotations so far
    std::vector<Wide> g{beta}; // the rotated right-hand side
    for (int k = 0; k < kmax; ++k) {
        std::vector<Wide> w(n);
        for (int i = 0; i < A.n; ++i)
            for (int p = A.rowPtr[i]; p < A.rowPtr[i + 1]; ++p)
                w[i] += wide(A.val[p]) * V[k][A.colInd[p]];
        std::vector<Wide> h(static_cast<size_t>(k) + 2); // column k of the Hessenberg matrix
        for (int j = 0; j <= k; ++j) {
            for (size_t i = 0; i < n; ++i)
                h[j] += std::conj(V[j][i]) * w[i];
            for (size_t i = 0; i < n; ++i)
                w[i] -= h[j] * V[j][i];
        }
        double hn = 0;
        for (size_t i = 0; i < n; ++i)
            hn += std::norm(w[i]);
        hn = std::sqrt(hn);
        h[k + 1] = hn;
        for (int j = 0; j < k; ++j) {
            const Wide a = h[j], c = h[j + 1];
            h[j] = std::conj(cs[j]) * a + std::conj(sn[j]) * c;
            h[j + 1] = -sn[j] * a + cs[j] * c;
        }
        const double d = std::sqrt(std::norm(h[k]) + std::norm(h[k + 1]));
        cs.push_back(h[k] / d);
        sn.push_back(h[k + 1] / d);
        g.push_back(-sn[k] * g[k]);
        g[k] = std::conj(cs[k]) * g[k];
        out.push_back(std::abs(g[k + 1]) / beta);
        if (hn == 0) break;
        V.emplace_back(n);
        for (size_t i = 0; i < n; ++i)
            V[k + 1][i] = w[i] / hn;
    }
    return out;
}

} // namespace krylovtest
