// How the device conversions turn what their work throws into a status: no
// exception leaves them.
#pragma once

#include "cudalib/DeviceModule.h"
#include "vexasparse.h"

#include <new>

namespace Iterative {

// Thrown when the caller's indices do not describe an n x n matrix.
struct OutsideMatrix {};

// 0 when work returns; 3 for indices outside the matrix, 5 when memory ran out
// (the device's own failures to allocate included), 7 for any other failure, a
// GPU back end that is not installed among them.
template <typename Work> vexaSparseStatus conversionStatus(Work&& work) {
    try {
        cudalib::requireDeviceModule();
        work();
        return vexaSparseNoError;
    } catch (const OutsideMatrix&) {
        return vexaSparseArgumentError;
    } catch (const std::bad_alloc&) {
        return vexaSparseInsufficientMemory;
    } catch (...) {
        return vexaSparseRuntimeError;
    }
}

} // namespace Iterative
