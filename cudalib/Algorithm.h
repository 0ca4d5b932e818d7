// One-dimensional launch geometry. Map1D spreads ceil(n / threads) blocks over
// the grid's x and y (and z) so that no dimension exceeds the device's limits;
// MaxBlocksMap1D caps the grid at 2048 blocks for kernels that loop over their
// elements with a grid-sized stride.
#pragma once

#include "cudalib/DeviceApi.h"

namespace cudalib {

class DynamicMapBase {
public:
    virtual ~DynamicMapBase() = default;
    virtual Dim3 Threads() const = 0;
    virtual Dim3 Grid() const = 0;
    // Workload class: 1 -> 256 threads per block, 2 -> 64, 3 -> 32, else 256.
    void SetWorkload(int workload) { workload_ = workload; }
    int Workload() const { return workload_; }

private:
    int workload_ = 0;
};

class Map1DBase {
public:
    explicit Map1DBase(int n) : n_(n) {}
    int N() const { return n_; }

private:
    int n_;
};

class Map1D : public DynamicMapBase, public Map1DBase {
public:
    explicit Map1D(int n) : Map1DBase(n) {}
    void SetThreads(int threads) { threads_ = threads; }
    Dim3 Threads() const override;
    // Against the limits of the current device.
    Dim3 Grid() const override;
    Dim3 Grid(Dim3 maxGrid) const;

private:
    int threads_ = 0;
};

class MaxBlocksMap1D : public Map1D {
public:
    static constexpr int maxBlocks = 2048;
    explicit MaxBlocksMap1D(int n) : Map1D(n) {}
    Dim3 Grid() const override;
};

} // namespace cudalib
