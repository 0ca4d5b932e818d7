// The residual history: give the configuration an array of maxIterations + 1 doubles
// and each iteration writes its relative residual there (element 0 for the start
// vector). The relative residual is ||b - A x|| / ||b - A x0||: relative to the
// initial residual, so a second solve that starts from a good guess (useInitialGuess)
// again starts its history at 1. Also shows complex double data.
//
//   build: c++ -std=c++17 residual_history.cpp $(pkg-config --cflags --libs vexasparse)
#include <vexasparse.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace {

using Complex = std::complex<double>;

struct Tridiagonal { // complex nonsymmetric: (lower, diagonal, upper) on every row
    int n;
    Complex lower, diagonal, upper;
    std::vector<int> rowPtr, colInd;
    std::vector<vexaSparseComplexDouble> values;

    Tridiagonal(int size, Complex l, Complex d, Complex u) : n(size), lower(l), diagonal(d), upper(u) {
        rowPtr.push_back(0);
        for (int i = 0; i < n; ++i) {
            for (int j = i - 1; j <= i + 1; ++j) {
                if (j < 0 || j >= n) continue;
                const Complex v = j < i ? l : j == i ? d : u;
                colInd.push_back(j);
                values.push_back({v.real(), v.imag()});
            }
            rowPtr.push_back(static_cast<int>(colInd.size()));
        }
    }

    double residualNorm(const std::vector<vexaSparseComplexDouble>& x,
                        const std::vector<vexaSparseComplexDouble>& b) const {
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            Complex r(b[i].re, b[i].im);
            for (int k = rowPtr[i]; k < rowPtr[i + 1]; ++k)
                r -= Complex(values[k].re, values[k].im) * Complex(x[colInd[k]].re, x[colInd[k]].im);
            sum += std::norm(r);
        }
        return std::sqrt(sum);
    }
};

// One BiCGSTAB solve with Jacobi; prints the history and checks it against the result.
bool solve(vexaSparseHandle handle, const Tridiagonal& A, std::vector<vexaSparseComplexDouble>& x,
           const std::vector<vexaSparseComplexDouble>& b, bool initialGuess) {
    vexaSparsePlan plan;
    vexaSparseCreatePlan(handle, &plan);
    vexaSparseSetBicgstabSolver(handle, plan, nullptr);
    vexaSparseSetJacobiPreconditioner(handle, plan, nullptr);
    vexaSparseSetZcsrData(handle, plan, nullptr, A.n, static_cast<int>(A.values.size()), A.values.data(),
                          A.rowPtr.data(), A.colInd.data(), x.data(), b.data());
    vexaSparseConfig config;
    vexaSparseConfigInit(handle, &config);
    config.relativeTolerance = 1e-10;
    config.maxIterations = 200;
    std::vector<double> history(config.maxIterations + 1, -1.0);
    config.residualVector = history.data();
    config.useInitialGuess = initialGuess;

    const double initial = A.residualNorm(x, b); // x is the start vector when initialGuess is set
    vexaSparseResult result;
    const vexaSparseStatus status = vexaSparseExecutePlan(handle, plan, &config, &result);
    char text[1024];
    vexaSparseGetLastStatusString(handle, text, sizeof text);
    std::printf("%s\n  ||r0|| = %g, history:", text, result.initialResidual);
    for (int k = 0; k <= result.iterations; ++k)
        std::printf(" %.2g", history[k]);
    std::printf("\n");
    vexaSparseDestroyPlan(plan);

    const double final = A.residualNorm(x, b);
    std::printf("  recomputed ||b - A x|| / ||r0|| = %g\n", final / initial);
    const bool ok = status == vexaSparseNoError && std::abs(history[0] - 1) < 1e-15 &&
                    history[result.iterations] == result.relativeResidual &&
                    history[result.iterations + 1] == -1.0 && // nothing written past the last iteration
                    std::abs(result.initialResidual - initial) <= 1e-12 * initial && final / initial < 1e-9;
    return ok;
}

} // namespace

int main() {
    const Tridiagonal A(500, Complex(-1, 0.5), Complex(4, 1), Complex(-2, -0.25));
    std::vector<vexaSparseComplexDouble> b(A.n), x(A.n);
    for (int i = 0; i < A.n; ++i)
        b[i] = {1.0, (i % 3) - 1.0};
    vexaSparseHandle handle;
    vexaSparseCreate(&handle);
    bool ok = solve(handle, A, x, b, false);
    // Start again from the answer, slightly disturbed: the history again starts at 1.
    for (int i = 0; i < A.n; i += 10)
        x[i].re += 1e-3;
    ok = ok && solve(handle, A, x, b, true);
    vexaSparseDestroy(handle);
    std::puts(ok ? "converged and checked" : "FAILED");
    return ok ? 0 : 1;
}
