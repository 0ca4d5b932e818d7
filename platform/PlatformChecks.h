// Checks the platforms make on the caller's data before building on it.
#pragma once

#include "vexasparse.h"

namespace Iterative {

// What preparation must trust before using caller CSR arrays: row pointers from
// base to nnz + base, never decreasing, and every column index in
// [base, n + base). One pass over host arrays; the first fault found, or null.
const char* csrArraysFault(int n, int nnz, const int* rowPtr, const int* colInd, int base);
// The same, raising the data format error with the fault.
void checkCsrArrays(int n, int nnz, const int* rowPtr, const int* colInd, int base);

// CSC column pointers must span exactly the nnz entries the arrays hold: the
// conversion takes its count from them.
void checkCscSpan(int n, int nnz, const int* colPtr, int base);

// A conversion's status: out of memory stays out of memory, any other failure
// is the data format error with `failure`.
void checkConversion(vexaSparseStatus status, const char* failure);

} // namespace Iterative
