// The CUDA error layer: every status returned by the CUDA runtime, cuBLAS or
// cuSPARSE passes through one of these checkers, which return on success and
// otherwise throw the matching exception of cudalib/Exceptions.h.
//   CudaErrorChecker check(status);   // checks at once
//   CudaErrorChecker check;           // checks the runtime's last error
//   check = status;                   // checks and returns the status
//   check();                          // checks the last error again
#pragma once

#include "cudalib/Exceptions.h"

namespace cudalib {

class CudaErrorChecker {
public:
    // Also reports an earlier asynchronous failure, such as a refused launch.
    CudaErrorChecker();
    explicit CudaErrorChecker(int status) { check(status); }
    int operator=(int status) {
        check(status);
        return status;
    }
    void operator()() const;
    void CheckError() const { (*this)(); }
    // Runtime status 2 (allocation) and 32 (value too large) are memory failures.
    static void check(int status);
};

class CublasErrorChecker {
public:
    // cuBLAS keeps no last error: nothing to check.
    CublasErrorChecker() = default;
    explicit CublasErrorChecker(int status) { check(status); }
    int operator=(int status) {
        check(status);
        return status;
    }
    void operator()() const {}
    void CheckError() const {}
    static void check(int status);
};

class CusparseErrorChecker {
public:
    CusparseErrorChecker() = default;
    explicit CusparseErrorChecker(int status) { check(status); }
    int operator=(int status) {
        check(status);
        return status;
    }
    void operator()() const {}
    void CheckError() const {}
    static void check(int status);
};

} // namespace cudalib
