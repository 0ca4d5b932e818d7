// Matrix<T>: the system matrix and the preconditioner operators as solvers and
// preconditioners see them, whatever memory they live in. Each factory builds a
// preconditioner's operator on the platform of this matrix.
#pragma once

#include "api/Exceptions.h"
#include "data/CodeTypes.h"
#include "data/Vector.h"
#include "vexasparse.h"

#include <memory>
#include <string>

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
    // y <- op(A)^-1 * x for a triangular A
    virtual void trsv_(SideType, TransOp, DiagType, const Vector<T>&, Vector<T>&) const {
        NotImplementedException::raise("triangular matrix solver");
    }

    virtual std::shared_ptr<Matrix<T>> makeJacobi_(const vexaSparseJacobiOptions&) const {
        NotImplementedException::raise("jacobi preconditioner");
    }
    virtual std::shared_ptr<Matrix<T>> makeBlockJacobi_(const vexaSparseBlockjacobiOptions&) const {
        NotImplementedException::raise("block jacobi preconditioner");
    }
    virtual std::shared_ptr<Matrix<T>> makeIlu0_(const vexaSparseIlu0Options&) const {
        NotImplementedException::raise("ilu0 preconditioner");
    }
    virtual std::shared_ptr<Matrix<T>> makeAinv_(const vexaSparseAinvOptions&) const {
        NotImplementedException::raise("ainv preconditioner");
    }
    virtual std::shared_ptr<Matrix<T>> makeFactorizedAinv_(const vexaSparseFainvOptions&) const {
        NotImplementedException::raise("factorized ainv preconditioner");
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
