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
    // The multigrid smoothers' passes over a square A, Dinv being a diagonal matrix of
    // the same platform (the inverse of A's diagonal): in one pass where the kind of
    // matrix can, else from the plain operations in turn (the two agree up to rounding).
    //
    // r <- Dinv (b - A x) and d <- s r; without Dinv r <- b - A x (and d <- s r when d
    // is given). With Dinv, d must be given: the plain way uses it as scratch.
    virtual void residual_(const Matrix<T>* Dinv, const Vector<T>& b, const Vector<T>& x, Vector<T>& r, T s,
                           Vector<T>* d) const {
        if (Dinv && !d) InternalException::raise("a scaled residual without its second output");
        Vector<T>& plain = Dinv ? *d : r;
        plain.copy_(b);
        mvm_(TransOp::NoTrans, T(-1), x, T(1), plain);
        if (Dinv) Dinv->mvm_(TransOp::NoTrans, T(1), plain, T(0), r);
        if (d) {
            d->copy_(r);
            d->scal_(s);
        }
    }
    // The first two steps of a polynomial smoother from x = 0: with d0 = c0 Dinv b and
    // r0 = Dinv b, r <- r0 - Dinv A d0, dn <- c1 d0 + c2 r and x <- d0 + dn. With last,
    // r and dn are left as scratch: only x counts.
    virtual void smoothStart_(const Matrix<T>& Dinv, const Vector<T>& b, T c0, T c1, T c2, bool /*last*/,
                              Vector<T>& r, Vector<T>& dn, Vector<T>& x) const {
        Dinv.mvm_(TransOp::NoTrans, T(1), b, T(0), r);
        Dinv.mvm_(TransOp::NoTrans, c0, b, T(0), x); // x holds d0 until the last pass
        mvm_(TransOp::NoTrans, T(1), x, T(0), dn);
        Dinv.mvm_(TransOp::NoTrans, T(-1), dn, T(1), r);
        dn.copy_(x);
        dn.scal_(c1);
        dn.axpy_(c2, r);
        x.axpy_(T(1), dn);
    }
    // One step of a polynomial smoother: r <- r - Dinv A d, dn <- c1 d + c2 r, and
    // x <- x + dn (x <- (x + d) + dn with addD). With last, r and dn are left as
    // scratch: only x counts.
    virtual void smoothStep_(const Matrix<T>& Dinv, const Vector<T>& d, T c1, T c2, bool addD, bool /*last*/,
                             Vector<T>& r, Vector<T>& dn, Vector<T>& x) const {
        mvm_(TransOp::NoTrans, T(1), d, T(0), dn);
        Dinv.mvm_(TransOp::NoTrans, T(-1), dn, T(1), r);
        dn.copy_(d);
        dn.scal_(c1);
        dn.axpy_(c2, r);
        if (addD) x.axpy_(T(1), d);
        x.axpy_(T(1), dn);
    }
    // A hybrid Gauss-Seidel sweep over a square A (forward or backward), x <- x +
    // M^-1 (b - A x), sequential within each thread's part of the rows; with zero x
    // starts at 0. scratch holds the values before the sweep. Host CSR matrices only.
    virtual void gaussSeidel_(const Matrix<T>& /*Dinv*/, const Vector<T>& /*b*/, bool /*forward*/,
                              bool /*zero*/, Vector<T>& /*x*/, Vector<T>& /*scratch*/) const {
        NotImplementedException::raise("gauss-seidel sweep");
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
