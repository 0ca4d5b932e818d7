#include "preconditioners/AmgCycle.h"
#include "data/ScalarTypes.h"

#include "api/Exceptions.h"
#include "pc/amg/aggregation.h"
#include "pc/amg/sparse_ops.h"
#include "platform/Platform.h"
#include "preconditioners/AmgPlatform.h"

#include <utility>

namespace Iterative {

template <typename T>
AmgCycle<T>::AmgCycle(const Platform& platform, std::shared_ptr<Matrix<T>> A, pc::amg::HostHierarchy<T>&& h,
                      const AmgCycleSettings& settings)
    : platform_(platform), settings_(settings) {
    const int count = static_cast<int>(h.levels.size());
    levels_.resize(static_cast<std::size_t>(count));
    levels_[0].A = A;
    for (int l = 0; l < count; ++l) {
        pc::amg::HostLevel<T>& host = h.levels[l];
        Level& level = levels_[l];
        // The finest operator is A, whatever the hierarchy holds as its own.
        const int n = l > 0 ? host.A.m : A->m();
        const bool smoothed = l + 1 < count || !h.dense;
        if (l > 0) level.A = amgAdopt(platform_, std::move(host.A));
        if (smoothed) {
            level.rho = host.rho;
            level.forward = makeSmoother(level.A, host.dinv);
        }
        if (l + 1 < count) {
            level.P = amgAdopt(platform_, std::move(host.P));
            level.R = amgAdopt(platform_, std::move(host.R));
        }
        T* tag = nullptr;
        if (l > 0) {
            level.x = platform.makeVector(tag, n);
            level.b = platform.makeVector(tag, n);
        }
        if (smoothed) {
            level.r = platform.makeVector(tag, n);
            level.d = platform.makeVector(tag, n);
            level.t = platform.makeVector(tag, n);
        }
    }
    if (h.dense) coarseInverse_ = amgAdopt(platform_, std::move(h.coarseInverse));
}

template <typename T>
typename AmgCycle<T>::Smoother AmgCycle<T>::makeSmoother(std::shared_ptr<Matrix<T>> A,
                                                         const HostArray<T>& dinv) const {
    Smoother S;
    S.A = std::move(A);
    if (settings_.smoother == 2) {
        const pc::amg::Csr<T> host = amgHostCopy(platform_, *S.A);
        const pc::amg::Csr<T> B = pc::amg::scaleRows(dinv, host);
        std::vector<int> colours;
        const int count = pc::amg::colour(pc::amg::adjacencyGraph(host), colours);
        for (int c = 0; c < count; ++c) {
            std::vector<char> keep(colours.size());
            for (std::size_t i = 0; i < colours.size(); ++i)
                keep[i] = colours[i] == c;
            S.colourB.push_back(amgAdopt(platform_, pc::amg::selectRows(B, keep)));
            S.colourDinv.push_back(amgAdopt(platform_, pc::amg::diagonalMatrix(dinv, &keep)));
        }
    } else {
        S.Dinv = amgAdopt(platform_, pc::amg::diagonalMatrix<T>(dinv, nullptr), true);
    }
    return S;
}

// Real data: the transpose is the conjugate transpose.
template <typename T> TransOp effective(TransOp op) {
    if constexpr (!vexa::isComplex<T>)
        if (op == TransOp::Trans) return TransOp::ConjTrans;
    return op;
}

template <typename T>
const typename AmgCycle<T>::Smoother& AmgCycle<T>::smootherFor(const Level& level, TransOp op) const {
    if (op == TransOp::NoTrans) return level.forward;
    std::shared_ptr<Smoother>& slot = level.adjoint[op == TransOp::Trans ? 0 : 1];
    if (!slot) {
        const pc::amg::Csr<T> At =
            pc::amg::transpose(amgHostCopy(platform_, *level.A), op == TransOp::ConjTrans);
        HostArray<T> dinv;
        pc::amg::inverseDiagonal(At, dinv);
        slot = std::make_shared<Smoother>(makeSmoother(amgAdopt(platform_, pc::amg::Csr<T>(At)), dinv));
    }
    return *slot;
}

template <typename T> void AmgCycle<T>::apply(TransOp op, const Vector<T>& x, Vector<T>& y) const {
    cycle(0, effective<T>(op), x, y, true);
}

// x = M_l^-1 b for level l (zero: x starts at 0, otherwise x is the start).
template <typename T>
void AmgCycle<T>::cycle(int l, TransOp op, const Vector<T>& b, Vector<T>& x, bool zero) const {
    const Level& level = levels_[l];
    const bool last = l + 1 == static_cast<int>(levels_.size());
    if (last && coarseInverse_) {
        // The coarsest level is solved exactly: a second visit has nothing to add.
        if (zero) coarseInverse_->mvm_(op, T(1), b, T(0), x);
        return;
    }
    const Smoother& S = smootherFor(level, op);
    smooth(level, S, b, x, zero, true);
    if (!last) {
        const Level& next = levels_[l + 1];
        Vector<T>& r = *level.r;
        // r = b - op(A) x
        S.A->residual_(nullptr, b, x, r, T(0), nullptr);
        // Restriction and prolongation: R and P, or P^T and R^T for the plain transpose.
        if (op == TransOp::Trans)
            level.P->mvm_(TransOp::Trans, T(1), r, T(0), *next.b);
        else
            level.R->mvm_(TransOp::NoTrans, T(1), r, T(0), *next.b);
        cycle(l + 1, op, *next.b, *next.x, true);
        if (settings_.wCycle && !(l + 2 == static_cast<int>(levels_.size()) && coarseInverse_))
            cycle(l + 1, op, *next.b, *next.x, false);
        if (op == TransOp::Trans)
            level.R->mvm_(TransOp::Trans, T(1), *next.x, T(1), x);
        else
            level.P->mvm_(TransOp::NoTrans, T(1), *next.x, T(1), x);
    }
    smooth(level, S, b, x, false, false);
}

template <typename T>
void AmgCycle<T>::smooth(const Level& level, const Smoother& S, const Vector<T>& b, Vector<T>& x, bool zero,
                         bool pre) const {
    using R = vexa::Real<T>;
    Vector<T>& r = *level.r;
    Vector<T>* d = level.d.get();
    Vector<T>* dn = level.t.get();
    const TransOp N = TransOp::NoTrans; // the smoother's operators are already those of op(A)
    if (settings_.smoother == 3) {
        // Hybrid Gauss-Seidel: forward sweeps before the coarse correction, backward ones
        // after it, so that the cycle is symmetric (and its adjoint the same cycle on A^H).
        for (int sweep = 0; sweep < settings_.sweeps; ++sweep)
            S.A->gaussSeidel_(*S.Dinv, b, pre, zero && sweep == 0, x, *dn);
        return;
    }
    if (settings_.smoother == 2) {
        // Symmetric multicolour Gauss-Seidel: colours forward, then backward. Per colour c:
        // x_c += D_c^-1 (b - A x)_c = D_c^-1 b_c - B_c x.
        if (zero) x.fill_(T(0));
        const int colours = static_cast<int>(S.colourB.size());
        for (int sweep = 0; sweep < settings_.sweeps; ++sweep)
            for (int step = 0; step < 2 * colours - 1; ++step) {
                const int c = step < colours ? step : 2 * colours - 2 - step;
                S.colourDinv[c]->mvm_(N, T(1), b, T(0), *dn);
                S.colourB[c]->mvm_(N, T(-1), x, T(1), *dn);
                x.axpy_(T(1), *dn);
            }
        return;
    }
    if (settings_.smoother == 1) {
        const R omega = R(settings_.jacobiWeight > 0 ? settings_.jacobiWeight : 4.0 / (3.0 * level.rho));
        for (int sweep = 0; sweep < settings_.sweeps; ++sweep) {
            if (zero && sweep == 0) {
                S.Dinv->mvm_(N, T(omega), b, T(0), x); // x = omega D^-1 b
                continue;
            }
            // x += omega D^-1 (b - A x)
            S.A->residual_(S.Dinv.get(), b, x, r, T(omega), d);
            x.axpy_(T(1), *d);
        }
        return;
    }
    // Chebyshev over [rho / 10, rho] for the eigenvalues of D^-1 A (Saad, Iterative
    // Methods, algorithm 12.1, on the scaled system): r is the scaled residual
    // D^-1 (b - A x), d the step, and each step's product comes with its updates.
    const double upper = level.rho, lower = level.rho / 10;
    const double theta = (upper + lower) / 2, delta = (upper - lower) / 2, sigma = theta / delta;
    const T first(R(1 / theta));
    for (int sweep = 0; sweep < settings_.sweeps; ++sweep) {
        // The first step d = r / theta; from a nonzero x it joins x with the next pass,
        // from x = 0 the second step makes it in the same pass.
        bool pending = false;
        double rhoK = 1 / sigma;
        int k = 1;
        if (zero && sweep == 0) {
            if (settings_.degree == 1) {
                S.Dinv->mvm_(N, first, b, T(0), x);
                continue;
            }
            const double next = 1 / (2 * sigma - rhoK);
            S.A->smoothStart_(*S.Dinv, b, first, T(R(next * rhoK)), T(R(2 * next / delta)),
                              settings_.degree == 2, r, *dn, x);
            std::swap(d, dn);
            rhoK = next;
            k = 2;
        } else {
            S.A->residual_(S.Dinv.get(), b, x, r, first, d);
            pending = true;
        }
        for (; k < settings_.degree; ++k) {
            // r -= D^-1 A d; d = next rhoK d + (2 next / delta) r; x += d
            const double next = 1 / (2 * sigma - rhoK);
            S.A->smoothStep_(*S.Dinv, *d, T(R(next * rhoK)), T(R(2 * next / delta)), pending,
                             k + 1 == settings_.degree, r, *dn, x);
            pending = false;
            std::swap(d, dn);
            rhoK = next;
        }
        if (pending) x.axpy_(T(1), *d);
    }
}

template <typename T>
void AmgCycleOperator<T>::mvm_(TransOp op, T alpha, const Vector<T>& x, T beta, Vector<T>& y) const {
    if (alpha != T(1) || beta != T(0))
        InternalException::raise("amg cycle as an operator: alpha 1, beta 0 only");
    cycle_->apply(op, x, y);
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template class AmgCycle<T>;                                                                              \
    template class AmgCycleOperator<T>;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
