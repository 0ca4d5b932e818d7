// The one entry point of a GPU back-end module: the table of its device layer
// (cudalib/cuda or cudalib/sim, whichever the module is built from), with what
// the library checks before using it.
#include "cudalib/DeviceTable.h"

namespace {

cudalib::device::DeviceTable makeTable() {
    using namespace cudalib::device;
    DeviceTable table;
#define VEXA_FILL(kind, R, name, params, args) table.name = &cudalib::device::name;
    VEXA_DEVICE_FUNCTIONS(VEXA_FILL)
#undef VEXA_FILL
#define VEXA_FILL_SCALAR(T, kind, R, name, params, args) table.scalar<T>().name = &cudalib::device::name<T>;
#define VEXA_FILL_ELEMENT(T, kind, R, name, params, args) table.element<T>().name = &cudalib::device::name<T>;
#define VEXA_FILL_SCALAR_TYPE(T) VEXA_DEVICE_SCALAR_FUNCTIONS(VEXA_FILL_SCALAR, T)
#define VEXA_FILL_ELEMENT_TYPE(T) VEXA_DEVICE_ELEMENT_FUNCTIONS(VEXA_FILL_ELEMENT, T)
    VEXA_DEVICE_SCALAR_TYPES(VEXA_FILL_SCALAR_TYPE)
    VEXA_DEVICE_ELEMENT_TYPES(VEXA_FILL_ELEMENT_TYPE)
#undef VEXA_FILL_ELEMENT_TYPE
#undef VEXA_FILL_SCALAR_TYPE
#undef VEXA_FILL_ELEMENT
#undef VEXA_FILL_SCALAR
    return table;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const VexaSparseDeviceModuleInfo*
vexaSparseDeviceModule(void) {
    static const cudalib::device::DeviceTable table = makeTable();
    static const VexaSparseDeviceModuleInfo info{VEXASPARSE_VERSION_STRING, cudalib::device::tableKey,
                                                 VEXA_DEVICE_MODULE_BACK_END, &table};
    return &info;
}
