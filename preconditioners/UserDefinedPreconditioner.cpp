/*
 * Calls the caller's application function for the vector's precision. A per-precision traits
 * struct picks that function at compile time and also gives the public element type and the error
 * text. requireFunction lets generation report a missing function early, and apply_ checks again
 * at every call.
 */
#include "preconditioners/UserDefinedPreconditioner.h"
#include "data/ScalarTypes.h"

namespace Iterative {

namespace {

// The caller's function for precision T, its public element type and the text
// reported when it is missing.
template <typename T> struct UserFunction;
template <> struct UserFunction<float> {
    using Public = float;
    static auto get(const vexaSparseUserDefinedOptions& o) { return o.singleFunction; }
    static constexpr const char* missing =
        "invalid function pointer to single precision application function";
};
template <> struct UserFunction<double> {
    using Public = double;
    static auto get(const vexaSparseUserDefinedOptions& o) { return o.doubleFunction; }
    static constexpr const char* missing =
        "invalid function pointer to double precision application function";
};
// The complex cases pass elements as the library's public complex records; apply_ checks their
// size against the internal type.
template <> struct UserFunction<vexa::Complex<float>> {
    using Public = vexaSparseComplexFloat;
    static auto get(const vexaSparseUserDefinedOptions& o) { return o.singleComplexFunction; }
    static constexpr const char* missing =
        "invalid function pointer to single precision complex application function";
};
template <> struct UserFunction<vexa::Complex<double>> {
    using Public = vexaSparseComplexDouble;
    static auto get(const vexaSparseUserDefinedOptions& o) { return o.doubleComplexFunction; }
    static constexpr const char* missing =
        "invalid function pointer to double precision complex application function";
};

} // namespace

template <typename T> void UserDefinedPreconditioner::requireFunction() const {
    if (UserFunction<T>::get(options_) == nullptr) PreconditionerException::raise(UserFunction<T>::missing);
}

template <typename T>
void UserDefinedPreconditioner::apply_(TransOp op, const Vector<T>& x, Vector<T>& y) const {
    using F = UserFunction<T>;
    using P = typename F::Public;
    // x and y are reinterpreted in place, not copied, so equal element sizes keep each element
    // where the function expects it.
    static_assert(sizeof(P) == sizeof(T), "public and internal element layouts must agree");
    const auto function = F::get(options_);
    // Needed because generate_ checks only on platforms that stop together; elsewhere a missing
    // function first shows up here.
    if (function == nullptr) PreconditionerException::raise(F::missing);
    // userData_ is the pointer given at construction, handed back as it is.
    function(op.blasChar(), reinterpret_cast<const P*>(x.val()), reinterpret_cast<P*>(y.val()), userData_);
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void UserDefinedPreconditioner::apply_(TransOp, const Vector<T>&, Vector<T>&) const;            \
    template void UserDefinedPreconditioner::requireFunction<T>() const;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
