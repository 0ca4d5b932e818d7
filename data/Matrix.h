// Matrix<T>: the system matrix and the preconditioner operators as solvers and
// preconditioners see them, whatever memory they live in. The preconditioners
// build their operators themselves (preconditioners/), through the platform.
#pragma once

#include "api/Exceptions.h"
#include "data/CodeTypes.h"
#include "data/Vector.h"
#include "vexasparse.h"

#include <memory>
#include <string>
#include <utility>

namespace Iterative {

template <typename T> class Matrix {
public:
    virtual ~Matrix() = default;

    virtual int m() const = 0;
    virtual int n() const = 0;
    virtual PlatformType platform() const = 0;
    virtual std::string name() const = 0;

    // y <- alpha*op(A)*x + beta*y
    virtual void mvm_(TransOp, T, const Vector<T>&, T, Vector<T>&) const {
        NotImplementedException::raise("matrix vector multiply");
    }
    // y <- A*x for a square A, returning y.dot_(x), that is x^H A x (CG's p^H A p):
    // in one pass where the kind of matrix can, else the product and the inner
    // product one after the other. The two ways agree up to rounding.
    virtual T mvmDot_(const Vector<T>& x, Vector<T>& y) const {
        mvm_(TransOp::NoTrans, T(1), x, T(0), y);
        return y.dot_(x);
    }
    // r <- r + a*q, then z <- A*r for a square A, returning the new ||r|| and
    // z.dot_(r) (CG's residual update with a diagonal preconditioner's application
    // and rho): in one pass where the kind of matrix can, else in turn.
    virtual std::pair<vexa::Real<T>, T> axpyMvmDot_(T a, const Vector<T>& q, Vector<T>& r,
                                                    Vector<T>& z) const {
        const vexa::Real<T> norm = r.axpyNrm2_(a, q);
        return {norm, mvmDot_(r, z)};
    }
    // y <- op(A)^-1 * x for a triangular A
    virtual void trsv_(SideType, TransOp, DiagType, const Vector<T>&, Vector<T>&) const {
        NotImplementedException::raise("triangular matrix solver");
    }

    // One triangle of this matrix, sharing its storage: the view does not keep
    // this matrix alive.
    virtual std::shared_ptr<Matrix<T>> makeMatrixView_(SideType, DiagType) const {
        NotImplementedException::raise("matrix view");
    }
    // A new matrix holding the transpose, conjugated when conjugate is true and T complex.
    virtual std::shared_ptr<Matrix<T>> transpose_(bool) const { NotImplementedException::raise("transpose"); }
    virtual bool isValidFormat_() const { NotImplementedException::raise("format check"); }
};

} // namespace Iterative
