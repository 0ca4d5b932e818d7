// The per-precision overrides of Platform, forwarded to one member template of
// each concrete platform (prepare_, makeVector_, makeCsrMatrix_, hostCsr_, adopt_,
// beforeSolve_, afterSolve_), so that every platform writes its preparation once
// over the four scalar types.
#pragma once

#include "platform/Platform.h"

#include "data/ScalarTypes.h"
#include <utility>

namespace Iterative {

// Derived must be the class that derives from PlatformBase<Derived>, since self() casts to it. The
// using-declarations keep Platform's non-virtual templates prepareData, beforeSolve and afterSolve
// visible next to the overrides declared here, which would otherwise hide them by name. The
// inherited constructor takes the Context unchanged.
template <typename Derived> class PlatformBase : public Platform {
public:
    using Platform::afterSolve;
    using Platform::beforeSolve;
    using Platform::Platform;
    using Platform::prepareData;

// Each per-precision hook calls Derived's beforeSolve_ or afterSolve_ for the same T. A Derived
// that declares neither reaches the empty templates below.
#define VEXA_FORWARD_HOOKS(T)                                                                                \
    void beforeSolve(const CallerVectors<T>& caller) override {                                              \
        self().beforeSolve_(caller);                                                                         \
    }                                                                                                        \
    void afterSolve(const CallerVectors<T>& caller) override {                                               \
        self().afterSolve_(caller);                                                                          \
    }
    // One pair of overrides for each scalar type VEXA_FOR_EACH_SCALAR lists. The forwards that
    // follow cover prepareData for COO, CSR, CSC and matrix-free data, and the makeVector,
    // makeCsrMatrix, hostCsr and adopt factories. prepareData for distributed CSR data and
    // rankOperator are not forwarded, so Platform's own versions of those stay in force.
    VEXA_FOR_EACH_SCALAR(VEXA_FORWARD_HOOKS)
#undef VEXA_FORWARD_HOOKS

#define VEXA_FORWARD(T)                                                                                      \
    void prepareData(const CooDataFormat<T>& f) override {                                                   \
        self().prepare_(f);                                                                                  \
    }                                                                                                        \
    void prepareData(const CsrDataFormat<T>& f) override {                                                   \
        self().prepare_(f);                                                                                  \
    }                                                                                                        \
    void prepareData(const CscDataFormat<T>& f) override {                                                   \
        self().prepare_(f);                                                                                  \
    }                                                                                                        \
    void prepareData(const MatrixFreeDataFormat<T>& f) override {                                            \
        self().prepare_(f);                                                                                  \
    }                                                                                                        \
    std::shared_ptr<Vector<T>> makeVector(T* tag, int n) const override {                                    \
        return self().makeVector_(tag, n);                                                                   \
    }                                                                                                        \
    std::shared_ptr<Matrix<T>> makeCsrMatrix(T* tag, int n, int nnz, IndexType index) const override {       \
        return self().makeCsrMatrix_(tag, n, nnz, index);                                                    \
    }                                                                                                        \
    std::shared_ptr<const HostCsrMatrix<T>> hostCsr(const Matrix<T>& A) const override {                     \
        return self().hostCsr_(A);                                                                           \
    }                                                                                                        \
    std::shared_ptr<Matrix<T>> adopt(std::shared_ptr<HostCsrMatrix<T>> M) const override {                   \
        return self().adopt_(std::move(M));                                                                  \
    }
    VEXA_FOR_EACH_SCALAR(VEXA_FORWARD)
#undef VEXA_FORWARD

protected:
    // The hooks of a platform that solves on the caller's own arrays: nothing to do.
    // A platform hides them with its own.
    template <typename T> void beforeSolve_(const CallerVectors<T>&) {}
    // Reached through self() only when Derived declares no member of the same name. Hiding is per
    // name, so a Derived that declares beforeSolve_ alone still gets this empty afterSolve_.
    template <typename T> void afterSolve_(const CallerVectors<T>&) {}

private:
    // Valid only while the object's dynamic type is Derived. The const overload serves the const
    // factories makeVector, makeCsrMatrix, hostCsr and adopt.
    Derived& self() {
        return static_cast<Derived&>(*this);
    }
    const Derived& self() const {
        return static_cast<const Derived&>(*this);
    }
};

} // namespace Iterative
