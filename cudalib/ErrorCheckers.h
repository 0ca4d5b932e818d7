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

// cuBLAS and cuSPARSE keep no last error: their checkers only check statuses,
// each by its library's table.
template <typename Table> class LibraryErrorChecker {
public:
    LibraryErrorChecker() = default;
    explicit LibraryErrorChecker(int status) { check(status); }
    int operator=(int status) {
        check(status);
        return status;
    }
    void operator()() const {}
    void CheckError() const {}
    static void check(int status) { Table::check(status); }
};

// 3 (allocation failed) is a memory failure, anything else a CublasException.
struct CublasStatusTable {
    static void check(int status);
};
// 2 is a memory failure, 1 and 3 to 8 CusparseExceptions with their names, others
// CusparseExceptions with an empty message.
struct CusparseStatusTable {
    static void check(int status);
};

using CublasErrorChecker = LibraryErrorChecker<CublasStatusTable>;
using CusparseErrorChecker = LibraryErrorChecker<CusparseStatusTable>;

} // namespace cudalib
