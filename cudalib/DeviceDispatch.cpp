// The device layer as the library sees it: every function forwards to the table
// of the loaded module. Without a module, runtime calls report that the module
// is not loaded, cuBLAS and cuSPARSE calls "not initialized", kernel launches do
// nothing, and the runtime's text for every status is the reason.
#include "cudalib/DeviceModule.h"
#include "cudalib/DeviceTable.h"

#include <type_traits>

namespace cudalib::device::detail {

namespace {

template <typename R> R absent(Kind kind) {
    if constexpr (std::is_void_v<R>) {
        (void)kind;
    } else if constexpr (std::is_same_v<R, std::string>) {
        return deviceModule().failure;
    } else {
        switch (kind) {
        case Kind::Version:
            return 0;
        case Kind::Blas:   // CUBLAS_STATUS_NOT_INITIALIZED
        case Kind::Sparse: // CUSPARSE_STATUS_NOT_INITIALIZED
            return 1;
        default:
            return ErrorModuleNotLoaded;
        }
    }
}

} // namespace

} // namespace cudalib::device::detail

// Defined by qualified name, so each must match its declaration in DeviceApi.h.
#define VEXA_FORWARD(kind, R, name, params, args)                                                            \
    R cudalib::device::name params {                                                                         \
        if (const DeviceTable* t = cudalib::deviceTable()) return t->name args;                              \
        return detail::absent<R>(Kind::kind);                                                                \
    }
VEXA_DEVICE_FUNCTIONS(VEXA_FORWARD)
#undef VEXA_FORWARD

#define VEXA_FORWARD_SCALAR(T, kind, R, name, params, args)                                                  \
    template <typename T> R cudalib::device::name params {                                                   \
        if (const DeviceTable* t = cudalib::deviceTable()) return t->scalar<T>().name args;                  \
        return detail::absent<R>(Kind::kind);                                                                \
    }
VEXA_DEVICE_SCALAR_FUNCTIONS(VEXA_FORWARD_SCALAR, T)
#undef VEXA_FORWARD_SCALAR

#define VEXA_FORWARD_ELEMENT(T, kind, R, name, params, args)                                                 \
    template <typename T> R cudalib::device::name params {                                                   \
        if (const DeviceTable* t = cudalib::deviceTable()) return t->element<T>().name args;                 \
        return detail::absent<R>(Kind::kind);                                                                \
    }
VEXA_DEVICE_ELEMENT_FUNCTIONS(VEXA_FORWARD_ELEMENT, T)
#undef VEXA_FORWARD_ELEMENT

#define VEXA_INSTANTIATE(T, kind, R, name, params, args) template R cudalib::device::name<T> params;
#define VEXA_INSTANTIATE_SCALAR(T) VEXA_DEVICE_SCALAR_FUNCTIONS(VEXA_INSTANTIATE, T)
#define VEXA_INSTANTIATE_ELEMENT(T) VEXA_DEVICE_ELEMENT_FUNCTIONS(VEXA_INSTANTIATE, T)
VEXA_DEVICE_SCALAR_TYPES(VEXA_INSTANTIATE_SCALAR)
VEXA_DEVICE_ELEMENT_TYPES(VEXA_INSTANTIATE_ELEMENT)
#undef VEXA_INSTANTIATE_ELEMENT
#undef VEXA_INSTANTIATE_SCALAR
#undef VEXA_INSTANTIATE
