// Reading coordinate matrices: symmetric expansion, the value of pattern entries, the
// layouts real files use, and every failure text.
#include "driver/TempDir.h"
#include "mmio.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Complex = vexaSparseComplexDouble;

// Holds what readMmio hands back. n and nnz start at -1, so a count the reader never sets shows up
// as -1 rather than as a plausible 0.
template <typename T> struct Matrix {
    int n = -1;
    int nnz = -1;
    std::vector<int> rows, columns;
    std::vector<T> values;
};

// Reads through the library reader and checks that the three arrays each hold exactly nnz
// elements. Every test that reads this way also checks that the arrays agree with the count
// returned. EXPECT_EQ does not stop the test, so the caller's own checks still run after a
// mismatch here.
template <typename T> Matrix<T> read(const std::string& path) {
    Matrix<T> m;
    mmio::readMmio<T>(path, &m.n, &m.nnz, m.rows, m.columns, m.values);
    EXPECT_EQ(m.rows.size(), static_cast<std::size_t>(m.nnz));
    EXPECT_EQ(m.columns.size(), static_cast<std::size_t>(m.nnz));
    EXPECT_EQ(m.values.size(), static_cast<std::size_t>(m.nnz));
    return m;
}

// Takes the real parts out of a complex result, so a whole result can be compared with one
// EXPECT_EQ on plain doubles.
std::vector<double> re(const std::vector<Complex>& v) {
    std::vector<double> out;
    for (const Complex& c : v)
        out.push_back(c.re);
    return out;
}
// Takes the imaginary parts out, matching re element by element.
std::vector<double> im(const std::vector<Complex>& v) {
    std::vector<double> out;
    for (const Complex& c : v)
        out.push_back(c.im);
    return out;
}

// Each stored off-diagonal entry is followed at once by its mirror, and diagonal entries are not
// doubled. Here 4 stored entries hold one off-diagonal pair, (2,1) with -1.5, which adds (1,2)
// with -1.5: 4 + 1 = 5 entries.
TEST(ReadMmio, SymmetricEntryIsFollowedByItsMirror) {
    TempDir dir;
    const auto m = read<double>(dir.write("s.mtx", "%%MatrixMarket matrix coordinate real symmetric\n"
                                                   "3 3 4\n1 1 4\n2 1 -1.5\n2 2 5\n3 3 6\n"));
    EXPECT_EQ(m.n, 3);
    // nnz is the count after expansion, not the 4 that the size line declares.
    EXPECT_EQ(m.nnz, 5);
    EXPECT_EQ(m.rows, (std::vector<int>{1, 2, 1, 2, 3}));
    EXPECT_EQ(m.columns, (std::vector<int>{1, 1, 2, 2, 3}));
    EXPECT_EQ(m.values, (std::vector<double>{4, -1.5, -1.5, 5, 6}));
}

// The stored (2,1) value 1+2i gains the mirror (1,2) with value 1-2i.
TEST(ReadMmio, HermitianMirrorIsConjugated) {
    TempDir dir;
    const auto m = read<Complex>(dir.write("h.mtx", "%%MatrixMarket matrix coordinate complex hermitian\n"
                                                    "2 2 3\n1 1 2 0\n2 1 1 2\n2 2 3 -1\n"));
    EXPECT_EQ(m.rows, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(m.columns, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(re(m.values), (std::vector<double>{2, 1, 1, 3}));
    // The stored diagonal is kept as written, even with an imaginary part.
    EXPECT_EQ(im(m.values), (std::vector<double>{0, 2, -2, -1}));
}

// For a complex symmetric file the mirror of 1+2i is 1+2i itself, unlike the conjugated mirror of
// a Hermitian file.
TEST(ReadMmio, ComplexSymmetricMirrorIsNotConjugated) {
    TempDir dir;
    const auto m = read<Complex>(
        dir.write("cs.mtx", "%%MatrixMarket matrix coordinate complex symmetric\n2 2 1\n2 1 1 2\n"));
    EXPECT_EQ(re(m.values), (std::vector<double>{1, 1}));
    EXPECT_EQ(im(m.values), (std::vector<double>{2, 2}));
}

// Each mirror is the negated value: (2,1)=3 adds (1,2)=-3, and (3,2)=-0.5 adds (2,3)=0.5.
TEST(ReadMmio, SkewSymmetricMirrorIsNegated) {
    TempDir dir;
    const auto real = read<double>(
        dir.write("k.mtx", "%%MatrixMarket matrix coordinate real skew-symmetric\n3 3 2\n2 1 3\n3 2 -0.5\n"));
    EXPECT_EQ(real.rows, (std::vector<int>{2, 1, 3, 2}));
    EXPECT_EQ(real.columns, (std::vector<int>{1, 2, 2, 3}));
    EXPECT_EQ(real.values, (std::vector<double>{3, -3, -0.5, 0.5}));

    // In the complex case both parts are negated, 1+2i becoming -1-2i, which is not a conjugate.
    const auto complex = read<Complex>(
        dir.write("kc.mtx", "%%MatrixMarket matrix coordinate complex skew-symmetric\n2 2 1\n2 1 1 2\n"));
    EXPECT_EQ(re(complex.values), (std::vector<double>{1, -1}));
    EXPECT_EQ(im(complex.values), (std::vector<double>{2, -2}));
}

// Pattern lines carry only the two indices. The stored entries (1,1), (3,1) and (3,3) give one
// mirror, (1,3), so there are 4 entries, each with value 1.
TEST(ReadMmio, PatternEntriesHaveValueOne) {
    TempDir dir;
    const std::string path =
        dir.write("p.mtx", "%%MatrixMarket matrix coordinate pattern symmetric\n3 3 3\n1 1\n3 1\n3 3\n");
    const auto m = read<double>(path);
    EXPECT_EQ(m.rows, (std::vector<int>{1, 3, 1, 3}));
    EXPECT_EQ(m.columns, (std::vector<int>{1, 1, 3, 3}));
    EXPECT_EQ(m.values, (std::vector<double>(4, 1.0)));
    // The same pattern file is accepted by the complex reader: each value becomes 1 with an
    // imaginary part of 0.
    const auto c = read<Complex>(path);
    EXPECT_EQ(re(c.values), (std::vector<double>(4, 1.0)));
    EXPECT_EQ(im(c.values), (std::vector<double>(4, 0.0)));
}

// A real or integer field is read by the complex reader as a single number per entry; the
// imaginary part is set to 0.
TEST(ReadMmio, RealAndIntegerFilesReadAsComplexWithZeroImaginaryPart) {
    TempDir dir;
    const auto m = read<Complex>(
        dir.write("i.mtx", "%%MatrixMarket matrix coordinate integer general\n2 2 2\n1 1 8\n2 2 -1\n"));
    EXPECT_EQ(re(m.values), (std::vector<double>{8, -1}));
    EXPECT_EQ(im(m.values), (std::vector<double>{0, 0}));
}

// The arrays were once sized 2 * entries - n: a symmetric file lacking diagonal
// entries expands past that and was written beyond them.
TEST(ReadMmio, reader_grows_arrays_for_missing_diagonal) {
    TempDir dir;
    const auto m = read<double>(dir.write(
        "nodiag.mtx", "%%MatrixMarket matrix coordinate real symmetric\n3 3 3\n2 1 1\n3 1 2\n3 2 3\n"));
    // Every stored entry is off-diagonal, so each gains a mirror: 3 become 6, twice the 2 * 3 - 3
    // = 3 that the formula above gives.
    EXPECT_EQ(m.nnz, 6);
    EXPECT_EQ(m.rows, (std::vector<int>{2, 1, 3, 1, 3, 2}));
    EXPECT_EQ(m.columns, (std::vector<int>{1, 2, 1, 3, 2, 3}));
    // 2 * entries - n is negative here.
    const auto sparse = read<double>(
        dir.write("tiny.mtx", "%%MatrixMarket matrix coordinate real symmetric\n10 10 1\n7 2 1.5\n"));
    // The single entry (7,2) and its mirror make 2.
    EXPECT_EQ(sparse.nnz, 2);
}

// The text mixes CRLF and LF line ends, a comment and blank lines before the size line, and a tab
// and trailing blanks in that size line. One entry is spread over three lines, and the last entry
// has no final newline. Values use a hex float (0x1p-1 = 0.5), -Inf and a leading plus sign.
TEST(ReadMmio, NumbersMaySpreadOverLinesWithCrlfAndNoFinalNewline) {
    TempDir dir;
    const auto m = read<double>(dir.write("layout.mtx", "%%MatrixMarket matrix coordinate real general\r\n"
                                                        "% comment\r\n\r\n  2 2\t3  \r\n\r\n"
                                                        "1 1 0x1p-1\r\n\r\n2\n2\n-Inf\r\n"
                                                        "  1   2   +1e3"));
    EXPECT_EQ(m.nnz, 3);
    EXPECT_EQ(m.rows, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(m.columns, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(m.values[0], 0.5);
    EXPECT_EQ(m.values[1], -std::numeric_limits<double>::infinity());
    EXPECT_EQ(m.values[2], 1000.0);
}

// The size line declares one entry, so the second entry line is neither read nor rejected.
TEST(ReadMmio, TextAfterTheLastEntryIsIgnored) {
    TempDir dir;
    const auto m = read<double>(
        dir.write("extra.mtx", "%%MatrixMarket matrix coordinate real general\n1 1 1\n1 1 2\n1 1 3\n"));
    EXPECT_EQ(m.values, (std::vector<double>{2}));
}

// One parameter of the failure suite. name becomes the gtest name and decides whether the complex
// reader is also tried.
struct FailureCase {
    const char* name;
    const char* content; // nullptr: the file does not exist
    const char* message; // "@" stands for the file's path
};

// Replaces each '@' in turn with the path, searching from the start each time.
std::string expand(std::string text, const std::string& path) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, path);
    return text;
}

// Returns the text of the std::runtime_error that the reader throws. When the read succeeds it
// returns "no failure", so the comparison shows a mismatch rather than passing silently. Any other
// exception type escapes and fails the test.
template <typename T> std::string failureOf(const std::string& path) {
    int n = 0, nnz = 0;
    std::vector<int> rows, columns;
    std::vector<T> values;
    try {
        mmio::readMmio<T>(path, &n, &nnz, rows, columns, values);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no failure";
}

class ReadMmioFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReadMmioFailure, ReportsTheFault) {
    const FailureCase& c = GetParam();
    TempDir dir;
    // The missing case uses a path inside the temporary directory that is never written.
    const std::string path = c.content ? dir.write("m.mtx", c.content) : dir.path("missing.mtx");
    EXPECT_EQ(failureOf<double>(path), expand(c.message, path));
    // The complex reader fails the same way, except on complex files.
    if (!std::string(c.name).starts_with("complex")) {
        EXPECT_EQ(failureOf<Complex>(path), expand(c.message, path));
    }
}

const char* const General = "%%MatrixMarket matrix coordinate real general\n";

// The lambda names each test after its case's name field, so names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadMmioFailure,
    ::testing::Values(
        FailureCase{"missing", nullptr, "error: file (@) could not be read"},
        FailureCase{"empty", "", "error: could not process Matrix Market banner for (@)"},
        FailureCase{"lower_case_banner_word", "%%matrixmarket matrix coordinate real general\n1 1 0\n",
                    "error: could not process Matrix Market banner for (@)"},
        FailureCase{"four_word_banner", "%%MatrixMarket matrix coordinate real\n1 1 0\n",
                    "error: could not process Matrix Market banner for (@)"},
        FailureCase{"array", "%%MatrixMarket matrix array real general\n2 1\n1\n2\n",
                    "error: expecting a sparse matrix, got type type (matrix array real general)"},
        FailureCase{"complex_for_real", "%%MatrixMarket matrix coordinate complex general\n1 1 1\n1 1 1 0\n",
                    "error: file (@) holds a complex matrix where a real one was expected"},
        FailureCase{"size_missing", "%%MatrixMarket matrix coordinate real general\n3 3\n",
                    "error: could not determine size of matrix"},
        FailureCase{"not_square", "%%MatrixMarket matrix coordinate real general\n3 4 1\n1 1 1\n",
                    "error: This application is designed for square matrices (@)"},
        FailureCase{"negative_order", "%%MatrixMarket matrix coordinate real general\n-3 -3 1\n1 1 1\n",
                    "error: file (@) declares a negative size"},
        FailureCase{"negative_entries", "%%MatrixMarket matrix coordinate real general\n3 3 -1\n",
                    "error: file (@) declares a negative size"},
        FailureCase{"expansion_overflows_int",
                    "%%MatrixMarket matrix coordinate real symmetric\n1 1 2000000000\n",
                    "error: file (@) holds more entries than 32-bit indices can count"},
        FailureCase{"reader_rejects_truncated_file",
                    "%%MatrixMarket matrix coordinate real general\n5 5 5\n1 1 1\n2 2 2\n3 3 3\n4 4 4\n",
                    "error: file (@) ends before all entries were read"},
        FailureCase{"truncated_inside_an_entry", "%%MatrixMarket matrix coordinate real general\n2 2 1\n1 1",
                    "error: file (@) ends before all entries were read"},
        // The size line is not trusted: no allocation of 2e9 entries happens here.
        FailureCase{"huge_announced_count",
                    "%%MatrixMarket matrix coordinate real general\n9 9 2000000000\n1 1 1\n",
                    "error: file (@) ends before all entries were read"},
        FailureCase{"reader_rejects_unparsable_entry",
                    "%%MatrixMarket matrix coordinate real general\n2 2 2\n1 1 1.0\n2 2 abc\n",
                    "error: file (@) holds an entry that could not be read"},
        FailureCase{"value_glued_to_text",
                    "%%MatrixMarket matrix coordinate real general\n2 2 2\n1 1 1.0x\n2 2 1\n",
                    "error: file (@) holds an entry that could not be read"},
        FailureCase{"comment_between_entries",
                    "%%MatrixMarket matrix coordinate real general\n2 2 2\n1 1 1\n% note\n2 2 1\n",
                    "error: file (@) holds an entry that could not be read"},
        FailureCase{"index_overflows_int",
                    "%%MatrixMarket matrix coordinate real general\n2 2 1\n4294967297 1 1\n",
                    "error: file (@) holds an entry that could not be read"},
        FailureCase{"reader_rejects_row_zero",
                    "%%MatrixMarket matrix coordinate real general\n3 3 1\n0 1 1\n",
                    "error: file (@) holds an entry outside the matrix (row 0, column 1)"},
        FailureCase{"reader_rejects_row_past_n",
                    "%%MatrixMarket matrix coordinate real general\n3 3 1\n4 1 1\n",
                    "error: file (@) holds an entry outside the matrix (row 4, column 1)"},
        FailureCase{"reader_rejects_negative_column",
                    "%%MatrixMarket matrix coordinate real symmetric\n3 3 1\n2 -1 1\n",
                    "error: file (@) holds an entry outside the matrix (row 2, column -1)"}),
    [](const ::testing::TestParamInfo<FailureCase>& test) { return std::string(test.param.name); });

// The path exists but is a directory. The expected text is the same as for a missing file.
TEST(ReadMmio, DirectoryCannotBeRead) {
    TempDir dir;
    EXPECT_EQ(failureOf<double>(dir.dir().string()),
              "error: file (" + dir.dir().string() + ") could not be read");
}

// The field word alone decides the precision. Words after the first token are matched without
// regard to case, as "Coordinate COMPLEX Hermitian" shows. The failure case lower_case_banner_word
// shows that "%%MatrixMarket" itself must match exactly. Integer and pattern fields both count as
// real.
TEST(PeekMmio, ChoosesThePrecisionFromTheField) {
    TempDir dir;
    struct Case {
        const char* banner;
        DataType::Enum expected;
    } cases[] = {{"%%MatrixMarket matrix coordinate complex general", DataType::ComplexValued},
                 {"%%MatrixMarket matrix Coordinate COMPLEX Hermitian", DataType::ComplexValued},
                 {"%%MatrixMarket matrix coordinate real symmetric", DataType::RealValued},
                 {"%%MatrixMarket matrix coordinate integer general", DataType::RealValued},
                 {"%%MatrixMarket matrix coordinate pattern symmetric", DataType::RealValued}};
    for (const Case& c : cases) {
        // The type starts as Unset, so a peek that never writes it fails the comparison.
        DataType::Enum type = DataType::Unset;
        // Every case overwrites the same m.mtx before it is peeked. The size line "1 1 0" declares
        // an empty matrix.
        mmio::peekMmio(dir.write("m.mtx", std::string(c.banner) + "\n1 1 0\n"), type);
        EXPECT_EQ(type, c.expected) << c.banner;
    }
}

// Besides the message, checks that a failing peek leaves the type at Unset.
std::string peekFailure(const std::string& path) {
    DataType::Enum type = DataType::Unset;
    try {
        mmio::peekMmio(path, type);
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(type, DataType::Unset);
        return e.what();
    }
    return "no failure";
}

TEST(PeekMmio, RejectsMissingFilesBadBannersAndArrays) {
    TempDir dir;
    const std::string missing = dir.path("none.mtx");
    // peekMmio reports a missing file with its own wording, "file not found", not the "could not
    // be read" of readMmio.
    EXPECT_EQ(peekFailure(missing), "error: file not found (" + missing + ")");
    EXPECT_EQ(peekFailure(""), "error: file not found ()");
    const std::string bad = dir.write("bad.mtx", "%%MatrixMarket matrix coordinate real\n");
    EXPECT_EQ(peekFailure(bad), "error: could not process Matrix Market banner for (" + bad + ")");
    // peekMmio rejects an array file with its own message, unlike the "expecting a sparse matrix"
    // text from readMmio.
    const std::string array = dir.write("a.mtx", "%%MatrixMarket matrix array real general\n1 1\n1\n");
    EXPECT_EQ(peekFailure(array),
              "error: this application does not support Market Market type (matrix array real general)");
}

} // namespace
