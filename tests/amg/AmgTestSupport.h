// Shared pieces of the multigrid tests: model problems, the conversion to the set-up's
// CSR type, and an AMG plan setter for the exported-interface helpers of the Krylov tests.
#pragma once

#include "krylov/KrylovTestSupport.h"
#include "pc/amg/csr.h"

#include <gmock/gmock.h>

namespace amgtest {

using namespace krylovtest;

// The 7-point Laplacian on a k x k x k grid.
template <typename T> Csr<T> poisson3D(int k) {
    std::vector<Entry> e;
    const auto at = [k](int x, int y, int z) { return (z * k + y) * k + x; };
    for (int z = 0; z < k; ++z)
        for (int y = 0; y < k; ++y)
            for (int x = 0; x < k; ++x) {
                const int i = at(x, y, z);
                e.push_back({i, i, 6.0});
                if (x > 0) e.push_back({i, at(x - 1, y, z), -1.0});
                if (x + 1 < k) e.push_back({i, at(x + 1, y, z), -1.0});
                if (y > 0) e.push_back({i, at(x, y - 1, z), -1.0});
                if (y + 1 < k) e.push_back({i, at(x, y + 1, z), -1.0});
                if (z > 0) e.push_back({i, at(x, y, z - 1), -1.0});
                if (z + 1 < k) e.push_back({i, at(x, y, z + 1), -1.0});
            }
    return fromEntries<T>(k * k * k, e);
}

template <typename T> pc::amg::Csr<T> toAmg(const Csr<T>& A) {
    pc::amg::Csr<T> M;
    M.m = M.n = A.n;
    M.rowPtr = A.rowPtr;
    M.colInd = A.colInd;
    M.val.assign(A.val.begin(), A.val.end());
    return M;
}

// A dense copy in double complex, row-major.
template <typename T> std::vector<std::vector<Wide>> dense(const pc::amg::Csr<T>& A) {
    std::vector<std::vector<Wide>> D(static_cast<size_t>(A.m), std::vector<Wide>(static_cast<size_t>(A.n)));
    for (int i = 0; i < A.m; ++i)
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q)
            D[i][A.colInd[q]] += wide(A.val[q]);
    return D;
}

inline vexaSparseAmgOptions amgDefaults() {
    vexaSparseHandle h = nullptr;
    vexaSparseAmgOptions o{};
    EXPECT_EQ(vexaSparseCreate(&h), vexaSparseNoError);
    EXPECT_EQ(vexaSparseAmgOptionsInit(h, &o), vexaSparseNoError);
    vexaSparseDestroy(h);
    return o;
}

// Classical coarsening with the hybrid Gauss-Seidel smoother.
inline vexaSparseAmgOptions classicalDefaults() {
    vexaSparseAmgOptions o = amgDefaults();
    o.coarsening = 1;
    o.smoother = 3;
    return o;
}

// A preconditioner setter for krylovtest::solve.
inline auto amg(vexaSparseAmgOptions o) {
    return [o](Session& s) {
        EXPECT_EQ(vexaSparseSetAmgPreconditioner(s.handle, s.plan, &o), vexaSparseNoError) << s.lastStatus();
    };
}

inline std::string report(Session& s) {
    char buf[4096] = {};
    EXPECT_EQ(vexaSparseGetPreconditionerReportString(s.handle, s.plan, buf, sizeof buf), vexaSparseNoError);
    return buf;
}

} // namespace amgtest
