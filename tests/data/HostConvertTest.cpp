// Host COO -> CSR and CSC -> CSR conversions: ordering, duplicates, bases, and
// rejection of bad arguments before anything is written.
#include "convert/HostCooConvert.h"
#include "convert/HostCscConvert.h"

#include "KernelTestSupport.h"

#include <climits>
#include <string>

namespace {

using namespace kernel_test;
using Iterative::hostCoo2csr;
using Iterative::hostCsc2csr;

// Typed fixture that runs each conversion test once for each type in ScalarTypes.
template <typename T> class HostConvert : public ::testing::Test {};
TYPED_TEST_SUITE(HostConvert, ScalarTypes);

// Marker written into every output slot before a call; a slot that still holds it was not written.
constexpr int kUnwritten = -77;

// Output arrays pre-filled with a marker, one spare element each, so that
// writes past the end and writes on rejection both show.
template <typename T> struct CsrOut {
    std::vector<int> colInd;
    std::vector<int> rowPtr;
    std::vector<T> values;
    // Each array is one slot longer than a CSR of n rows and nnz entries needs: rowPtr needs n + 1
    // and gets n + 2, and the other two need nnz and get nnz + 1.
    CsrOut(int n, int nnz)
        : colInd(nnz + 1, kUnwritten), rowPtr(n + 2, kUnwritten), values(nnz + 1, scalar<T>(kUnwritten)) {}
    // True only if every slot of all three arrays still holds the marker.
    bool untouched() const {
        for (int v : colInd)
            if (v != kUnwritten) return false;
        for (int v : rowPtr)
            if (v != kUnwritten) return false;
        for (const T& v : values)
            if (v != scalar<T>(kUnwritten)) return false;
        return true;
    }
};

// The CSR output holds exactly `expected` (zero-based entries in the required
// order), in base `base`, with the spare elements untouched.
template <typename T>
void expectCsr(const CsrOut<T>& out, int n, const std::vector<Entry<T>>& expected, int base) {
    const int nnz = static_cast<int>(expected.size());
    // The endpoints fix the total: rowPtr[0] must be the base and rowPtr[n] must be nnz + base,
    // for example 1 and 6 for five entries in base 1.
    ASSERT_EQ(out.rowPtr[0], base);
    ASSERT_EQ(out.rowPtr[n], nnz + base);
    // The spare slots past the end must keep the marker.
    EXPECT_EQ(out.rowPtr[n + 1], kUnwritten);
    EXPECT_EQ(out.colInd[nnz], kUnwritten);
    for (int r = 0; r < n; ++r) {
        // Pointers that never decrease and run from base to nnz + base split positions 0 to nnz -
        // 1 into consecutive row ranges, so the inner loop checks each expected entry exactly
        // once.
        ASSERT_LE(out.rowPtr[r], out.rowPtr[r + 1]);
        // The base is subtracted from the pointers to index the zero-based positions.
        for (int p = out.rowPtr[r] - base; p < out.rowPtr[r + 1] - base; ++p) {
            ASSERT_EQ(expected[p].row, r) << "position " << p;
            ASSERT_EQ(out.colInd[p], expected[p].col + base) << "position " << p;
            ASSERT_EQ(out.values[p], expected[p].value) << "position " << p;
        }
    }
}

template <typename T> std::vector<Entry<T>> sortedByRowThenColumn(std::vector<Entry<T>> e) {
    // stable_sort keeps entries with the same row and column in their input order, which is the
    // order the converters must keep for duplicates.
    std::stable_sort(e.begin(), e.end(), [](const Entry<T>& a, const Entry<T>& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    return e;
}

TYPED_TEST(HostConvert, CooComesOutRowByRowWithDuplicatesInInputOrder) {
    using T = TypeParam;
    std::mt19937 rng(31);
    for (int n : {1, 5, 40})
        for (int cooBase : {0, 1})
            for (int csrBase : {0, 1}) {
                SCOPED_TRACE("n " + std::to_string(n) + " bases " + std::to_string(cooBase) +
                             std::to_string(csrBase));
                // Entries in random order, many sharing (row, column); distinct
                // values tell the duplicates apart.
                std::vector<Entry<T>> entries = randomEntries<T>(n, std::max(1, n / 4), 6, rng);
                // Multiplying each column by 4 modulo n keeps it in 0..n-1; for n = 1 every column
                // becomes 0.
                for (auto& e : entries)
                    e.col = e.col * 4 % n;
                // Two entries at (n - 1, n - 1) with different values guarantee at least one
                // duplicate pair, whatever the random draw.
                entries.push_back({n - 1, n - 1, scalar<T>(0.5)});
                entries.push_back({n - 1, n - 1, scalar<T>(-0.5)});
                // Shuffling makes the input order random, and the stable sort below then fixes the
                // one order the output may have.
                std::shuffle(entries.begin(), entries.end(), rng);
                const int nnz = static_cast<int>(entries.size());
                std::vector<int> rows, cols;
                std::vector<T> values;
                for (const auto& e : entries) {
                    // Indices are shifted into the input base; values are not.
                    rows.push_back(e.row + cooBase);
                    cols.push_back(e.col + cooBase);
                    values.push_back(e.value);
                }
                CsrOut<T> out(n, nnz);
                // The column array comes before the row array in the argument list; the last two
                // arguments are the input base and the output base.
                ASSERT_EQ(hostCoo2csr(n, nnz, cols.data(), rows.data(), values.data(), out.colInd.data(),
                                      out.rowPtr.data(), out.values.data(), cooBase, csrBase),
                          vexaSparseNoError);
                expectCsr(out, n, sortedByRowThenColumn(entries), csrBase);
            }
}

TYPED_TEST(HostConvert, CooSmallExampleAcrossBases) {
    using T = TypeParam;
    // One-based (row, col): (2,2) (1,3) (3,1) (1,1) (2,2) -> zero-based CSR.
    const int rows[] = {2, 1, 3, 1, 2};
    const int cols[] = {2, 3, 1, 1, 2};
    const T values[] = {scalar<T>(1), scalar<T>(2), scalar<T>(3), scalar<T>(4), scalar<T>(5, 1)};
    CsrOut<T> out(3, 5);
    ASSERT_EQ(
        hostCoo2csr(3, 5, cols, rows, values, out.colInd.data(), out.rowPtr.data(), out.values.data(), 1, 0),
        vexaSparseNoError);
    // In one-based terms, row 1 holds (1,1) and (1,3), row 2 the two (2,2) entries and row 3 the
    // single (3,1). Counts 2, 2, 1 give the pointers 0, 2, 4, 5.
    EXPECT_EQ(std::vector<int>(out.rowPtr.begin(), out.rowPtr.begin() + 4), (std::vector<int>{0, 2, 4, 5}));
    EXPECT_EQ(std::vector<int>(out.colInd.begin(), out.colInd.begin() + 5),
              (std::vector<int>{0, 2, 1, 1, 0}));
    // Within the second row the duplicates keep input order: value 1, listed first in the input,
    // comes before the (5, 1) value.
    EXPECT_EQ(out.values[2], scalar<T>(1));
    EXPECT_EQ(out.values[3], scalar<T>(5, 1));

    // The same entries, given zero-based and written one-based: every pointer and column index is
    // 1 higher than above.
    const int zeroRows[] = {1, 0, 2, 0, 1};
    const int zeroCols[] = {1, 2, 0, 0, 1};
    CsrOut<T> one(3, 5);
    ASSERT_EQ(hostCoo2csr(3, 5, zeroCols, zeroRows, values, one.colInd.data(), one.rowPtr.data(),
                          one.values.data(), 0, 1),
              vexaSparseNoError);
    EXPECT_EQ(std::vector<int>(one.rowPtr.begin(), one.rowPtr.begin() + 4), (std::vector<int>{1, 3, 5, 6}));
    EXPECT_EQ(std::vector<int>(one.colInd.begin(), one.colInd.begin() + 5),
              (std::vector<int>{1, 3, 2, 2, 1}));
}

TYPED_TEST(HostConvert, EmptyMatrixWritesOneRowPointer) {
    using T = TypeParam;
    // One-element dummy arrays keep every pointer non-null, since a null array is refused even
    // when nnz is 0.
    const int idx[1] = {0};
    const T val[1] = {T(0)};
    for (int base : {0, 1}) {
        CsrOut<T> coo(0, 0);
        EXPECT_EQ(hostCoo2csr(0, 0, idx, idx, val, coo.colInd.data(), coo.rowPtr.data(), coo.values.data(), 0,
                              base),
                  vexaSparseNoError);
        // With n = 0 only rowPtr[0] is written, and it holds the output base; rowPtr[1] keeps the
        // marker.
        EXPECT_EQ(coo.rowPtr[0], base);
        EXPECT_EQ(coo.rowPtr[1], kUnwritten);
        // Zero columns need a single column pointer, equal to the input base.
        const int colPtr[1] = {base};
        CsrOut<T> csc(0, 0);
        EXPECT_EQ(hostCsc2csr(0, 0, colPtr, idx, val, csc.colInd.data(), csc.rowPtr.data(), csc.values.data(),
                              base, base),
                  vexaSparseNoError);
        EXPECT_EQ(csc.rowPtr[0], base);
        EXPECT_EQ(csc.rowPtr[1], kUnwritten);
    }
}

// A valid 3 x 3 input, damaged one way per case; every case must give 3 and
// leave the outputs as they were.
struct BadCase {
    const char* what;
    // The defaults describe the valid input, and each case overrides only the fields it damages.
    int n = 3;
    int nnz = 4;
    int inBase = 0;
    int outBase = 0;
    int nullArray = -1; // 0..5: which of the six arrays is null
    int badIndex = -1;  // position of a row (CSC) or row/column (COO) index to damage
    int badValue = 0;
    bool badColumn = false; // COO: damage the column index instead of the row
};

// Designated initializers leave every other field at its valid default, so each case damages
// exactly one thing. The case with nnz 0 shows that a null array is refused even when no entry
// would be read.
const BadCase kBadCases[] = {
    {.what = "null input column indices", .nullArray = 0},
    {.what = "null input row indices", .nullArray = 1},
    {.what = "null input values", .nullArray = 2},
    {.what = "null output column indices", .nullArray = 3},
    {.what = "null output row pointer", .nullArray = 4},
    {.what = "null output values", .nullArray = 5},
    {.what = "null array with nnz 0", .nnz = 0, .nullArray = 2},
    {.what = "negative n", .n = -1},
    {.what = "input base 2", .inBase = 2},
    {.what = "input base -1", .inBase = -1},
    {.what = "output base 2", .outBase = 2},
    {.what = "output base -1", .outBase = -1},
    {.what = "row index past the end", .badIndex = 1, .badValue = 3},
    {.what = "row index below the base", .badIndex = 2, .badValue = -1},
    {.what = "row index INT_MAX", .badIndex = 0, .badValue = INT_MAX},
    {.what = "row index INT_MIN", .badIndex = 3, .badValue = INT_MIN},
    {.what = "column index past the end", .badIndex = 1, .badValue = 3, .badColumn = true},
    {.what = "column index INT_MIN", .badIndex = 0, .badValue = INT_MIN, .badColumn = true},
};

// Identity plus one entry, zero-based: COO (row, col) and CSC arrays.
struct SmallInput {
    // COO entries are (0,0), (1,1), (2,2) and (2,0). In CSC, column 0 holds rows 0 and 2, column 1
    // holds row 1 and column 2 holds row 2, giving the column pointers 0, 2, 3, 4.
    std::vector<int> cooRows{0, 1, 2, 2};
    std::vector<int> cooCols{0, 1, 2, 0};
    std::vector<int> cscColPtr{0, 2, 3, 4};
    std::vector<int> cscRows{0, 2, 1, 2};
};

TYPED_TEST(HostConvert, BadArgumentsGiveThreeAndWriteNothing) {
    using T = TypeParam;
    const std::vector<T> values(4, scalar<T>(1));
    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(c.what);
        // A fresh input per case, so damage from one case never carries into the next.
        SmallInput in;
        // Row damage hits the same position in the COO and CSC row arrays; column damage hits only
        // the COO column array.
        if (c.badIndex >= 0) {
            (c.badColumn ? in.cooCols : in.cooRows)[c.badIndex] = c.badValue;
            if (!c.badColumn) in.cscRows[c.badIndex] = c.badValue;
        }
        // Returns nullptr in place of the one array the case names, chosen by its position among
        // the six pointer arguments.
        auto pick = [&](auto* p, int which) { return c.nullArray == which ? nullptr : p; };
        // The outputs are sized for the valid 3 x 4 input, whatever n and nnz the case passes.
        CsrOut<T> coo(3, 4);
        EXPECT_EQ(hostCoo2csr(c.n, c.nnz, pick(in.cooCols.data(), 0), pick(in.cooRows.data(), 1),
                              pick(values.data(), 2), pick(coo.colInd.data(), 3), pick(coo.rowPtr.data(), 4),
                              pick(coo.values.data(), 5), c.inBase, c.outBase),
                  vexaSparseArgumentError);
        EXPECT_TRUE(coo.untouched());
        if (c.badColumn) continue; // CSC has no column indices to damage
        CsrOut<T> csc(3, 4);
        EXPECT_EQ(hostCsc2csr(c.n, c.nnz, pick(in.cscColPtr.data(), 0), pick(in.cscRows.data(), 1),
                              pick(values.data(), 2), pick(csc.colInd.data(), 3), pick(csc.rowPtr.data(), 4),
                              pick(csc.values.data(), 5), c.inBase, c.outBase),
                  vexaSparseArgumentError);
        EXPECT_TRUE(csc.untouched());
    }
}

// Negative nnz is checked here only for COO; for CSC it is one of the column-pointer span cases
// below.
TYPED_TEST(HostConvert, CooNegativeEntryCountGivesThree) {
    using T = TypeParam;
    SmallInput in;
    const std::vector<T> values(4, scalar<T>(1));
    CsrOut<T> out(3, 4);
    EXPECT_EQ(hostCoo2csr(3, -1, in.cooCols.data(), in.cooRows.data(), values.data(), out.colInd.data(),
                          out.rowPtr.data(), out.values.data(), 0, 0),
              vexaSparseArgumentError);
    EXPECT_TRUE(out.untouched());
}

TYPED_TEST(HostConvert, CscColumnPointerMustStartAtBaseAndNotDecrease) {
    using T = TypeParam;
    const std::vector<T> values(4, scalar<T>(1));
    const std::vector<int> rows{0, 2, 1, 2};
    // In order: a pointer that decreases from 3 to 2, one that starts below base 0, one whose last
    // value drops to -4, and one that ends at INT_MIN.
    const std::vector<std::vector<int>> badPointers{
        {0, 3, 2, 4}, {-1, 2, 3, 4}, {0, 2, 3, -4}, {0, 2, 3, INT_MIN}};
    for (const auto& colPtr : badPointers) {
        CsrOut<T> out(3, 4);
        EXPECT_EQ(hostCsc2csr(3, 4, colPtr.data(), rows.data(), values.data(), out.colInd.data(),
                              out.rowPtr.data(), out.values.data(), 0, 0),
                  vexaSparseArgumentError)
            << colPtr[0] << " " << colPtr[1] << " " << colPtr[2] << " " << colPtr[3];
        EXPECT_TRUE(out.untouched());
    }
}

// The outputs have room for nnz entries: a column pointer that spans another
// count is refused, not followed past their end (the outputs here are exactly
// nnz long, so a write past them shows under the address sanitizer too).
TYPED_TEST(HostConvert, CscColumnPointerSpanningOtherThanNnzIsRefused) {
    using T = TypeParam;
    const std::vector<int> rows{0, 2, 1, 2};
    const std::vector<T> values(4, scalar<T>(1));
    struct Case {
        const char* what;
        int nnz;
        std::vector<int> colPtr;
        int base;
    };
    // The column pointers span colPtr[3] - colPtr[0] = 4, 4, 3, 4 and 3 entries against nnz 2, 2,
    // 4, -1 and 3. The last span matches nnz but starts at 1 instead of base 0.
    const Case cases[] = {
        {"four entries, nnz 2", 2, {0, 2, 3, 4}, 0},  {"four entries, nnz 2, one-based", 2, {1, 3, 4, 5}, 1},
        {"three entries, nnz 4", 4, {0, 2, 3, 3}, 0}, {"four entries, negative nnz", -1, {0, 2, 3, 4}, 0},
        {"starts past the base", 3, {1, 2, 3, 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outputs get exactly max(nnz, 0) slots, so for nnz = 2 a converter that followed the
        // four-entry column pointer would write past them.
        const auto room = static_cast<std::size_t>(std::max(c.nnz, 0));
        // rowPtr has exactly the n + 1 = 4 slots that three rows need.
        std::vector<int> colInd(room, kUnwritten), rowPtr(4, kUnwritten);
        std::vector<T> out(room, scalar<T>(kUnwritten));
        EXPECT_EQ(hostCsc2csr(3, c.nnz, c.colPtr.data(), rows.data(), values.data(), colInd.data(),
                              rowPtr.data(), out.data(), c.base, 0),
                  vexaSparseArgumentError);
        // Only rowPtr is compared, as colInd and out may be empty; it must still hold only the
        // marker.
        EXPECT_EQ(rowPtr, std::vector<int>(4, kUnwritten));
    }
}

TYPED_TEST(HostConvert, CscTransposesIntoSortedRows) {
    using T = TypeParam;
    std::mt19937 rng(32);
    for (int n : {1, 6, 50})
        for (int cscBase : {0, 1})
            for (int csrBase : {0, 1}) {
                SCOPED_TRACE("n " + std::to_string(n) + " bases " + std::to_string(cscBase) +
                             std::to_string(csrBase));
                // The CSC arrays of A are the CSR arrays of A^T: build those from
                // A's entries with rows and columns swapped.
                const std::vector<Entry<T>> entries = randomEntries<T>(n, n, 5, rng);
                std::vector<Entry<T>> swapped;
                for (const auto& e : entries)
                    swapped.push_back({e.col, e.row, e.value});
                // makeCsr over the swapped entries yields A^T in CSR form. Its rowPtr therefore
                // serves as A's column pointer and its colInd as A's row indices.
                const TestCsr<T> csc = makeCsr(n, n, swapped, cscBase, true, rng);
                const int nnz = static_cast<int>(entries.size());
                CsrOut<T> out(n, nnz);
                // The arguments follow the COO order: column pointer, row indices, values, then
                // the three outputs and the two bases.
                ASSERT_EQ(hostCsc2csr(n, nnz, csc.rowPtr.data(), csc.colInd.data(), csc.values.data(),
                                      out.colInd.data(), out.rowPtr.data(), out.values.data(), cscBase,
                                      csrBase),
                          vexaSparseNoError);
                // Rows of A come out by increasing column; equal positions in the
                // order they were stored in the CSC arrays.
                std::vector<Entry<T>> expected;
                // Swapping row and column back turns each stored entry of A^T into the entry of A
                // it came from.
                for (const auto& e : csc.entries)
                    expected.push_back({e.col, e.row, e.value});
                expectCsr(out, n, sortedByRowThenColumn(expected), csrBase);
            }
}

} // namespace
