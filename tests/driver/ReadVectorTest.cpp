// Reading dense vectors and writing the solution vector.
#include "driver/TempDir.h"
#include "mmio.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Complex = vexaSparseComplexDouble;

// The size line "3 1" matches the length of 3 that is asked for. CRLF line ends, a comment, a
// blank line inside the data, and a hex value 0x10 = 16 with no final newline are all accepted.
TEST(ReadVector, ReadsRealElementsInOrder) {
    TempDir dir;
    std::vector<double> v;
    mmio::readVector(dir.write("b.mtx", "%%MatrixMarket matrix array real general\r\n% rhs\r\n\r\n3 1\r\n"
                                        "1.5\r\n\r\n-2e-3\r\n0x10"),
                     3, v);
    EXPECT_EQ(v, (std::vector<double>{1.5, -2e-3, 16.0}));
}

// A complex array holds two numbers per element: the real part, then the imaginary part.
TEST(ReadVector, ReadsComplexPairs) {
    TempDir dir;
    std::vector<Complex> v;
    mmio::readVector(dir.write("b.mtx", "%%MatrixMarket matrix array complex general\n2 1\n1 -2\n3.5 0\n"), 2,
                     v);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].re, 1.0);
    EXPECT_EQ(v[0].im, -2.0);
    EXPECT_EQ(v[1].re, 3.5);
    EXPECT_EQ(v[1].im, 0.0);
}

// An integer array holds one number per element for either reader.
TEST(ReadVector, IntegerArrayIsReadByBothReaders) {
    TempDir dir;
    const std::string path =
        dir.write("i.mtx", "%%MatrixMarket matrix array integer general\n3 1\n4\n-5\n6\n");
    std::vector<double> real;
    mmio::readVector(path, 3, real);
    EXPECT_EQ(real, (std::vector<double>{4, -5, 6}));
    std::vector<Complex> complex;
    // The complex reader gives each integer element an imaginary part of 0, matching the real
    // reading in its real part.
    mmio::readVector(path, 3, complex);
    ASSERT_EQ(complex.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(complex[i].re, real[i]);
        EXPECT_EQ(complex[i].im, 0.0);
    }
}

// Reads with n as the length the caller expects, into a fresh empty vector. Returns the error
// text, or "no failure" when nothing is thrown.
template <typename T> std::string failureOf(const std::string& path, int n) {
    std::vector<T> v;
    try {
        mmio::readVector<T>(path, n, v);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no failure";
}

// Every case is read with n = 5: a size of "4 1" is short and "5 2" has two columns. The
// real_for_complex case shows that a real array is refused by the complex vector reader. The
// matrix reader accepts real files as complex, and integer arrays pass both vector readers.
TEST(ReadVector, ReportsEveryFault) {
    TempDir dir;
    const std::string real5 = "%%MatrixMarket matrix array real general\n5 1\n1\n2\n3\n4\n5\n";
    struct Case {
        const char* name;
        std::string content;
        bool complexReader;
        std::string message; // "@" stands for the path
    } cases[] = {
        {"missing", "", false, "error: file (@) could not be read"},
        {"banner", "%%MatrixMarket matrix array real\n5 1\n", false,
         "error: could not process Matrix Market banner for (@)"},
        {"coordinate_two_columns", "%%MatrixMarket matrix coordinate real general\n5 2 1\n1 1 1\n", false,
         "error: the specified array (@) must have a length that matches the input matrix"},
        {"coordinate_short", "%%MatrixMarket matrix coordinate real general\n4 1 1\n1 1 1\n", false,
         "error: the specified array (@) must have a length that matches the input matrix"},
        {"coordinate_row_outside", "%%MatrixMarket matrix coordinate real general\n5 1 2\n1 1 1\n6 1 1\n",
         false, "error: file (@) holds an entry outside the array (row 6, column 1)"},
        {"coordinate_second_column", "%%MatrixMarket matrix coordinate real general\n5 1 1\n2 2 1\n", false,
         "error: file (@) holds an entry outside the array (row 2, column 2)"},
        {"coordinate_truncated", "%%MatrixMarket matrix coordinate real general\n5 1 3\n1 1 1\n2 1 1\n",
         false, "error: failed to read the specified array (@)"},
        {"coordinate_no_size", "%%MatrixMarket matrix coordinate real general\n5 1\n", false,
         "error: could not determine size of array"},
        {"coordinate_complex_for_real", "%%MatrixMarket matrix coordinate complex general\n5 1 0\n", false,
         "error: the specified array (@) does not match the complexity of the input matrix"},
        {"real_for_complex", real5, true,
         "error: the specified array (@) does not match the complexity of the input matrix"},
        {"complex_for_real", "%%MatrixMarket matrix array complex general\n5 1\n", false,
         "error: the specified array (@) does not match the complexity of the input matrix"},
        {"size", "%%MatrixMarket matrix array real general\n% no size line\n", false,
         "error: could not determine size of array"},
        {"short", "%%MatrixMarket matrix array real general\n4 1\n1\n2\n3\n4\n", false,
         "error: the specified array (@) must have a length that matches the input matrix"},
        {"two_columns", "%%MatrixMarket matrix array real general\n5 2\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n",
         false, "error: the specified array (@) must have a length that matches the input matrix"},
        {"truncated", "%%MatrixMarket matrix array real general\n5 1\n1\n2\n3\n4\n", false,
         "error: failed to read the specified array (@)"},
        {"complex_half_pair", "%%MatrixMarket matrix array complex general\n5 1\n1 0\n2 0\n3 0\n4 0\n5", true,
         "error: failed to read the specified array (@)"},
        {"not_a_number", "%%MatrixMarket matrix array real general\n5 1\n1\n2\nthree\n4\n5\n", false,
         "error: failed to read the specified array (@)"},
    };
    // Each case is written to a file named after it, so the names must differ. The "missing" case
    // ignores its content and uses a path that is never written.
    for (const Case& c : cases) {
        const std::string path =
            std::string(c.name) == "missing" ? dir.path("none.mtx") : dir.write(c.name, c.content);
        std::string expected = c.message;
        // Only the first '@' is replaced, and every message here has at most one.
        if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, path);
        EXPECT_EQ(c.complexReader ? failureOf<Complex>(path, 5) : failureOf<double>(path, 5), expected)
            << c.name;
    }
}

// A coordinate vector lists some elements: the others are zero, and an element
// listed twice is the sum of its entries.
TEST(ReadVector, CoordinateVectorFillsUnlistedElementsWithZero) {
    TempDir dir;
    // The vector starts with two elements of 9.0. The result has 5 elements with no 9 left, so the
    // reader sizes the vector to n and overwrites it.
    std::vector<double> v(2, 9.0);
    mmio::readVector(dir.write("b.mtx", "%%MatrixMarket matrix coordinate real general\n% sparse b\n5 1 4\n"
                                        "4 1 2.5\n1 1 -1\n4 1 0.5\n5 1 7\n"),
                     5, v);
    // Element 4 is listed twice, 2.5 + 0.5 = 3. Elements 2 and 3 are unlisted and so are 0.
    EXPECT_EQ(v, (std::vector<double>{-1, 0, 0, 3, 7}));

    std::vector<Complex> z;
    mmio::readVector(dir.write("z.mtx", "%%MatrixMarket matrix coordinate complex general\n3 1 2\n3 1 1 -2\n"
                                        "3 1 0.5 0.5\n"),
                     3, z);
    ASSERT_EQ(z.size(), 3u);
    EXPECT_EQ(z[0].re, 0.0);
    EXPECT_EQ(z[0].im, 0.0);
    // The two entries for element 3 add up: (1 - 2i) + (0.5 + 0.5i) = 1.5 - 1.5i.
    EXPECT_EQ(z[2].re, 1.5);
    EXPECT_EQ(z[2].im, -1.5);

    std::vector<double> pattern;
    mmio::readVector(dir.write("p.mtx", "%%MatrixMarket matrix coordinate pattern general\n3 1 1\n2 1\n"), 3,
                     pattern);
    // A pattern entry sets its element to 1.
    EXPECT_EQ(pattern, (std::vector<double>{0, 1, 0}));

    std::vector<double> empty;
    // A size line declaring 0 entries still yields n zeros.
    mmio::readVector(dir.write("e.mtx", "%%MatrixMarket matrix coordinate real general\n2 1 0\n"), 2, empty);
    EXPECT_EQ(empty, (std::vector<double>{0, 0}));
}

// Written values read back to the same bits: the solution loses nothing on the way.
TEST(WriteVector, RoundTripsEveryDouble) {
    TempDir dir;
    // The values include a subnormal, the largest double, -0.0, infinity, and an integer above
    // 2^53 that a double cannot hold exactly.
    const std::vector<double> values = {0.1,
                                        1.0 / 3.0,
                                        -1e-300,
                                        std::numeric_limits<double>::denorm_min(),
                                        std::numeric_limits<double>::max(),
                                        -0.0,
                                        12345678901234567.0,
                                        std::numeric_limits<double>::infinity()};
    const std::string path = dir.path("x.mtx");
    mmio::writeVector(path, values);
    std::vector<double> back;
    mmio::readVector(path, static_cast<int>(values.size()), back);
    ASSERT_EQ(back.size(), values.size());
    // Bits are compared because == treats -0.0 and 0.0 as equal, which would hide a lost sign.
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(std::bit_cast<unsigned long long>(back[i]), std::bit_cast<unsigned long long>(values[i]))
            << i;

    std::ifstream in(path);
    std::string banner, size;
    std::getline(in, banner);
    std::getline(in, size);
    EXPECT_EQ(banner, "%%MatrixMarket matrix array real general");
    // The size line gives the 8 values as 8 rows of one column.
    EXPECT_EQ(size, "8 1");
}

TEST(WriteVector, RoundTripsComplexValues) {
    TempDir dir;
    // 1e-310 is a subnormal imaginary part, so the complex writer must also keep full precision.
    const std::vector<Complex> values = {{0.1, -0.2}, {1.0 / 7.0, 1e-310}, {-3.0, 0.0}};
    const std::string path = dir.path("z.mtx");
    mmio::writeVector(path, values);
    std::vector<Complex> back;
    mmio::readVector(path, 3, back);
    ASSERT_EQ(back.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].re, values[i].re);
        EXPECT_EQ(back[i].im, values[i].im);
    }
    std::ifstream in(path);
    std::string banner;
    std::getline(in, banner);
    EXPECT_EQ(banner, "%%MatrixMarket matrix array complex general");
}

TEST(WriteVector, ReportsAFileThatCannotBeWritten) {
    TempDir dir;
    const std::vector<double> values(1000, 1.0 / 3.0);
    // Two unwritable targets: a directory that does not exist, and /dev/full, where writes fail
    // with no space left. ADD_FAILURE records a failure without leaving the loop, so both paths
    // are always tried.
    for (const std::string& path : {dir.path("no/such/dir/x.mtx"), std::string("/dev/full")}) {
        try {
            mmio::writeVector(path, values);
            ADD_FAILURE() << "no failure for " << path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "error: could not write the solution to (" + path + ")");
        }
    }
}

} // namespace
