// Controls of the simulated device, for tests. The simulated device keeps device
// memory as separate tracked allocations: a call that hands it a host pointer
// where a device pointer belongs (or the reverse), reaches past the end of an
// allocation, or frees something it did not allocate is a violation. A
// violation makes the call fail with the status a real device would give and is
// counted, so a test can assert that none happened:
//   malloc, free, memcpy, other runtime calls    1 (invalid value); streams 400
//                                                (invalid resource handle)
//   kernel launches                              700 (illegal address), as the
//                                                thread's last error; the kernel
//                                                does not run
//   sequence, stableSortByKey, gather,           700; upperBoundSequence over
//   upperBoundSequence, addConstant              unsorted keys 1
//   cuBLAS-like calls                            7 (invalid value); an unknown
//                                                handle 1 (not initialized)
//   cuSPARSE-like calls                          3 (invalid value); an unknown
//                                                handle 1 (not initialized)
// Besides pointers, the checks cover negative sizes, CSR arrays whose row
// pointers or column indices leave the matrix, arrays a call writes that overlap
// the ones it reads, objects used after they were destroyed, a solve analysis
// made on a matrix with no triangle set or still live when its matrix is
// destroyed, and a matrix pattern changed under a preprocessed plan or an
// analysis.
//
// Like the CUDA runtime, a runtime call that fails (kernel launches included)
// leaves its status as the thread's last error. Work completes before the call
// returns. Fresh allocations hold 0xFF bytes (NaN, or -1 as integers). An
// allocation that would take the live total past the device's 16 GiB fails with
// 2. Destroying or freeing a null handle or pointer does nothing and succeeds.
#pragma once

#include <cstddef>
#include <string>

namespace cudalib::sim {

enum class Library { Runtime, Blas, Sparse };

// The next calls of `library` named `call` (any call when empty) succeed `skip`
// times and then return `status` once. Call names are those of the device layer:
// "malloc", "memcpy", "getDeviceCount", "setDevice", "blasDot", "productRun",
// "solveAnalysisCreate", "csrTranspose", "incompleteLu0", "stableSortByKey"...
// Kernel launches ("launchFill", "launchJacobi"...) and the device-wide
// primitives are Runtime calls; an injected status of a launch becomes the
// thread's last error. A failing call does nothing else: a create writes no
// handle, a destroy leaves the object live. Each pending failure counts the
// calls it matches on its own; when several are due, the earliest set fires.
// productCreate and solveAnalysisCreate allocate their workspace through
// "malloc", so a malloc failure reaches them (as status 2).
void failCall(Library library, int status, const std::string& call = "", int skip = 0);
void clearFailures();

// Number of devices reported; 0 makes getDeviceCount fail with 100 (no device),
// as every runtime call that needs a device, and blasCreate and sparseCreate
// return 1 (not initialized). setDevice and getDeviceProperties accept devices
// in [0, count), 101 (invalid device) otherwise. The default is 1.
void setDeviceCount(int count);

std::size_t liveAllocations();
std::size_t liveBytes();
// Library handles, sparse-matrix descriptors, product plans, solve analyses and
// streams not yet destroyed.
std::size_t liveObjects();
std::size_t violations();
// Text of the latest violation, naming the call.
std::string lastViolation();
void resetViolations();

// True when p lies inside a live device allocation.
bool isDevicePointer(const void* p);

// Back to the state of a fresh process (no violations, no pending failures, one
// device, every thread's last error cleared and current device 0), except that
// live allocations and objects stay live.
void reset();

} // namespace cudalib::sim
