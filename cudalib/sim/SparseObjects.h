// The objects behind the sparse library's handles on the simulated device, and
// the checks its calls share. Statuses are cuSPARSE's: an unknown library
// handle answers 1 (not initialized); any other violation 3 (invalid value).
#pragma once

#include "cudalib/sim/Check.h"
#include "cudalib/sim/SimState.h"

#include "cudalib/DeviceApi.h"

#include <cstdint>
#include <memory>
#include <type_traits>

namespace cudalib::sim::detail {

enum class Scalar { Float, Double, ComplexFloat, ComplexDouble };

template <typename T> constexpr Scalar scalarOf() {
    if constexpr (std::is_same_v<T, float>)
        return Scalar::Float;
    else if constexpr (std::is_same_v<T, double>)
        return Scalar::Double;
    else if constexpr (std::is_same_v<T, vexa::Complex<float>>)
        return Scalar::ComplexFloat;
    else
        return Scalar::ComplexDouble;
}

std::size_t scalarSize(Scalar s);

class SparseContext : public Object {};

// A CSR matrix descriptor over the caller's arrays.
class SparseMatrixObject : public Object {
public:
    int m = 0;
    int n = 0;
    int nnz = 0;
    int base = 0;
    Scalar scalar = Scalar::Float;
    int* rowPtr = nullptr;
    int* colInd = nullptr;
    void* values = nullptr;
    bool triangle = false;
    device::FillMode fill = device::FillLower;
    device::DiagKind diag = device::DiagNonUnit;
};

// A product plan: its matrix, operation and workspace; preprocessed, the
// fingerprint of the pattern it analysed.
class ProductPlanObject : public Object {
public:
    std::shared_ptr<SparseMatrixObject> matrix;
    device::SparseOperation op = device::OpNoTrans;
    bool preprocessed = false;
    std::uint64_t pattern = 0;
    void* workspace = nullptr;
};

// A triangular-solve analysis: its matrix, operation, the triangle it was made
// for, the fingerprint of the pattern it analysed, and its device buffer.
class SolveAnalysisObject : public Object {
public:
    std::shared_ptr<SparseMatrixObject> matrix;
    device::SparseOperation op = device::OpNoTrans;
    device::FillMode fill = device::FillLower;
    device::DiagKind diag = device::DiagNonUnit;
    std::uint64_t pattern = 0;
    void* buffer = nullptr;
};

// The status of a sparse call that must not run (injected, or an unknown
// library handle), 0 when it may.
int sparseRefusal(const char* call, device::SparseHandle h);

// The matrix's arrays still lie in live allocations and hold a well-formed CSR
// pattern (the arrays must outlive the descriptor, and the routines read them).
void checkMatrixArrays(Check& check, const SparseMatrixObject& A);

// A fingerprint of the matrix's pattern, to notice a pattern changed under an
// analysis made from it.
std::uint64_t patternOf(const SparseMatrixObject& A);

bool validOperation(device::SparseOperation op);

// Allocates the workspace of a plan or analysis through the device's malloc, as
// the real library's caller does; returns a sparse status (2 when the device is
// out of memory).
int allocateWorkspace(void** workspace);

} // namespace cudalib::sim::detail
