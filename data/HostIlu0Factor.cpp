/*
 * Builds the level schedule of an ILU(0) factor and the triangular views that solve through it.
 * analyse() derives the levels from the factor's pattern and copies the values into their
 * execution order. makeMatrixView_ gives each view a shared pointer to that schedule and records
 * the triangle and diagonal kind in the view's descriptor. A view's trsv_ reads those codes back
 * and uses level_trsv only when they and the index base match what the schedule covers; otherwise
 * it takes the general CSR solve.
 */
#include "data/HostIlu0Factor.h"
#include "data/ScalarTypes.h"

namespace Iterative {

template <typename T> void HostIlu0Factor<T>::analyse(const pc::host::LevelScheduleOptions& options) {
    // The schedule is built in full before it is assigned, so a view made earlier keeps the
    // schedule it holds, and a repeated analyse() does not disturb it.
    auto schedule = std::make_shared<Schedule>();
    schedule->levels =
        pc::host::level_schedule(this->m(), this->index().toInt(), this->rowPtr(), this->colInd(), options);
    // These are copies, so any later change to val() is invisible to scheduled solves.
    schedule->values = pc::host::level_values(schedule->levels, this->val());
    schedule_ = std::move(schedule);
}

template <typename T>
std::shared_ptr<Matrix<T>> HostIlu0Factor<T>::makeMatrixView_(SideType side, DiagType diag) const {
    // Without a prior analyse() there is no schedule, and the plain CSR view, with its general
    // solve, is returned.
    if (!schedule_) return HostCsrMatrix<T>::makeMatrixView_(side, diag);
    auto view = std::make_shared<HostIlu0FactorView<T>>(*this, schedule_);
    // trsv_ reads these three codes back to choose between the scheduled and the general solve.
    char* code = view->descriptor()->code;
    code[0] = MatrixType(MatrixType::Triangular).blasChar();
    code[1] = side.blasChar();
    code[2] = diag.blasChar();
    return view;
}

template <typename T>
HostIlu0FactorView<T>::HostIlu0FactorView(const HostIlu0Factor<T>& factor,
                                          std::shared_ptr<const Schedule> schedule)
    // A view may write into the arrays it presents, as every host view can.
    : HostCsrMatrixRef<T>(factor.m(), factor.n(), factor.nnz(), const_cast<T*>(factor.val()),
                          const_cast<int*>(factor.rowPtr()), const_cast<int*>(factor.colInd()),
                          factor.index()),
      schedule_(std::move(schedule)) {}

template <typename T>
void HostIlu0FactorView<T>::trsv_(SideType side, TransOp op, DiagType diag, const Vector<T>& x,
                                  Vector<T>& y) const {
    const char* code = this->descriptor()->code;
    const bool triangular = code[0] == MatrixType(MatrixType::Triangular).blasChar();
    // Both letter cases are accepted, as BLAS-style codes allow.
    const bool lower = code[1] == 'L' || code[1] == 'l';
    const bool upper = code[1] == 'U' || code[1] == 'u';
    const bool unit = code[2] == 'U' || code[2] == 'u';
    const bool nonUnit = code[2] == 'N' || code[2] == 'n';
    // Anything the schedule does not cover, a rewritten descriptor included,
    // takes the general solve, which also reports corrupted codes.
    if (op != TransOp::NoTrans || !triangular || !(lower || upper) || !(unit || nonUnit) ||
        this->index().toInt() != schedule_->levels.base) {
        HostCsrMatrix<T>::trsv_(side, op, diag, x, y);
        return;
    }
    // Lower and unit come from the descriptor; the side and diag arguments play no part in this
    // path.
    pc::host::level_trsv(schedule_->levels, schedule_->values, lower, unit, this->val(), this->rowPtr(),
                         this->colInd(), x.val(), y.val());
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template class HostIlu0Factor<T>;                                                                        \
    template class HostIlu0FactorView<T>;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
