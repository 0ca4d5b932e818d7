// A GPU back-end module that claims to come from another build of the library:
// the library must refuse it before looking at its table.
#include "cudalib/DeviceTable.h"

extern "C" __attribute__((visibility("default"))) const VexaSparseDeviceModuleInfo*
vexaSparseDeviceModule(void) {
    static const VexaSparseDeviceModuleInfo info{"0.0.0", 1, "cuda", nullptr};
    return &info;
}
