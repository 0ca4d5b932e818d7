// The checks of caller CSR index arrays, for arrays in device memory: they are
// read back once and checked on the host. CSC arrays are the CSR arrays of the
// transpose and pass the same checks.
#pragma once

namespace Iterative {

// The first fault of the n + 1 pointers and nnz indices, or null.
const char* deviceCsrArraysFault(int n, int nnz, const int* pointers, const int* indices, int base);

} // namespace Iterative
