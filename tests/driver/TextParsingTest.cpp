// The banner and size-line parsers and the number syntax of the Matrix Market reader.
#include "mmio.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>

using mmio::MM_typecode;
using mmio::Scan;
using mmio::TextCursor;

namespace {

// Joins the four typecode letters into a string so that a mismatch prints readably in the failure
// message.
std::string code(const MM_typecode& c) {
    return std::string(c.begin(), c.end());
}

// One banner line, the status the reader must return for it, and the four typecode letters it must
// leave behind. On every refused line those letters are three blanks followed by 'G'.
struct BannerCase {
    const char* line;
    int expectedReturn;
    const char* expectedCode;
};

class Banner : public ::testing::TestWithParam<BannerCase> {};

TEST_P(Banner, ParsesOrRejects) {
    const BannerCase& c = GetParam();
    // A size line follows the banner so the text is a complete header.
    const std::string text = std::string(c.line) + "\n3 3 0\n";
    TextCursor in(text);
    // The typecode starts as 'xxxx'. A reader that never wrote it would then fail the letter
    // check, refused lines included.
    MM_typecode tc{'x', 'x', 'x', 'x'};
    EXPECT_EQ(mmio::mm_read_banner(in, tc), c.expectedReturn) << c.line;
    EXPECT_EQ(code(tc), c.expectedCode) << c.line;
}

// A symmetry word of 64 letters, which must be refused like any other unknown word.
const std::string longWord(64, 'a');
const std::string longBanner = "%%MatrixMarket matrix coordinate real " + longWord;

// The prefix must match in case, though more letters may follow it directly. The later words
// ignore case, may be split by any run of spaces or tabs, and may be followed by a CR or extra
// words. A line without the exact prefix gives 14, fewer than four words after it gives 12, and an
// unknown word gives 15.
INSTANTIATE_TEST_SUITE_P(
    Lines, Banner,
    ::testing::Values(BannerCase{"%%MatrixMarket matrix coordinate real general", 0, "MCRG"},
                      BannerCase{"%%MatrixMarket  MATRIX    Coordinate    Real General\r", 0, "MCRG"},
                      BannerCase{"%%MatrixMarket matrix coordinate complex Hermitian", 0, "MCCH"},
                      BannerCase{"%%MatrixMarket matrix array integer skew-symmetric", 0, "MAIK"},
                      BannerCase{"%%MatrixMarket\tmatrix coordinate pattern symmetric", 0, "MCPS"},
                      BannerCase{"%%MatrixMarket matrix coordinate real general trailing words", 0, "MCRG"},
                      BannerCase{"%%MatrixMarketFoo matrix coordinate real general", 0, "MCRG"},
                      BannerCase{"%%matrixmarket matrix coordinate real general", 14, "   G"},
                      BannerCase{"MatrixMarket matrix coordinate real general", 14, "   G"},
                      BannerCase{"%%MatrixMarket matrix coordinate real", 12, "   G"},
                      BannerCase{"", 12, "   G"},
                      BannerCase{"%%MatrixMarket tensor coordinate real general", 15, "   G"},
                      BannerCase{"%%MatrixMarket matrix sparse real general", 15, "   G"},
                      BannerCase{"%%MatrixMarket matrix coordinate double general", 15, "   G"},
                      BannerCase{"%%MatrixMarket matrix coordinate real upper", 15, "   G"},
                      BannerCase{longBanner.c_str(), 15, "   G"}));

// With no line at all the reader must report a premature end.
TEST(Banner, EmptyTextIsPrematureEnd) {
    TextCursor in("");
    MM_typecode tc;
    EXPECT_EQ(mmio::mm_read_banner(in, tc), mmio::MM_PREMATURE_EOF);
}

// The words come out in lower case: 'H' gives hermitian and 'K' gives skew-symmetric.
TEST(TypecodeText, JoinsTheFourWords) {
    EXPECT_EQ(mmio::mm_typecode_to_str({'M', 'A', 'R', 'G'}), "matrix array real general");
    EXPECT_EQ(mmio::mm_typecode_to_str({'M', 'C', 'C', 'K'}), "matrix coordinate complex skew-symmetric");
    EXPECT_EQ(mmio::mm_typecode_to_str({'M', 'C', 'P', 'H'}), "matrix coordinate pattern hermitian");
    EXPECT_EQ(mmio::mm_typecode_to_str({'M', 'C', 'I', 'S'}), "matrix coordinate integer symmetric");
}

// Each case gives the three counts of an accepted line. A refused line must leave zeros in all
// three, even though they start at -1.
struct SizeCase {
    const char* text; // what follows the banner line
    int expectedReturn;
    int rows, columns, entries;
};

class CoordinateSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CoordinateSize, SkipsCommentsAndBlankLines) {
    const SizeCase& c = GetParam();
    TextCursor in(c.text);
    int r = -1, col = -1, e = -1;
    EXPECT_EQ(mmio::mm_read_mtx_crd_size(in, &r, &col, &e), c.expectedReturn) << c.text;
    EXPECT_EQ(r, c.rows);
    EXPECT_EQ(col, c.columns);
    EXPECT_EQ(e, c.entries);
}

// Comment lines start with '%', and blank lines may hold CR, tabs or spaces. Counts may carry a
// sign, and '2.5' yields 2 because the integer stops at the dot. Too few counts, a non-number, or
// a count outside int range such as 99999999999 or -2147483649 refuses the line with 12.
INSTANTIATE_TEST_SUITE_P(
    Lines, CoordinateSize,
    ::testing::Values(SizeCase{"3 4 5\n", 0, 3, 4, 5}, SizeCase{"% comment\n%\n%%\n3 4 5", 0, 3, 4, 5},
                      SizeCase{"\r\n% comment\r\n\r\n   5  5         8\r\n", 0, 5, 5, 8},
                      SizeCase{"\n\n\t\n7 7 1\n", 0, 7, 7, 1}, SizeCase{"+2 2 -1\n", 0, 2, 2, -1},
                      SizeCase{"3 3\n", 12, 0, 0, 0}, SizeCase{"", 12, 0, 0, 0},
                      SizeCase{"% only a comment\n", 12, 0, 0, 0}, SizeCase{"3 x 5\n", 12, 0, 0, 0},
                      SizeCase{"3 3 2.5\n", 0, 3, 3, 2}, SizeCase{"99999999999 1 1\n", 12, 0, 0, 0},
                      SizeCase{"3 3 -2147483649\n", 12, 0, 0, 0}));

// After the size line the cursor must sit at the start of the next line. The leftover words are
// never read, so the next integer is 7.
TEST(CoordinateSize, DropsTheRestOfTheSizeLine) {
    TextCursor in("3 3 2 extra words\n7 8\n");
    int r, c, e;
    ASSERT_EQ(mmio::mm_read_mtx_crd_size(in, &r, &c, &e), 0);
    int next = 0;
    ASSERT_EQ(in.readInt(next), Scan::Ok);
    EXPECT_EQ(next, 7);
}

TEST(ArraySize, ReadsRowsAndColumns) {
    int r = -1, c = -1;
    TextCursor ok("% vector\n5 1\n1\n");
    EXPECT_EQ(mmio::mm_read_mtx_array_size(ok, &r, &c), 0);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(c, 1);
    // A lone count refuses the line with 12 and resets both outputs to zero.
    TextCursor shortLine("5");
    EXPECT_EQ(mmio::mm_read_mtx_array_size(shortLine, &r, &c), 12);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(c, 0);
}

// Every token is checked against strtod, which defines the "%lg" syntax: the same
// value to the bit and the same number of characters taken, or a refusal where
// strtod takes nothing.
class DoubleSyntax : public ::testing::TestWithParam<const char*> {};

TEST_P(DoubleSyntax, MatchesStrtod) {
    const std::string token = GetParam();
    char* stop = nullptr;
    const double reference = std::strtod(token.c_str(), &stop);
    // taken is how many characters strtod consumed. The token is followed by ' 7', so the bytes
    // left show where the reader stopped: for '1e+' strtod takes only '1', and four of the five
    // bytes of '1e+ 7' must remain.
    const std::size_t taken = static_cast<std::size_t>(stop - token.c_str());

    const std::string text = token + " 7";
    TextCursor in(text);
    // Starting from 12345.0 means a read that reports Ok without writing fails the bit check.
    double value = 12345.0;
    const Scan s = in.readDouble(value);
    if (taken == 0) {
        EXPECT_EQ(s, Scan::Bad) << token;
        return;
    }
    ASSERT_EQ(s, Scan::Ok) << token;
    // NaN payloads are not compared, only that both values are NaN with the same sign.
    if (std::isnan(reference)) {
        EXPECT_TRUE(std::isnan(value)) << token;
        EXPECT_EQ(std::signbit(value), std::signbit(reference)) << token;
    } else {
        // Comparing bit patterns tells -0 from 0, which == treats as equal.
        EXPECT_EQ(std::bit_cast<unsigned long long>(value), std::bit_cast<unsigned long long>(reference))
            << token << " gave " << value;
    }
    EXPECT_EQ(in.bytesLeft(), text.size() - taken) << token;
}

// Invalid tails such as '0x', '1e', 'infinit' and 'nan(' must stop the reader where strtod stops:
// after '0', '1', 'inf' and 'nan'. Tokens from which strtod takes nothing, such as '.', 'e5' or
// '++1', must be refused.
INSTANTIATE_TEST_SUITE_P(Tokens, DoubleSyntax,
                         ::testing::Values("1.5", "+1.5", "-2.8E2", ".5", "12.", "1e-2", "1.5e+10", "0", "-0",
                                           "0.1", "3.141592653589793238462643", "0x1.8p1", "-0X1P-2", "+0x10",
                                           "0x.8", "0xA.8p0", "inf", "-Infinity", "INF", "+inf", "nan",
                                           "-NaN", "nan(123)", "1e400", "-1e400", "1e-400", "4.9e-324",
                                           "2.4e-324", "0x", "0xg", "-0x", "0x1p", "1e", "1e+", "infinit",
                                           "nan(", "++1", "+-1", "-+1", "--1", "abc", ".", "e5", "-", "+"));

// Input of only whitespace, vertical tab and form feed included, gives End rather than Bad.
// Reading a value also consumes the trailing line break, so the cursor reaches the end.
TEST(DoubleSyntax, EndAndWhitespace) {
    TextCursor blank(" \r\n\t\v\f ");
    double v = 0;
    EXPECT_EQ(blank.readDouble(v), Scan::End);
    TextCursor spread("\r\n\n  -4.25\r\n");
    ASSERT_EQ(spread.readDouble(v), Scan::Ok);
    EXPECT_EQ(v, -4.25);
    EXPECT_TRUE(spread.atEnd());
}

struct IntCase {
    const char* text;
    Scan expected;
    int value;
};

class IntSyntax : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntSyntax, ReadsLikePercentD) {
    const IntCase& c = GetParam();
    TextCursor in(c.text);
    int v = -77;
    EXPECT_EQ(in.readInt(v), c.expected) << c.text;
    if (c.expected == Scan::Ok) {
        EXPECT_EQ(v, c.value) << c.text;
    }
}

// '1.5' reads 1 and stops at the dot, as %d would. A lone sign or a sign split from its digits is
// Bad, any value outside int range is Bad, and empty or blank input gives End. -2147483647 - 1
// spells INT_MIN without a literal too large for int.
INSTANTIATE_TEST_SUITE_P(
    Tokens, IntSyntax,
    ::testing::Values(IntCase{"42", Scan::Ok, 42}, IntCase{"  \n+7", Scan::Ok, 7},
                      IntCase{"-3", Scan::Ok, -3}, IntCase{"2147483647", Scan::Ok, 2147483647},
                      IntCase{"-2147483648", Scan::Ok, -2147483647 - 1}, IntCase{"2147483648", Scan::Bad, 0},
                      IntCase{"-2147483649", Scan::Bad, 0}, IntCase{"12345678901234567890", Scan::Bad, 0},
                      IntCase{"1.5", Scan::Ok, 1}, IntCase{"x1", Scan::Bad, 0}, IntCase{"+", Scan::Bad, 0},
                      IntCase{"- 1", Scan::Bad, 0}, IntCase{"", Scan::End, 0},
                      IntCase{" \r\n ", Scan::End, 0}));

} // namespace
