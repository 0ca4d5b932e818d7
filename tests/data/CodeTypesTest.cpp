// Code types: their characters, the index-base conversions and the internal
// error raised for values outside their tables.
#include "data/CodeTypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace Iterative;

// Raised with status 9 and an empty message.
::testing::AssertionResult raisesInternalError(const std::function<void()>& f) {
    // Only a VexaSparseException is caught here, so any other exception type thrown by f escapes
    // the helper instead of turning into a returned failure.
    try {
        f();
    } catch (const VexaSparseException& e) {
        // The code and an empty message must both hold: the right code with any text still fails,
        // and the report shows both so a mismatch can be read.
        if (e.code() == vexaSparseInternalError && e.what().empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "status " << e.code() << " message \"" << e.what() << "\"";
    }
    // Reached only when f returns normally.
    return ::testing::AssertionFailure() << "nothing raised";
}

TEST(CodeTypes, IndexTypeFromInteger) {
    // Only the integer 1 selects one-based, while every other value tried (zero, two, negatives,
    // large ones) falls back to zero-based, so fromInt never raises on these inputs.
    EXPECT_EQ(IndexType::fromInt(1), IndexType::OneBased);
    for (int v : {0, 2, -1, 100})
        EXPECT_EQ(IndexType::fromInt(v), IndexType::ZeroBased) << v;
}

TEST(CodeTypes, IndexTypeFromCharacter) {
    // Each base is accepted under three characters, in both upper and lower case.
    for (char c : std::string("0CZcz"))
        EXPECT_EQ(IndexType::fromChar(c), IndexType::ZeroBased) << c;
    for (char c : std::string("1FOfo"))
        EXPECT_EQ(IndexType::fromChar(c), IndexType::OneBased) << c;
    // The explicit length 6 keeps the embedded NUL in the string, since constructing from the
    // literal alone would stop at that NUL and leave only five characters to try.
    for (char c : std::string("2GNx \0", 6))
        EXPECT_TRUE(raisesInternalError([c] { IndexType::fromChar(c); })) << c;
}

TEST(CodeTypes, CharactersAndIntegers) {
    EXPECT_EQ(IndexType(IndexType::ZeroBased).blasChar(), 'C');
    EXPECT_EQ(IndexType(IndexType::OneBased).blasChar(), 'F');
    EXPECT_EQ(IndexType(IndexType::ZeroBased).toInt(), 0);
    EXPECT_EQ(IndexType(IndexType::OneBased).toInt(), 1);
    EXPECT_EQ(TransOp(TransOp::NoTrans).blasChar(), 'N');
    EXPECT_EQ(TransOp(TransOp::Trans).blasChar(), 'T');
    EXPECT_EQ(TransOp(TransOp::ConjTrans).blasChar(), 'C');
    EXPECT_EQ(SideType(SideType::Upper).blasChar(), 'U');
    EXPECT_EQ(SideType(SideType::Lower).blasChar(), 'L');
    EXPECT_EQ(DiagType(DiagType::NonUnit).blasChar(), 'N');
    EXPECT_EQ(DiagType(DiagType::Unit).blasChar(), 'U');
    // Character v of this string is the one expected for enumerator v, so the loop checks the
    // enumerators 0 through 5 in table order.
    const std::string matrixChars = "GSHTAD";
    for (int v = 0; v < 6; ++v)
        EXPECT_EQ(MatrixType(static_cast<MatrixType::Enum>(v)).blasChar(), matrixChars[v]);
    // Other code compares the stored values: they are fixed.
    EXPECT_EQ(static_cast<int>(SideType::Upper), 0);
    EXPECT_EQ(static_cast<int>(SideType::Lower), 1);
    EXPECT_EQ(static_cast<int>(PlatformType::Cuda), 1);
}

TEST(CodeTypes, EnumeratorsOutsideTheirTablesRaise) {
    // Each cast produces a value outside the valid enumerators, either just past the top (2, 3, 6)
    // or below zero (-1, -5), so both ends of the tables are checked.
    EXPECT_TRUE(raisesInternalError([] { IndexType(static_cast<IndexType::Enum>(2)).blasChar(); }));
    EXPECT_TRUE(raisesInternalError([] { IndexType(static_cast<IndexType::Enum>(-1)).toInt(); }));
    EXPECT_TRUE(raisesInternalError([] { TransOp(static_cast<TransOp::Enum>(3)).blasChar(); }));
    EXPECT_TRUE(raisesInternalError([] { SideType(static_cast<SideType::Enum>(2)).blasChar(); }));
    EXPECT_TRUE(raisesInternalError([] { DiagType(static_cast<DiagType::Enum>(-5)).blasChar(); }));
    EXPECT_TRUE(raisesInternalError([] { MatrixType(static_cast<MatrixType::Enum>(6)).blasChar(); }));
}

TEST(CodeTypes, DescriptorDefaults) {
    // Only the index base is passed in, and the two descriptors differ only in their fourth
    // character.
    const MklDescriptor zero(IndexType::ZeroBased);
    EXPECT_EQ(std::string(zero.code, 4), "GLNC");
    const MklDescriptor one(IndexType::OneBased);
    EXPECT_EQ(std::string(one.code, 4), "GLNF");
    // The descriptor's base character reads back through fromChar as the base it was built from.
    EXPECT_EQ(IndexType::fromChar(one.code[3]), IndexType::OneBased);
}

} // namespace
