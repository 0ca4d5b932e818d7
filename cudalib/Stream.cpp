/*
 * Creates a stream only when Devices::deviceOverlap() reports overlap; otherwise stream_ stays
 * null, and Synchronize and the destructor then do nothing.
 */
#include "cudalib/Stream.h"

#include "cudalib/Device.h"
#include "cudalib/ErrorCheckers.h"

namespace cudalib {

Stream::Stream() {
    CudaErrorChecker::check(device::getDevice(&device_));
    if (Devices::deviceOverlap()) CudaErrorChecker::check(device::streamCreate(&stream_));
}

Stream::~Stream() {
    if (stream_ != nullptr && device::streamDestroy(stream_) != device::Success) device::getLastError();
}

void Stream::Synchronize() const {
    if (stream_ != nullptr) CudaErrorChecker::check(device::streamSynchronize(stream_));
}

} // namespace cudalib
