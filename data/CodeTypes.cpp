/*
 * Converts the code value types to and from their BLAS character codes; a value outside a type's
 * table raises an internal error through badCode, which never returns. MklDescriptor builds its
 * code from those conversions and leaves the last two positions null.
 */
#include "data/CodeTypes.h"

namespace Iterative {

// A value outside a code type's table can only come from a corrupted descriptor
// or a cast of a stray integer: an internal error, not the caller's.
[[noreturn]] static void badCode() {
    InternalException::raise("");
}

// Only the ten listed characters are accepted. Any other, such as 'N' or a space, raises instead
// of defaulting, unlike fromInt.
IndexType IndexType::fromChar(char c) {
    switch (c) {
    case '0':
    case 'C':
    case 'Z':
    case 'c':
    case 'z':
        return ZeroBased;
    case '1':
    case 'F':
    case 'O':
    case 'f':
    case 'o':
        return OneBased;
    default:
        badCode();
    }
}

char IndexType::blasChar() const {
    switch (value_) {
    case ZeroBased:
        return 'C';
    case OneBased:
        return 'F';
    }
    badCode();
}

// Equals the enum value, so ZeroBased gives 0 and OneBased gives 1.
int IndexType::toInt() const {
    switch (value_) {
    case ZeroBased:
        return 0;
    case OneBased:
        return 1;
    }
    badCode();
}

char TransOp::blasChar() const {
    switch (value_) {
    case NoTrans:
        return 'N';
    case Trans:
        return 'T';
    case ConjTrans:
        return 'C';
    }
    badCode();
}

char SideType::blasChar() const {
    switch (value_) {
    case Upper:
        return 'U';
    case Lower:
        return 'L';
    }
    badCode();
}

char DiagType::blasChar() const {
    switch (value_) {
    case NonUnit:
        return 'N';
    case Unit:
        return 'U';
    }
    badCode();
}

char MatrixType::blasChar() const {
    switch (value_) {
    case General:
        return 'G';
    case Symmetric:
        return 'S';
    case Hermitian:
        return 'H';
    case Triangular:
        return 'T';
    case AntiSymmetric:
        return 'A';
    case Diagonal:
        return 'D';
    }
    badCode();
}

// For a one-based index the code reads 'G', 'L', 'N', 'F', then two nulls.
MklDescriptor::MklDescriptor(IndexType index)
    : code{MatrixType(MatrixType::General).blasChar(),
           SideType(SideType::Lower).blasChar(),
           DiagType(DiagType::NonUnit).blasChar(),
           index.blasChar(),
           '\0',
           '\0'} {}

} // namespace Iterative
