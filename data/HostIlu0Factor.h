// The ILU(0) factor of a host CSR matrix: one CSR matrix holding L (strictly
// lower entries, unit diagonal implied) and U (diagonal and upper entries),
// together with the level schedule of its two triangular solves. The schedule,
// and the copies of the factor's values in its execution order, are made once,
// when the factor is made, and shared with the triangular views of the factor,
// whose trsv_ solves through them with the OpenMP threads. Only the plain
// operation (NoTrans) is scheduled; the transposed solves, which walk the factor
// by columns, take the general CSR solve.
//
// The scheduled solve reads the copies: the factor's values must not change
// after analyse().
#pragma once

#include "data/HostCsrMatrix.h"
#include "pc/level_schedule.h"

#include <memory>

namespace Iterative {

template <typename T> class HostIlu0Factor : public HostCsrMatrixAlloc<T> {
public:
    using HostCsrMatrixAlloc<T>::HostCsrMatrixAlloc;

    // Analyses the factor; call once its rows are known to be sorted and to hold
    // their diagonals and its values are final, that is after the factorisation.
    void analyse(const pc::host::LevelScheduleOptions& options = {});

    struct Schedule {
        pc::host::LevelSchedule levels;
        pc::host::LevelValues<T> values;
    };
    const Schedule* schedule() const { return schedule_.get(); }

    // A view over this factor's arrays that solves through the schedule. Like
    // every view it does not keep the factor alive; it does keep the schedule.
    std::shared_ptr<Matrix<T>> makeMatrixView_(SideType side, DiagType diag) const override;

private:
    std::shared_ptr<const Schedule> schedule_;
};

template <typename T> class HostIlu0FactorView : public HostCsrMatrixRef<T> {
public:
    using Schedule = typename HostIlu0Factor<T>::Schedule;
    HostIlu0FactorView(const HostIlu0Factor<T>& factor, std::shared_ptr<const Schedule> schedule);

    // The triangle and diagonal kind come from the descriptor, as for every view.
    void trsv_(SideType side, TransOp op, DiagType diag, const Vector<T>& x, Vector<T>& y) const override;

private:
    std::shared_ptr<const Schedule> schedule_;
};

} // namespace Iterative
