// The multigrid cycle on the platform's matrices and vectors: one V- or W-cycle from a
// zero start per application. Each level keeps its operator A, the prolongator P and
// restriction R = P^H, and its smoother's operators: A and D^-1 (Jacobi and Chebyshev,
// whose passes are the matrix's fused smoothing operations, and hybrid Gauss-Seidel),
// and per colour the rows of B = D^-1 A and D^-1 of that colour (multicolour
// Gauss-Seidel).
//
// The transposed applications run the adjoint cycle: the adjoint of a V-cycle whose
// pre- and post-smoother are the same symmetric sweep is the same cycle on A^H with
// the smoothers built from A^H (and, for the plain transpose of complex data, with P
// and R transposed without conjugation). Those smoothers are built at the first
// transposed application.
#pragma once

#include "data/Matrix.h"
#include "data/Vector.h"
#include "pc/amg/hierarchy.h"

#include <memory>
#include <string>
#include <vector>

namespace Iterative {

class Platform;

struct AmgCycleSettings {
    bool wCycle = false;
    int smoother = 0; // 0 Chebyshev, 1 Jacobi, 2 symmetric multicolour Gauss-Seidel, 3 hybrid Gauss-Seidel
    int sweeps = 1;
    int degree = 2;
    double jacobiWeight = 0; // 0: 4 / (3 rho)
};

template <typename T> class AmgCycle {
public:
    // A is the platform's matrix the hierarchy was built from (it becomes the finest
    // level's operator); the coarser levels are adopted on its platform.
    AmgCycle(const Platform& platform, std::shared_ptr<Matrix<T>> A, pc::amg::HostHierarchy<T>&& hierarchy,
             const AmgCycleSettings& settings);

    // y = op(M^-1) x; x and y do not overlap.
    void apply(TransOp op, const Vector<T>& x, Vector<T>& y) const;

private:
    struct Smoother {
        std::shared_ptr<Matrix<T>> A; // op(A) of the level
        std::shared_ptr<Matrix<T>> Dinv;
        std::vector<std::shared_ptr<Matrix<T>>> colourB;
        std::vector<std::shared_ptr<Matrix<T>>> colourDinv;
    };
    struct Level {
        std::shared_ptr<Matrix<T>> A, P, R;
        Smoother forward;
        // For Trans and ConjTrans, built on first use.
        mutable std::shared_ptr<Smoother> adjoint[2];
        double rho = 0;
        std::shared_ptr<Vector<T>> x, b, r, d, t;
    };

    Smoother makeSmoother(std::shared_ptr<Matrix<T>> A, const Iterative::HostArray<T>& dinv) const;
    const Smoother& smootherFor(const Level& level, TransOp op) const;
    void cycle(int l, TransOp op, const Vector<T>& b, Vector<T>& x, bool zero) const;
    // pre: before the coarse correction (Gauss-Seidel's forward sweeps).
    void smooth(const Level& level, const Smoother& S, const Vector<T>& b, Vector<T>& x, bool zero,
                bool pre) const;

    // The plan's platform, which outlives the preconditioner's generated state.
    const Platform& platform_;
    AmgCycleSettings settings_;
    std::vector<Level> levels_;
    std::shared_ptr<Matrix<T>> coarseInverse_;
};

// The cycle as an operator of its size on the host, y = op(M^-1) x (alpha 1, beta 0
// only): for a platform that applies a host operator to each rank's rows.
template <typename T> class AmgCycleOperator : public Matrix<T> {
public:
    AmgCycleOperator(std::shared_ptr<const AmgCycle<T>> cycle, int n) : cycle_(std::move(cycle)), n_(n) {}
    int m() const override { return n_; }
    int n() const override { return n_; }
    PlatformType platform() const override { return PlatformType::Host; }
    std::string name() const override { return "amg cycle"; }
    void mvm_(TransOp op, T alpha, const Vector<T>& x, T beta, Vector<T>& y) const override;

private:
    std::shared_ptr<const AmgCycle<T>> cycle_;
    int n_;
};

} // namespace Iterative
