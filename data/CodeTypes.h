// Small value types naming matrix operations, triangles, diagonal kinds, matrix
// types, index bases and platforms, with their BLAS character codes.
#pragma once

#include "api/Exceptions.h"

namespace Iterative {

class IndexType {
public:
    enum Enum : int { ZeroBased = 0, OneBased = 1 };
    constexpr IndexType(Enum e) : value_(e) {}
    // From a caller's indexing option: 1 is one-based, anything else zero-based.
    static constexpr IndexType fromInt(int indexing) { return indexing == 1 ? OneBased : ZeroBased; }
    // From a BLAS character: "0CZcz" zero-based, "1FOfo" one-based.
    static IndexType fromChar(char c);
    constexpr operator Enum() const { return value_; }
    char blasChar() const;
    // The amount to subtract from a stored index to make it zero-based.
    int toInt() const;

private:
    Enum value_;
};

class TransOp {
public:
    enum Enum : int { NoTrans = 0, Trans = 1, ConjTrans = 2 };
    constexpr TransOp(Enum e) : value_(e) {}
    constexpr operator Enum() const { return value_; }
    char blasChar() const; // "N", "T", "C"

private:
    Enum value_;
};

class SideType {
public:
    enum Enum : int { Upper = 0, Lower = 1 };
    constexpr SideType(Enum e) : value_(e) {}
    constexpr operator Enum() const { return value_; }
    char blasChar() const; // "U", "L"

private:
    Enum value_;
};

class DiagType {
public:
    enum Enum : int { NonUnit = 0, Unit = 1 };
    constexpr DiagType(Enum e) : value_(e) {}
    constexpr operator Enum() const { return value_; }
    char blasChar() const; // "N", "U"

private:
    Enum value_;
};

class MatrixType {
public:
    enum Enum : int {
        General = 0,
        Symmetric = 1,
        Hermitian = 2,
        Triangular = 3,
        AntiSymmetric = 4,
        Diagonal = 5
    };
    constexpr MatrixType(Enum e) : value_(e) {}
    constexpr operator Enum() const { return value_; }
    char blasChar() const; // "G", "S", "H", "T", "A", "D"

private:
    Enum value_;
};

class PlatformType {
public:
    enum Enum : int { Host = 0, Cuda = 1, Mpi = 2 };
    constexpr PlatformType(Enum e) : value_(e) {}
    constexpr operator Enum() const { return value_; }

private:
    Enum value_;
};

// The sparse BLAS matrix descriptor: positions 0-3 hold the matrix type, the
// triangle, the diagonal kind and the index base as BLAS characters.
struct MklDescriptor {
    explicit MklDescriptor(IndexType index);
    char code[6];
};

} // namespace Iterative
