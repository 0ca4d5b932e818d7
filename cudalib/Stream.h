// A CUDA stream on a device that can copy and compute at once; elsewhere work
// goes to the default stream and the handle stays empty.
#pragma once

#include "cudalib/DeviceApi.h"

namespace cudalib {

class Stream {
public:
    Stream();
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    device::StreamHandle get() const { return stream_; }
    void Synchronize() const;

private:
    device::StreamHandle stream_ = nullptr;
    int device_ = 0;
};

} // namespace cudalib
