// The checks of caller CSR arrays, for arrays in device memory: they are read
// back once and checked on the host. CSC arrays are the CSR arrays of the
// transpose and pass the same index checks.
#pragma once

#include <string>

namespace Iterative {

// The first fault of the n + 1 pointers and nnz indices, or an empty text.
std::string deviceCsrArraysFault(int n, int nnz, const int* pointers, const int* indices, int base);
// The same, and then the first non-finite of the nnz values (csrArraysFault).
template <typename T>
std::string deviceCsrArraysFault(int n, int nnz, const int* pointers, const int* indices, const T* values,
                                 int base);

// COO and CSC values in device memory, once the conversion has accepted their
// indices: the data format error for the first non-finite one, as on the host.
template <typename T>
void checkDeviceCooValues(int nnz, const int* rowInd, const int* colInd, const T* a, int base);
template <typename T>
void checkDeviceCscValues(int n, int nnz, const int* colPtr, const int* rowInd, const T* a, int base);

} // namespace Iterative
