// The exported device conversions to CSR against an independent reference (a
// stable sort of the entries) and against the host conversions, in every
// precision and every pair of index bases; their argument checks; and their
// statuses when the device fails during the conversion.
#include "GpuTestSupport.h"

#include "data/KernelTestSupport.h"
#include "vexasparse.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using gputest::DeviceArray;
using kernel_test::Entry;

// The exported element type of a scalar type, of the same layout.
template <typename T>
using Exported = std::conditional_t<
    std::is_same_v<T, vexa::Complex<float>>, vexaSparseComplexFloat,
    std::conditional_t<std::is_same_v<T, vexa::Complex<double>>, vexaSparseComplexDouble, T>>;

// Every one of the four conversions has this signature. Its arguments, in order, are n, nnz, the
// two input index arrays, the input values, the output column indices, the output row pointer, the
// output values, the input base and the output base. hostConvert and deviceConvert pass them in
// that order.
template <typename T>
using ConversionFn = vexaSparseStatus (*)(int, int, const int*, const int*, const Exported<T>*, int*, int*,
                                          Exported<T>*, int, int);

// The primary template is left undefined, so asking for the conversions of a type that has no
// specialization fails to compile.
template <typename T> struct Conversions;
// L is pasted into the exported names. For example, L = D gives vexaSparseCudaDeviceDcoo2csr and
// vexaSparseHostDcsc2csr.
#define VEXA_CONVERSIONS(T, L)                                                                               \
    template <> struct Conversions<T> {                                                                      \
        static constexpr ConversionFn<T> deviceCoo = &vexaSparseCudaDevice##L##coo2csr;                      \
        static constexpr ConversionFn<T> deviceCsc = &vexaSparseCudaDevice##L##csc2csr;                      \
        static constexpr ConversionFn<T> hostCoo = &vexaSparseHost##L##coo2csr;                              \
        static constexpr ConversionFn<T> hostCsc = &vexaSparseHost##L##csc2csr;                              \
    };
// There is one specialization for each type in kernel_test::ScalarTypes that the suite
// instantiates.
VEXA_CONVERSIONS(float, S)
VEXA_CONVERSIONS(double, D)
VEXA_CONVERSIONS(vexa::Complex<float>, C)
VEXA_CONVERSIONS(vexa::Complex<double>, Z)
#undef VEXA_CONVERSIONS

enum class Form { Coo, Csc };

// The input of a conversion in the caller's base. COO: first = column indices,
// second = row indices. CSC: first = column pointer, second = row indices.
template <typename T> struct Input {
    Form form = Form::Coo;
    // n is both the row and the column count, because the conversions take a single dimension.
    int n = 0;
    int base = 0;
    std::vector<int> first;
    std::vector<int> second;
    std::vector<T> values;
    // The entry count comes from values, so a builder must grow first, second and values together.
    int nnz() const { return static_cast<int>(values.size()); }
};

// The defaulted == compares all three arrays exactly, with no tolerance on values.
template <typename T> struct Csr {
    std::vector<int> colInd;
    std::vector<int> rowPtr;
    std::vector<T> values;
    bool operator==(const Csr&) const = default;
};

// The output is written into the existing buffers of out, so out must already have the sizes
// emptyOutput gives it.
template <typename T> vexaSparseStatus hostConvert(const Input<T>& in, Csr<T>& out, int outBase) {
    const auto fn = in.form == Form::Coo ? Conversions<T>::hostCoo : Conversions<T>::hostCsc;
    return fn(in.n, in.nnz(), in.first.data(), in.second.data(),
              reinterpret_cast<const Exported<T>*>(in.values.data()), out.colInd.data(), out.rowPtr.data(),
              reinterpret_cast<Exported<T>*>(out.values.data()), in.base, outBase);
}

// The input uploaded, the conversion run on the device with `nnz` as given, the
// output downloaded.
template <typename T> vexaSparseStatus deviceConvert(const Input<T>& in, Csr<T>& out, int outBase, int nnz) {
    // Six DeviceArrays are built in this order, and each one calls device::malloc, even an empty
    // one. DeviceArray frees its memory on scope exit, even when an upload throws, which the
    // fixture's leak count depends on.
    const DeviceArray<int> first(in.first), second(in.second);
    const DeviceArray<T> values(in.values);
    // The outputs are uploaded from out, so a sentinel such as -5 reaches the device and shows
    // whether the conversion overwrote it.
    DeviceArray<int> colInd(out.colInd), rowPtr(out.rowPtr);
    DeviceArray<T> outValues(out.values);
    const auto fn = in.form == Form::Coo ? Conversions<T>::deviceCoo : Conversions<T>::deviceCsc;
    // nnz is passed apart from in.nnz(), so the argument tests can give -1 together with
    // well-formed arrays.
    const vexaSparseStatus status =
        fn(in.n, nnz, first.get(), second.get(), reinterpret_cast<const Exported<T>*>(values.get()),
           colInd.get(), rowPtr.get(), reinterpret_cast<Exported<T>*>(outValues.get()), in.base, outBase);
    // The outputs are downloaded whatever the status, so after a failure out holds whatever the
    // device left behind.
    out = {colInd.download(), rowPtr.download(), outValues.download()};
    return status;
}

// The buffers have the sizes the conversion writes: nnz column indices and values, and n + 1 row
// pointers. For n = 40 that is 41 row pointers.
template <typename T> Csr<T> emptyOutput(const Input<T>& in) {
    return {std::vector<int>(in.nnz()), std::vector<int>(static_cast<std::size_t>(in.n) + 1),
            std::vector<T>(in.nnz())};
}

// Entries ordered by row, then column, entries at one position in input order.
template <typename T> Csr<T> reference(int n, std::vector<Entry<T>> entries, int outBase) {
    // The stable sort keeps repeated positions in input order, and both conversions are required
    // to reproduce that order. An unstable sort would allow either order and make the == checks
    // meaningless.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry<T>& a, const Entry<T>& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    Csr<T> r;
    r.rowPtr.assign(static_cast<std::size_t>(n) + 1, 0);
    for (const Entry<T>& e : entries) {
        // Each row's count goes at index row + 1, so that partial_sum turns the counts into row
        // starts. For example, the counts {0, 2, 1, 1} become {0, 2, 3, 4}, and then the output
        // base is added to each.
        ++r.rowPtr[e.row + 1];
        r.colInd.push_back(e.col + outBase);
        r.values.push_back(e.value);
    }
    std::partial_sum(r.rowPtr.begin(), r.rowPtr.end(), r.rowPtr.begin());
    for (int& p : r.rowPtr)
        p += outBase;
    return r;
}

// n x n entries in random order with repeated positions (of other values) and
// an empty row.
template <typename T> std::vector<Entry<T>> randomEntries(int n, int nnz, std::mt19937& rng) {
    // The indices are zero-based here; cooInput and cscInput add the input base.
    std::uniform_int_distribution<int> index(0, n - 1);
    std::vector<Entry<T>> entries;
    while (static_cast<int>(entries.size()) < nnz) {
        Entry<T> e{index(rng), index(rng), kernel_test::random<T>(rng)};
        // No entry is ever placed in row n / 2 (row 20 when n = 40). The extra entries below reuse
        // e.row, so that row stays empty.
        if (e.row == n / 2) continue;
        entries.push_back(e);
        // When the size is a multiple of 7, a second value goes at the same position. When it is a
        // multiple of 11, a value of 0.5 is inserted a third of the way in, so the repeats are not
        // adjacent. These pushes can take the count past nnz, so callers use the returned size.
        if (entries.size() % 7 == 0) entries.push_back({e.row, e.col, kernel_test::random<T>(rng)});
        if (entries.size() % 11 == 0)
            entries.insert(entries.begin() + entries.size() / 3, {e.row, e.col, T(0.5)});
    }
    return entries;
}

// The entries are copied in order, so the COO order is the order of entries, which is what
// reference's stable sort keeps.
template <typename T> Input<T> cooInput(int n, const std::vector<Entry<T>>& entries, int base) {
    Input<T> in{Form::Coo, n, base, {}, {}, {}};
    for (const Entry<T>& e : entries) {
        in.first.push_back(e.col + base);
        in.second.push_back(e.row + base);
        in.values.push_back(e.value);
    }
    return in;
}

// The CSC arrays hold the columns in order, the entries of a column in the order
// given; the entries they describe, in that order, are what the conversion sees.
template <typename T> Input<T> cscInput(int n, std::vector<Entry<T>>& entries, int base) {
    // This sorts the caller's vector in place, so afterwards entries is in the order the CSC
    // arrays describe, and the caller passes that same vector to reference.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry<T>& a, const Entry<T>& b) { return a.col < b.col; });
    Input<T> in{Form::Csc, n, base, std::vector<int>(static_cast<std::size_t>(n) + 1, 0), {}, {}};
    for (const Entry<T>& e : entries) {
        // This uses the same count-then-prefix-sum scheme as reference, applied to columns.
        ++in.first[e.col + 1];
        in.second.push_back(e.row + base);
        in.values.push_back(e.value);
    }
    std::partial_sum(in.first.begin(), in.first.end(), in.first.begin());
    for (int& p : in.first)
        p += base;
    return in;
}

// The fixture adds a generator with a fixed seed, so a failing case can be reproduced. GpuTest
// supplies the skip when there is no device and the leak checks.
template <typename T> class ConversionTest : public gputest::GpuTest {
protected:
    // Device and host convert `in` alike, and as the reference does.
    void expectConverted(const Input<T>& in, const std::vector<Entry<T>>& entries, int outBase) {
        SCOPED_TRACE(std::string(in.form == Form::Coo ? "coo" : "csc") + ", base " + std::to_string(in.base) +
                     " -> " + std::to_string(outBase));
        const Csr<T> expected = reference(in.n, entries, outBase);
        Csr<T> onDevice = emptyOutput(in), onHost = emptyOutput(in);
        // ASSERT ends the test on a bad status before the outputs are compared.
        ASSERT_EQ(deviceConvert(in, onDevice, outBase, in.nnz()), vexaSparseNoError);
        ASSERT_EQ(hostConvert(in, onHost, outBase), vexaSparseNoError);
        EXPECT_TRUE(onDevice == expected) << "the device result is not the sorted entries";
        EXPECT_TRUE(onDevice == onHost) << "device and host results differ";
    }

    std::mt19937 rng{2024};
};
TYPED_TEST_SUITE(ConversionTest, kernel_test::ScalarTypes);

TYPED_TEST(ConversionTest, CooEqualsTheSortedEntriesInEveryPairOfBases) {
    // 240 or more entries are drawn over a 40 x 40 matrix that has one empty row.
    const std::vector<Entry<TypeParam>> entries = randomEntries<TypeParam>(40, 240, this->rng);
    for (int inBase : {0, 1})
        for (int outBase : {0, 1})
            this->expectConverted(cooInput(40, entries, inBase), entries, outBase);
}

// The same vector serves both bases. The first cscInput sorts it by column, and the second stable
// sort leaves it unchanged, so reference sees the same order both times.
TYPED_TEST(ConversionTest, CscEqualsTheTransposedArraysInEveryPairOfBases) {
    std::vector<Entry<TypeParam>> entries = randomEntries<TypeParam>(40, 240, this->rng);
    for (int inBase : {0, 1}) {
        const Input<TypeParam> in = cscInput(40, entries, inBase);
        for (int outBase : {0, 1})
            this->expectConverted(in, entries, outBase);
    }
}

// No rows: the row pointer's only element is the output base.
TYPED_TEST(ConversionTest, EmptyMatrixGetsOneRowPointer) {
    // This runs all eight combinations of form, input base and output base.
    for (Form form : {Form::Coo, Form::Csc})
        for (int inBase : {0, 1})
            for (int outBase : {0, 1}) {
                Input<TypeParam> in{form, 0, inBase, {}, {}, {}};
                // With n = 0, a CSC input still has a one-element column pointer, which equals the
                // input base.
                if (form == Form::Csc) in.first = {inBase};
                Csr<TypeParam> out{{}, {-5}, {}};
                // The arrays are empty, but DeviceArray still allocates 16 bytes for each, so no
                // pointer passed to the conversion is null.
                EXPECT_EQ(deviceConvert(in, out, outBase, 0), vexaSparseNoError);
                EXPECT_EQ(out.rowPtr, std::vector<int>{outBase});
            }
}

// A matrix without entries: every row pointer is the output base.
TYPED_TEST(ConversionTest, MatrixWithoutEntriesHasEmptyRows) {
    for (Form form : {Form::Coo, Form::Csc}) {
        // n = 3 with an input base of 1 and an output base of 0. The column pointer {1, 1, 1, 1}
        // means that every column is empty.
        Input<TypeParam> in{form, 3, 1, {}, {}, {}};
        if (form == Form::Csc) in.first = {1, 1, 1, 1};
        Csr<TypeParam> out{{}, {-5, -5, -5, -5}, {}};
        EXPECT_EQ(deviceConvert(in, out, 0, 0), vexaSparseNoError);
        EXPECT_EQ(out.rowPtr, (std::vector<int>{0, 0, 0, 0}));
    }
}

// Refused before any device work, or once the indices are seen to leave the
// matrix: the device would otherwise read and write outside the caller's arrays.
TYPED_TEST(ConversionTest, BadArgumentsAndIndicesOutsideTheMatrixGiveArgumentError) {
    using T = TypeParam;
    // diag(1, 2, 3) plus (0, 2), one-based.
    const Input<T> coo{Form::Coo, 3, 1, {1, 3, 2, 3}, {1, 1, 2, 3}, {T(1), T(4), T(2), T(3)}};
    // This is the same matrix, column by column. Column 1 holds row 1, column 2 holds row 2, and
    // column 3 holds rows 1 and 3, with the values 4 and 3.
    const Input<T> csc{Form::Csc, 3, 1, {1, 2, 3, 5}, {1, 2, 1, 3}, {T(1), T(2), T(4), T(3)}};
    struct Case {
        const char* name;
        Input<T> in;
        int nnz;
        int outBase;
    };
    // The lambda copies the valid input and applies one change to it, so each case differs from an
    // accepted input in exactly one place.
    auto with = [](Input<T> in, auto change) {
        change(in);
        return in;
    };
    const Case cases[] = {
        {"coo negative nnz", coo, -1, 0},
        {"coo negative n", with(coo, [](Input<T>& i) { i.n = -1; }), 4, 0},
        {"coo input base 2", with(coo, [](Input<T>& i) { i.base = 2; }), 4, 0},
        {"coo output base 2", coo, 4, 2},
        {"coo row past the last", with(coo, [](Input<T>& i) { i.second[2] = 4; }), 4, 0},
        {"coo row before the first", with(coo, [](Input<T>& i) { i.second[0] = 0; }), 4, 0},
        {"coo column past the last", with(coo, [](Input<T>& i) { i.first[1] = 4; }), 4, 0},
        {"coo negative column", with(coo, [](Input<T>& i) { i.first[3] = -2; }), 4, 1},
        {"csc negative nnz", csc, -1, 0},
        {"csc negative n", with(csc, [](Input<T>& i) { i.n = -1; }), 4, 0},
        {"csc decreasing column pointer",
         with(csc,
              [](Input<T>& i) {
                  // The column pointer drops from 3 to 2.
                  i.first = {1, 3, 2, 5};
              }),
         4, 0},
        {"csc column pointer past nnz",
         with(csc,
              [](Input<T>& i) {
                  // A last pointer of 6 in base 1 describes 5 entries, one more than nnz = 4.
                  i.first = {1, 2, 3, 6};
              }),
         4, 0},
        {"csc row past the last", with(csc, [](Input<T>& i) { i.second[3] = 4; }), 4, 0},
        {"csc row before the first", with(csc, [](Input<T>& i) { i.second[1] = 0; }), 4, 1},
    };
    for (const Case& c : cases) {
        // The outputs are sized for the valid input, so a rejection cannot be caused by the buffer
        // sizes.
        Csr<T> out{std::vector<int>(4), std::vector<int>(4), std::vector<T>(4)};
        EXPECT_EQ(deviceConvert(c.in, out, c.outBase, c.nnz), vexaSparseArgumentError) << c.name;
    }
    // And the unchanged inputs convert.
    for (const Input<T>* in : {&coo, &csc}) {
        Csr<T> out{std::vector<int>(4), std::vector<int>(4), std::vector<T>(4)};
        // Both forms are converted from base 1 to base 0 and must give the same CSR: row 0 holds
        // columns 0 and 2, row 1 holds column 1, and row 2 holds column 2.
        EXPECT_EQ(deviceConvert(*in, out, 0, 4), vexaSparseNoError);
        EXPECT_EQ(out.rowPtr, (std::vector<int>{0, 2, 3, 4}));
        EXPECT_EQ(out.colInd, (std::vector<int>{0, 2, 1, 2}));
    }
}

TYPED_TEST(ConversionTest, NullPointersGiveArgumentError) {
    using T = TypeParam;
    // These are the smallest arrays for n = 1 and nnz = 1. a has n + 1 elements, so it serves as a
    // CSC column pointer, and its first element also serves as a COO column index.
    DeviceArray<int> a(std::vector<int>{0, 1}), b(std::vector<int>{0});
    DeviceArray<T> v(std::vector<T>{T(1)}), outV(std::vector<T>(1));
    DeviceArray<int> outCol(std::vector<int>(1)), outRow(std::vector<int>(2));
    auto* values = reinterpret_cast<const Exported<T>*>(v.get());
    auto* outValues = reinterpret_cast<Exported<T>*>(outV.get());
    // Each call nulls exactly one of the six pointers and leaves the others valid.
    for (const auto fn : {Conversions<T>::deviceCoo, Conversions<T>::deviceCsc}) {
        EXPECT_EQ(fn(1, 1, nullptr, b.get(), values, outCol.get(), outRow.get(), outValues, 0, 0),
                  vexaSparseArgumentError);
        EXPECT_EQ(fn(1, 1, a.get(), nullptr, values, outCol.get(), outRow.get(), outValues, 0, 0),
                  vexaSparseArgumentError);
        EXPECT_EQ(fn(1, 1, a.get(), b.get(), nullptr, outCol.get(), outRow.get(), outValues, 0, 0),
                  vexaSparseArgumentError);
        EXPECT_EQ(fn(1, 1, a.get(), b.get(), values, nullptr, outRow.get(), outValues, 0, 0),
                  vexaSparseArgumentError);
        EXPECT_EQ(fn(1, 1, a.get(), b.get(), values, outCol.get(), nullptr, outValues, 0, 0),
                  vexaSparseArgumentError);
        EXPECT_EQ(fn(1, 1, a.get(), b.get(), values, outCol.get(), outRow.get(), nullptr, 0, 0),
                  vexaSparseArgumentError);
    }
}

// A device failure during the conversion gives its status, no exception and no
// leak (the fixture counts the allocations), and the next conversion works.
TYPED_TEST(ConversionTest, DeviceFailuresGiveTheirStatus) {
#ifdef VEXA_GPU_BACKEND_SIM
    using cudalib::sim::Library;
    // skip is how many matching calls succeed before the failure; injected is the code the
    // simulated call returns.
    const struct {
        Form form;
        Library library;
        const char* call;
        int skip;
        int injected;
        vexaSparseStatus expected;
    } cases[] = {
        {Form::Coo, Library::Runtime, "malloc", 1, 2, vexaSparseInsufficientMemory},
        {Form::Coo, Library::Runtime, "stableSortByKey", 0, 2, vexaSparseInsufficientMemory},
        {Form::Coo, Library::Runtime, "stableSortByKey", 1, 2, vexaSparseInsufficientMemory},
        {Form::Coo, Library::Runtime, "stableSortByKey", 0, 700, vexaSparseRuntimeError},
        {Form::Coo, Library::Runtime, "gather", 2, 700, vexaSparseRuntimeError},
        {Form::Coo, Library::Runtime, "upperBoundSequence", 0, 1, vexaSparseRuntimeError},
        {Form::Csc, Library::Sparse, "csrTranspose", 0, 7, vexaSparseRuntimeError},
        {Form::Csc, Library::Sparse, "csrTranspose", 0, 2, vexaSparseInsufficientMemory},
        {Form::Csc, Library::Sparse, "csrTranspose", 0, 9, vexaSparseRuntimeError},
        {Form::Csc, Library::Sparse, "sparseCreate", 0, 1, vexaSparseRuntimeError},
        {Form::Csc, Library::Runtime, "addConstant", 0, 700, vexaSparseRuntimeError},
    };
    // A smaller matrix is enough here, because each case runs two conversions.
    std::vector<Entry<TypeParam>> entries = randomEntries<TypeParam>(20, 60, this->rng);
    const Input<TypeParam> coo = cooInput(20, entries, 0), csc = cscInput(20, entries, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " fails with " + std::to_string(c.injected));
        const Input<TypeParam>& in = c.form == Form::Coo ? coo : csc;
        Csr<TypeParam> out = emptyOutput(in);
        // The conversion's own calls come after the uploads of its input and output.
        const int uploads = c.library == Library::Runtime && std::string(c.call) == "malloc" ? 6 : 0;
        // The failure is armed on the named call of the chosen library, after skip + uploads
        // matching calls have succeeded.
        cudalib::sim::failCall(c.library, c.injected, c.call, c.skip + uploads);
        EXPECT_EQ(deviceConvert(in, out, 1, in.nnz()), c.expected);
        // The failure is cleared before the retry, so the retry shows that the failed conversion
        // left nothing broken.
        cudalib::sim::clearFailures();
        // out is reset, because the failed run downloaded whatever the device held.
        out = emptyOutput(in);
        EXPECT_EQ(deviceConvert(in, out, 1, in.nnz()), vexaSparseNoError);
        // The retry is compared with the reference in output base 1, the same base as the failed
        // call.
        EXPECT_TRUE(out == reference(20, entries, 1));
    }
#else
    // A real device offers no way to inject failures.
    GTEST_SKIP() << "failures can only be injected on the simulated device";
#endif
}

} // namespace
