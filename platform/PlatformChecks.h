// Checks the platforms make on the caller's data before building on it.
#pragma once

#include "vexasparse.h"

#include <string>

namespace Iterative {

// What preparation must trust before using caller CSR arrays: row pointers from
// base to nnz + base, never decreasing, every column index in [base, n + base)
// and, when values are given (not null), every value finite. One pass over host
// arrays, row by row; the first index fault, else the first non-finite value, or
// an empty text.
template <typename T>
std::string csrArraysFault(int n, int nnz, const int* rowPtr, const int* colInd, const T* values, int base);
// The indices only.
std::string csrIndexFault(int n, int nnz, const int* rowPtr, const int* colInd, int base);
// csrArraysFault, raising the data format error with the fault.
template <typename T>
void checkCsrArrays(int n, int nnz, const int* rowPtr, const int* colInd, const T* values, int base);

// CSC column pointers must span exactly the nnz entries the arrays hold: the
// conversion takes its count from them.
void checkCscSpan(int n, int nnz, const int* colPtr, int base);

// COO and CSC values, once the conversion has accepted their indices: the data
// format error for the first non-finite one (in storage order).
template <typename T>
void checkCooValues(int nnz, const int* rowInd, const int* colInd, const T* a, int base);
template <typename T> void checkCscValues(int n, const int* colPtr, const int* rowInd, const T* a, int base);

// The position of the first of count values that is infinite or NaN, or -1.
template <typename T> long long firstNonFinite(const T* values, long long count);
// The text for A's non-finite value at (row, column), both as the caller numbers
// them from base.
std::string nonFiniteValueFault(long long row, long long column, int base);
// The text for the non-finite element at index (counted from base) of the caller's
// b, or of x when it is the initial guess.
std::string nonFiniteVectorFault(bool initialGuess, long long index, int base);

// A conversion's status: out of memory stays out of memory, any other failure
// is the data format error with `failure`.
void checkConversion(vexaSparseStatus status, const char* failure);

} // namespace Iterative
