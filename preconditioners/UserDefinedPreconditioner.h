// A preconditioner supplied by the caller: one application function per
// precision, called with the operation character, x's and y's elements and the
// caller's pointer.
#pragma once

#include "api/Exceptions.h"
#include "data/Matrix.h"
#include "data/Vector.h"
#include "platform/Platform.h"
#include "preconditioners/Preconditioner.h"
#include "vexasparse.h"

namespace Iterative {

class UserDefinedPreconditioner : public PreconditionerBase<UserDefinedPreconditioner> {
public:
    UserDefinedPreconditioner(const vexaSparseUserDefinedOptions* options, void* userData)
        : options_(checked(options)), userData_(userData) {}
    std::string name() const override { return "user defined"; }
    void parameterCheck() const override {}

    // On a platform whose processes must end alike, a missing function is reported
    // now, where the processes agree on failures, rather than by one of them alone
    // in the middle of the solve.
    template <typename T> void generate_(const Context&, const Platform& platform, const Matrix<T>&) {
        if (platform.stopsTogether()) requireFunction<T>();
    }
    template <typename T> void apply_(TransOp op, const Vector<T>& x, Vector<T>& y) const;

private:
    // Raises the preconditioner error when the function of precision T is missing.
    template <typename T> void requireFunction() const;
    static vexaSparseUserDefinedOptions checked(const vexaSparseUserDefinedOptions* options) {
        if (options == nullptr) ArgumentException::raise("precondOpts != 0");
        return *options;
    }

    vexaSparseUserDefinedOptions options_;
    void* userData_;
};

} // namespace Iterative
