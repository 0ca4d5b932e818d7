// Real matrices nobody here wrote, read whole and checked against a plain iostream
// reading of the same file: the entry counts after expansion, and every entry in order
// (each stored entry, then its mirror).
#include "mmio.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Complex = vexaSparseComplexDouble;

// VEXASPARSE_TEST_MATRICES must be defined at compile time as the directory holding the matrix
// files.
const std::string Matrices = VEXASPARSE_TEST_MATRICES;

// One entry of the reference reading. A pattern entry keeps re = 1.0, and any entry that is not
// complex keeps im = 0.
struct Entry {
    int row, column;
    double re, im;
};

// A deliberately naive reader: whole lines for the header, then operator>>.
std::vector<Entry> referenceEntries(const std::string& path, int& n) {
    std::ifstream in(path);
    std::string banner, line;
    std::getline(in, banner);
    // The banner is lowercased, so the field and symmetry words are found whatever their case.
    std::string lower;
    for (char c : banner)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool pattern = lower.find("pattern") != std::string::npos;
    const bool complex = lower.find("complex") != std::string::npos;
    // "skew-symmetric" is tested before "symmetric" because it contains that word and would
    // otherwise read as 'S'.
    const char symmetry = lower.find("skew-symmetric") != std::string::npos ? 'K'
                          : lower.find("hermitian") != std::string::npos    ? 'H'
                          : lower.find("symmetric") != std::string::npos    ? 'S'
                                                                            : 'G';
    // Skips comment lines, empty lines and lines of blanks, tabs or '\r', stopping at the size
    // line.
    while (std::getline(in, line) &&
           (line.empty() || line[0] == '%' || line.find_first_not_of(" \t\r") == line.npos))
        ;
    int columns = 0, stored = 0;
    // The second number, the column count, is read and then not used.
    std::istringstream(line) >> n >> columns >> stored;
    std::vector<Entry> entries;
    for (int k = 0; k < stored; ++k) {
        Entry e{0, 0, 1.0, 0.0};
        in >> e.row >> e.column;
        if (!pattern) in >> e.re;
        if (complex) in >> e.im;
        entries.push_back(e);
        // A mirror is appended right after its entry, in the same order the reader is expected to
        // produce. 'H' conjugates the mirror, and 'K' negates both of its parts.
        if (symmetry != 'G' && e.row != e.column) {
            Entry m{e.column, e.row, e.re, e.im};
            if (symmetry == 'H') m.im = -m.im;
            if (symmetry == 'K') m = {e.column, e.row, -e.re, -e.im};
            entries.push_back(m);
        }
    }
    // The stream must still be good after the last entry. A file shorter than its size line would
    // leave it failed.
    EXPECT_TRUE(in) << path;
    return entries;
}

struct SharedCase {
    const char* file;
    int n;
    int expandedEntries;
    bool complex;
};

class SharedMatrix : public ::testing::TestWithParam<SharedCase> {};

// Reads the file with the library and compares it with the plain reading: first n, then the count,
// then each entry exactly, with no tolerance on values.
template <typename T> void checkAgainstReference(const SharedCase& c) {
    const std::string path = Matrices + "/" + c.file;
    int n = 0, nnz = 0;
    std::vector<int> rows, columns;
    std::vector<T> values;
    mmio::readMmio<T>(path, &n, &nnz, rows, columns, values);
    EXPECT_EQ(n, c.n);
    ASSERT_EQ(nnz, c.expandedEntries);

    int referenceN = 0;
    const std::vector<Entry> reference = referenceEntries(path, referenceN);
    EXPECT_EQ(referenceN, c.n);
    // This ASSERT stops the test before the loop when the counts differ, so reference[k] is never
    // read out of range.
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(nnz));
    for (int k = 0; k < nnz; ++k) {
        const Entry& e = reference[static_cast<std::size_t>(k)];
        ASSERT_EQ(rows[k], e.row) << c.file << " entry " << k;
        ASSERT_EQ(columns[k], e.column) << c.file << " entry " << k;
        if constexpr (std::is_same_v<T, Complex>) {
            ASSERT_EQ(values[k].re, e.re) << c.file << " entry " << k;
            ASSERT_EQ(values[k].im, e.im) << c.file << " entry " << k;
        } else {
            ASSERT_EQ(values[k], e.re) << c.file << " entry " << k;
        }
    }
}

TEST_P(SharedMatrix, ExpandsLikeAPlainReading) {
    const SharedCase& c = GetParam();
    DataType::Enum type = DataType::Unset;
    // The precision that peekMmio reports must match the case, and then the file is read with that
    // value type.
    mmio::peekMmio(Matrices + "/" + c.file, type);
    EXPECT_EQ(type, c.complex ? DataType::ComplexValued : DataType::RealValued);
    if (c.complex)
        checkAgainstReference<Complex>(c);
    else
        checkAgainstReference<double>(c);
}

// Expanded counts as listed with the matrices; general files keep their stored count.
INSTANTIATE_TEST_SUITE_P(
    Files, SharedMatrix,
    ::testing::Values(
        SharedCase{"1138_bus.mtx", 1138, 4054, false}, SharedCase{"2dcyl1.mtx", 1784, 34656, false},
        SharedCase{"Laplace3D10.mtx", 1000, 6400, false}, SharedCase{"Si2.mtx", 769, 17801, false},
        SharedCase{"bcsstk01.mtx", 48, 400, false}, SharedCase{"can___24.mtx", 24, 160, false},
        SharedCase{"cha.mtx", 3, 9, true}, SharedCase{"cudss_simple.mtx", 5, 8, false},
        SharedCase{"fs1831.mtx", 183, 1069, false}, SharedCase{"gr_30_30.mtx", 900, 7744, false},
        SharedCase{"impcol_a.mtx", 207, 572, false}, SharedCase{"lap2D_5pt_n100.mtx", 10000, 49600, false},
        SharedCase{"mhd1280b.mtx", 1280, 22778, true}, SharedCase{"nist_ex1_crlf.mtx", 5, 8, false},
        SharedCase{"nos6.mtx", 675, 3255, false}, SharedCase{"plat362.mtx", 362, 5786, false},
        SharedCase{"plskz362.mtx", 362, 1760, false}, SharedCase{"qc324.mtx", 324, 26730, true},
        SharedCase{"sherman1.mtx", 1000, 3750, false},
        SharedCase{"tumorAntiAngiogenesis_2.mtx", 305, 2699, false},
        SharedCase{"west0479.mtx", 479, 1910, false}, SharedCase{"young1c.mtx", 841, 4089, true}),
    [](const ::testing::TestParamInfo<SharedCase>& test) {
        // Each character that is not a letter or digit becomes '_': "can___24.mtx" becomes
        // "can___24_mtx".
        std::string name = test.param.file;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(SharedMatrix, NistExampleValues) {
    int n = 0, nnz = 0;
    std::vector<int> rows, columns;
    std::vector<double> values;
    mmio::readMmio<double>(Matrices + "/nist_ex1_crlf.mtx", &n, &nnz, rows, columns, values);
    // The file is general, so its 8 entries come back in file order with no mirrors.
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 4, 5, 1, 4, 4}));
    EXPECT_EQ(columns, (std::vector<int>{1, 2, 3, 4, 5, 4, 2, 5}));
    EXPECT_EQ(values, (std::vector<double>{1.0, 10.5, 1.5e-2, -2.8e2, 12.0, 6.0, 250.5, 33.32}));
}

TEST(SharedVector, RightHandSidesMatchTheirMatrices) {
    std::vector<double> b;
    mmio::readVector(Matrices + "/cudss_simple_b.mtx", 5, b);
    EXPECT_EQ(b, (std::vector<double>{7, 12, 25, 4, 13}));
    // b is reused, and the second read leaves 1000 elements in place of the 5 from the first.
    mmio::readVector(Matrices + "/sherman1_b.mtx", 1000, b);
    EXPECT_EQ(b.size(), 1000u);
}

} // namespace
