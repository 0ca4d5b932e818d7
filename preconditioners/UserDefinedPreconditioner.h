// A preconditioner supplied by the caller: one application function per
// precision, called with the operation character, x's and y's elements and the
// caller's pointer.
#pragma once

#include "api/Exceptions.h"
#include "data/Matrix.h"
#include "data/Vector.h"
#include "preconditioners/Preconditioner.h"
#include "vexasparse.h"

namespace Iterative {

class UserDefinedPreconditioner : public PreconditionerBase<UserDefinedPreconditioner> {
public:
    UserDefinedPreconditioner(const vexaSparseUserDefinedOptions* options, void* userData)
        : options_(checked(options)), userData_(userData) {}
    std::string name() const override { return "user defined"; }
    void parameterCheck() const override {}

    template <typename T> void generate_(const Context&, const Platform&, const Matrix<T>&) {}
    template <typename T> void apply_(TransOp op, const Vector<T>& x, Vector<T>& y) const;

private:
    static vexaSparseUserDefinedOptions checked(const vexaSparseUserDefinedOptions* options) {
        if (options == nullptr) ArgumentException::raise("precondOpts != 0");
        return *options;
    }

    vexaSparseUserDefinedOptions options_;
    void* userData_;
};

} // namespace Iterative
