// The exported interface: the input is decoded into a small system (n <= 16, or
// a count no system can have) in one of the four data forms and four precisions,
// with its index base, the platform, solver and preconditioner with their option
// values and a configuration with a small iteration limit, and run through the
// plan twice (the second run reuses what the first prepared). Indices may be out
// of range, unsorted or repeated, diagonals missing or zero, values NaN or
// infinite: every call must return a status, leave the caller's input arrays as
// they were and keep the handle's texts well formed. The same arrays also go
// through the host conversions.
#include "vexasparse.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <type_traits>
#include <vector>

namespace {

// Statuses are 0 to 12; a broken invariant stops the run where a debugger can see it.
void require(bool condition) {
    // Aborting makes libFuzzer record the current input as a crash.
    if (!condition) std::abort();
}
void requireStatus(vexaSparseStatus s) {
    // The range runs from the first to the last status enumerator, so any value outside it counts
    // as a broken invariant.
    require(s >= vexaSparseNoError && s <= vexaSparseUnspecifiedError);
}

// Maps each element type to the setters of the four data forms and the two host conversions of its
// precision. Real is the type of one component.
template <typename T> struct Traits;
template <> struct Traits<float> {
    using Real = float;
    static constexpr auto csr = &vexaSparseSetScsrData;
    static constexpr auto csc = &vexaSparseSetScscData;
    static constexpr auto coo = &vexaSparseSetScooData;
    static constexpr auto free = &vexaSparseSetSmatrixfreeData;
    static constexpr auto coo2csr = &vexaSparseHostScoo2csr;
    static constexpr auto csc2csr = &vexaSparseHostScsc2csr;
};
template <> struct Traits<double> {
    using Real = double;
    static constexpr auto csr = &vexaSparseSetDcsrData;
    static constexpr auto csc = &vexaSparseSetDcscData;
    static constexpr auto coo = &vexaSparseSetDcooData;
    static constexpr auto free = &vexaSparseSetDmatrixfreeData;
    static constexpr auto coo2csr = &vexaSparseHostDcoo2csr;
    static constexpr auto csc2csr = &vexaSparseHostDcsc2csr;
};
template <> struct Traits<vexaSparseComplexFloat> {
    using Real = float;
    static constexpr auto csr = &vexaSparseSetCcsrData;
    static constexpr auto csc = &vexaSparseSetCcscData;
    static constexpr auto coo = &vexaSparseSetCcooData;
    static constexpr auto free = &vexaSparseSetCmatrixfreeData;
    static constexpr auto coo2csr = &vexaSparseHostCcoo2csr;
    static constexpr auto csc2csr = &vexaSparseHostCcsc2csr;
};
template <> struct Traits<vexaSparseComplexDouble> {
    using Real = double;
    static constexpr auto csr = &vexaSparseSetZcsrData;
    static constexpr auto csc = &vexaSparseSetZcscData;
    static constexpr auto coo = &vexaSparseSetZcooData;
    static constexpr auto free = &vexaSparseSetZmatrixfreeData;
    static constexpr auto coo2csr = &vexaSparseHostZcoo2csr;
    static constexpr auto csc2csr = &vexaSparseHostZcsc2csr;
};

// True only for the two complex structs, whose Real differs from the type itself.
template <typename T> constexpr bool isComplex = !std::is_same_v<T, typename Traits<T>::Real>;

// Draws 0 to 17. The first 15 values pick a table entry such as NaN, an infinity, the smallest
// subnormal or the largest finite double, and 15 to 17 take an arbitrary double from the input.
double interestingDouble(FuzzedDataProvider& in) {
    static const double table[] = {0.0,
                                   1.0,
                                   -1.0,
                                   4.0,
                                   0.5,
                                   -2.5,
                                   1e-30,
                                   1e30,
                                   1e-300,
                                   1e300,
                                   std::numeric_limits<double>::denorm_min(),
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity()};
    const unsigned pick = in.ConsumeIntegralInRange<unsigned>(0, 17);
    if (pick < std::size(table)) return table[pick];
    return in.ConsumeFloatingPoint<double>();
}

int interestingInt(FuzzedDataProvider& in, int smallMax) {
    static const int table[] = {-1, INT_MIN, INT_MAX, INT_MAX - 1, 46340, 46341, 65536};
    // Draws 0 to 9: 0 to 6 pick a table entry, 7 takes any int, and 8 and 9 take a value from 0 to
    // smallMax. 46340 squared is 2147395600 and fits an int, while 46341 squared is 2147488281 and
    // does not.
    const unsigned pick = in.ConsumeIntegralInRange<unsigned>(0, 9);
    if (pick < std::size(table)) return table[pick];
    if (pick == std::size(table)) return in.ConsumeIntegral<int>();
    return in.ConsumeIntegralInRange<int>(0, smallMax);
}

template <typename T> T element(FuzzedDataProvider& in) {
    using R = typename Traits<T>::Real;
    if constexpr (isComplex<T>)
        return T{static_cast<R>(interestingDouble(in)), static_cast<R>(interestingDouble(in))};
    else
        return static_cast<T>(interestingDouble(in));
}

template <typename T> std::vector<T> elements(FuzzedDataProvider& in, std::size_t count) {
    std::vector<T> v(count);
    for (T& e : v)
        e = element<T>(in);
    return v;
}

// Mostly indices near the valid range of the base, now and then any int.
int index(FuzzedDataProvider& in, int n, int base) {
    // One draw in 16 returns any int. The rest lie from base - 1 to base + n + 1, so for n = 4 and
    // base 1 they run 0 to 6 around the valid 1 to 4.
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) return in.ConsumeIntegral<int>();
    return in.ConsumeIntegralInRange<int>(-1, n + 1) + base;
}

// Compressed pointers: mostly counts that add up, now and then anything.
std::vector<int> pointers(FuzzedDataProvider& in, int n, int nnz, int base) {
    std::vector<int> p(static_cast<std::size_t>(n) + 1);
    // One draw in 8 fills every pointer with an index-style value, unordered and possibly out of
    // range.
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
        for (int& v : p)
            v = index(in, nnz, base);
        return p;
    }
    // Otherwise the pointers start at base, grow by 0 to 4 capped at nnz + base, and the last one
    // is forced to nnz + base. With n = 3, nnz = 5, base 0 and steps 1, 1, 1, this gives 0, 1, 2,
    // 5, so the last row takes the remainder.
    p[0] = base;
    for (int i = 1; i <= n; ++i)
        p[i] = std::min(p[i - 1] + in.ConsumeIntegralInRange<int>(0, 4), nnz + base);
    p[n] = nnz + base;
    return p;
}

// A dense matrix behind the matrix-free form and an application function for the
// user-defined preconditioner: both write exactly n outputs.
template <typename T> struct Dense {
    int n;
    std::vector<T> a; // column-major

    // Computes y = op(A) x for the column-major n by n matrix. 'N' reads element (i, j) at i +
    // j*n, while 'T' and 'C' read the transpose at j + i*n. 'C' also negates the imaginary part,
    // giving the conjugate transpose, and any other op letter aborts the run.
    static void product(char op, const T* x, T* y, void* self) {
        const Dense& d = *static_cast<const Dense*>(self);
        require(op == 'N' || op == 'T' || op == 'C');
        for (int i = 0; i < d.n; ++i) {
            T sum{};
            for (int j = 0; j < d.n; ++j) {
                const T& e = op == 'N' ? d.a[i + j * d.n] : d.a[j + i * d.n];
                if constexpr (isComplex<T>) {
                    const auto im = op == 'C' ? -e.im : e.im;
                    sum.re += e.re * x[j].re - im * x[j].im;
                    sum.im += e.re * x[j].im + im * x[j].re;
                } else {
                    sum += e * x[j];
                }
            }
            y[i] = sum;
        }
    }
    // y = x scaled by the first element, or copied.
    static void apply(char op, const T* x, T* y, void* self) {
        const Dense& d = *static_cast<const Dense*>(self);
        require(op == 'N' || op == 'T' || op == 'C');
        for (int i = 0; i < d.n; ++i)
            y[i] = x[i];
    }
};

// Address space that faults on any access, for counts no system can have: the
// library may record such arrays but must fail before it uses them.
struct Untouchable {
    // MAP_FAILED marks the absence of a mapping, so the destructor unmaps only what was mapped.
    void* p = MAP_FAILED;
    std::size_t bytes = 0;
    explicit Untouchable(std::size_t size) : bytes(size) {
        // PROT_NONE makes every access fault, and MAP_NORESERVE takes address space without
        // committing memory to it.
        if (bytes > 0)
            p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        require(bytes == 0 || p != MAP_FAILED);
    }
    ~Untouchable() {
        if (p != MAP_FAILED) munmap(p, bytes);
    }
    // Meaningful only after a mapping of nonzero size. attach calls it only when n > 16, the same
    // condition under which run asks for a nonzero size.
    template <typename T> T* as() const { return static_cast<T*>(p); }
};

void checkTexts(vexaSparseHandle h, vexaSparsePlan plan, FuzzedDataProvider& in) {
    // The sizes include -1 and 0, the vector always holds at least one byte, and the pointer is
    // null on half the draws. Each getter thus meets missing and too small buffers as well as a
    // large one.
    static const int sizes[] = {-1, 0, 1, 7, 512};
    const int size = sizes[in.ConsumeIntegralInRange<int>(0, 4)];
    std::vector<char> buf(size > 0 ? size : 1, 'x');
    char* b = in.ConsumeBool() ? buf.data() : nullptr;
    for (auto text : {&vexaSparseGetPlanString, &vexaSparseGetPlatformString, &vexaSparseGetPlanSolverString,
                      &vexaSparseGetPlanPreconditionerString, &vexaSparseGetDataFormatString,
                      &vexaSparseGetPreconditionerReportString}) {
        const vexaSparseStatus s = text(h, plan, b, size);
        requireStatus(s);
        // A success is accepted only with a positive size, a real buffer, and '\0' in its last
        // byte.
        if (s == vexaSparseNoError) require(size > 0 && b != nullptr && b[size - 1] == '\0');
    }
    char last[1024];
    // The last-status text must always succeed into 1024 bytes and end in a terminator.
    require(vexaSparseGetLastStatusString(h, last, sizeof last) == vexaSparseNoError);
    require(last[sizeof last - 1] == '\0');
}

void setSolver(vexaSparseHandle h, vexaSparsePlan plan, FuzzedDataProvider& in) {
    // When defaults is set the options pointer passed is null, and the values decoded into o are
    // discarded.
    const bool defaults = in.ConsumeBool();
    vexaSparseStatus s = vexaSparseNoError;
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
    case 0: {
        vexaSparseEmptyOptions o{in.ConsumeIntegral<int>()};
        s = vexaSparseSetNoSolver(h, plan, defaults ? nullptr : &o);
        break;
    }
    case 1: {
        vexaSparseCgOptions o{in.ConsumeIntegral<int>()};
        s = vexaSparseSetCgSolver(h, plan, defaults ? nullptr : &o);
        break;
    }
    case 2: {
        // BiCG, BiCGStab(l) and GMRES take their option from interestingInt, so it is mostly small
        // or an edge value. CG, BiCGStab, MINRES and the empty options take any int.
        vexaSparseBicgOptions o{interestingInt(in, 2)};
        s = vexaSparseSetBicgSolver(h, plan, defaults ? nullptr : &o);
        break;
    }
    case 3: {
        vexaSparseBicgstabOptions o{in.ConsumeIntegral<int>()};
        s = vexaSparseSetBicgstabSolver(h, plan, defaults ? nullptr : &o);
        break;
    }
    case 4: {
        vexaSparseBicgstablOptions o{interestingInt(in, 8)};
        // Degrees whose work arrays fit but take gigabytes are legal and merely slow.
        if (o.l > 64 && o.l < 46341) o.l = 64;
        s = vexaSparseSetBicgstablSolver(h, plan, defaults ? nullptr : &o);
        break;
    }
    case 5: {
        vexaSparseGmresOptions o{interestingInt(in, 24)};
        s = vexaSparseSetGmresSolver(h, plan, defaults ? nullptr : &o);
        break;
    }
    default: {
        vexaSparseMinresOptions o{in.ConsumeIntegral<int>()};
        s = vexaSparseSetMinresSolver(h, plan, defaults ? nullptr : &o);
        break;
    }
    }
    requireStatus(s);
}

template <typename T>
void setPreconditioner(vexaSparseHandle h, vexaSparsePlan plan, Dense<T>& user, int n,
                       FuzzedDataProvider& in) {
    const bool defaults = in.ConsumeBool();
    vexaSparseStatus s = vexaSparseNoError;
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: {
        vexaSparseEmptyOptions o{in.ConsumeIntegral<int>()};
        s = vexaSparseSetNoPreconditioner(h, plan, defaults ? nullptr : &o);
        break;
    }
    case 1: {
        vexaSparseJacobiOptions o{in.ConsumeIntegral<int>()};
        s = vexaSparseSetJacobiPreconditioner(h, plan, defaults ? nullptr : &o);
        break;
    }
    case 2: {
        vexaSparseBlockjacobiOptions o{interestingInt(in, 20)};
        s = vexaSparseSetBlockJacobiPreconditioner(h, plan, defaults ? nullptr : &o);
        break;
    }
    case 3: {
        vexaSparseIlu0Options o{in.ConsumeIntegral<int>()};
        s = vexaSparseSetIlu0Preconditioner(h, plan, defaults ? nullptr : &o);
        break;
    }
    case 4: {
        // The AINV and FAINV options each pair an int with a double that may be NaN, infinite or
        // subnormal.
        vexaSparseAinvOptions o{interestingInt(in, 4), interestingDouble(in)};
        s = vexaSparseSetAinvPreconditioner(h, plan, defaults ? nullptr : &o);
        break;
    }
    case 5: {
        vexaSparseFainvOptions o{interestingInt(in, 4), interestingDouble(in)};
        s = vexaSparseSetFainvPreconditioner(h, plan, defaults ? nullptr : &o);
        break;
    }
    case 6: {
        // The near-null-space vectors must hold k * n values and outlive the executions.
        static std::vector<T> nullSpace;
        vexaSparseAmgOptions o{};
        // Starting from the initialized options keeps every field not set below at its initial
        // value, including the null-space fields when k is 0.
        require(vexaSparseAmgOptionsInit(h, &o) == vexaSparseNoError);
        o.cycle = interestingInt(in, 2);
        o.smoother = interestingInt(in, 4);
        o.sweeps = interestingInt(in, 3);
        o.chebyshevDegree = interestingInt(in, 4);
        if (in.ConsumeBool()) o.jacobiWeight = interestingDouble(in);
        o.aggregation = interestingInt(in, 2);
        if (in.ConsumeBool()) o.strengthThreshold = interestingDouble(in);
        o.coarsening = interestingInt(in, 2);
        if (in.ConsumeBool()) o.classicalThreshold = interestingDouble(in);
        o.coarseSize = interestingInt(in, 8);
        o.maxLevels = interestingInt(in, 4);
        const int k = in.ConsumeIntegralInRange<int>(0, 2);
        // The n <= 1 << 16 test excludes the INT_MAX size. Each vector is one in its real part and
        // zero elsewhere.
        if (k > 0 && n > 0 && n <= (1 << 16)) {
            T one{};
            if constexpr (std::is_arithmetic_v<T>)
                one = 1;
            else
                one.re = 1;
            nullSpace.assign(static_cast<std::size_t>(n) * k, one);
            o.nullSpaceSize = k;
            o.nullSpace = nullSpace.data();
        }
        s = vexaSparseSetAmgPreconditioner(h, plan, defaults ? nullptr : &o);
        break;
    }
    default: {
        vexaSparseUserDefinedOptions o{};
        // A function is installed only for the precision of T, and only on half the draws.
        // Otherwise the options stay zeroed with no function at all.
        if (in.ConsumeBool()) {
            if constexpr (std::is_same_v<T, float>) o.singleFunction = &Dense<T>::apply;
            if constexpr (std::is_same_v<T, double>) o.doubleFunction = &Dense<T>::apply;
            if constexpr (std::is_same_v<T, vexaSparseComplexFloat>)
                o.singleComplexFunction = &Dense<T>::apply;
            if constexpr (std::is_same_v<T, vexaSparseComplexDouble>)
                o.doubleComplexFunction = &Dense<T>::apply;
        }
        // The options themselves may be null. The Dense object travels as the context pointer that
        // apply receives as self.
        s = vexaSparseSetUserDefinedPreconditioner(h, plan, in.ConsumeBool() ? &o : nullptr, &user);
        break;
    }
    }
    requireStatus(s);
}

void setPlatform(vexaSparseHandle h, vexaSparsePlan plan, FuzzedDataProvider& in) {
    // Half the inputs never call the platform setter, and the other half may still pass null
    // options.
    if (!in.ConsumeBool()) return;
    vexaSparseHostOptions o{interestingInt(in, 2), interestingInt(in, 1)};
    requireStatus(vexaSparseSetHostPlatform(h, plan, in.ConsumeBool() ? nullptr : &o));
}

// The arrays of one system in the caller's hands, checked after every call that
// could have written into them.
template <typename T> struct System {
    int form = 0; // 0 CSR, 1 CSC, 2 COO, 3 matrix free
    int n = 0;
    int nnz = 0;
    // The base given to the setters, which may be any int.
    int base = 0;
    // When false, the setter receives null options.
    bool options = true;
    std::vector<T> a;
    std::vector<int> first;  // CSR row pointers, CSC row indices, COO row indices
    std::vector<int> second; // CSR column indices, CSC column pointers, COO column indices
    std::vector<T> x, b;
    Dense<T> dense;
    // Snapshots taken at the end of decode and compared with the live arrays after every execution
    // and after the conversions.
    std::vector<T> aCopy, bCopy;
    std::vector<int> firstCopy, secondCopy;

    void decode(FuzzedDataProvider& in) {
        form = in.ConsumeIntegralInRange<int>(0, 3);
        // One draw in 32 takes n from interestingInt, so it may be negative or huge. Otherwise n
        // is 0 to 16.
        const int sizeKind = in.ConsumeIntegralInRange<int>(0, 31);
        n = sizeKind == 0 ? interestingInt(in, 16) : in.ConsumeIntegralInRange<int>(0, 16);
        // Any n above 16 becomes INT_MAX for the matrix-free complex double form and -1 in every
        // other case. For example, n = 65536 in CSR becomes -1.
        if (n > 16) n = form == 3 && std::is_same_v<T, vexaSparseComplexDouble> ? INT_MAX : -1;
        // One draw in 32 gives a negative nnz, from -1 down to -INT_MAX. Otherwise nnz is 0 to 64.
        nnz = in.ConsumeIntegralInRange<int>(0, 31) == 0 ? -in.ConsumeIntegralInRange<int>(1, INT_MAX)
                                                         : in.ConsumeIntegralInRange<int>(0, 64);
        const unsigned baseKind = in.ConsumeIntegralInRange<unsigned>(0, 9);
        // Draws 0 to 3 give base 0, 4 to 7 give base 1, and 8 and 9 give any int.
        base = baseKind < 4 ? 0 : baseKind < 8 ? 1 : in.ConsumeIntegral<int>();
        options = in.ConsumeIntegralInRange<int>(0, 5) != 0;
        // Generated indices are 1-based only when base is exactly 1. Any other base gets 0-based
        // indices, which then differ from the declared base.
        const int indexBase = base == 1 ? 1 : 0;
        // Negative counts are clamped to zero, so their arrays come out empty.
        const int size = std::max(n, 0), entries = std::max(nnz, 0);
        if (form == 3) {
            // The matrix-free form gets a dense matrix of at most 16 by 16 and no sparse arrays.
            dense.n = std::min(size, 16);
            dense.a = elements<T>(in, static_cast<std::size_t>(dense.n) * dense.n);
        } else {
            a = elements<T>(in, entries);
            if (form == 0) {
                first = pointers(in, size, entries, indexBase);
                for (int k = 0; k < entries; ++k)
                    second.push_back(index(in, size, indexBase));
            } else if (form == 1) {
                for (int k = 0; k < entries; ++k)
                    first.push_back(index(in, size, indexBase));
                second = pointers(in, size, entries, indexBase);
            } else {
                for (int k = 0; k < entries; ++k)
                    first.push_back(index(in, size, indexBase));
                for (int k = 0; k < entries; ++k)
                    second.push_back(index(in, size, indexBase));
            }
        }
        // For the INT_MAX size, x and b stay empty and attach substitutes the mapping.
        if (n <= 16) {
            x = elements<T>(in, size);
            b = elements<T>(in, size);
        }
        // Set for every form, because the user-defined preconditioner's apply loops over dense.n
        // entries. For forms 0 to 2 the matrix itself stays empty.
        dense.n = std::min(size, 16);
        aCopy = a;
        bCopy = b;
        firstCopy = first;
        secondCopy = second;
    }

    vexaSparseStatus attach(vexaSparseHandle h, vexaSparsePlan plan, const Untouchable& huge) {
        using Tr = Traits<T>;
        // For n > 16 both x and b point into the PROT_NONE mapping. For any other n they come from
        // the vectors, which are empty when n is negative.
        T* xp = n > 16 ? huge.as<T>() : x.data();
        const T* bp = n > 16 ? huge.as<T>() : b.data();
        const vexaSparseCsrOptions csr{base};
        const vexaSparseCscOptions csc{base};
        const vexaSparseCooOptions coo{base};
        const vexaSparseMatrixFreeOptions free{base};
        switch (form) {
        case 0:
            return Tr::csr(h, plan, options ? &csr : nullptr, n, nnz, a.data(), first.data(), second.data(),
                           xp, bp);
        case 1:
            return Tr::csc(h, plan, options ? &csc : nullptr, n, nnz, a.data(), first.data(), second.data(),
                           xp, bp);
        case 2:
            return Tr::coo(h, plan, options ? &coo : nullptr, n, nnz, a.data(), first.data(), second.data(),
                           xp, bp);
        default:
            // The matrix-free setter gets the product callback and the dense matrix as its
            // context.
            return Tr::free(h, plan, options ? &free : nullptr, n, &Dense<T>::product, &dense, xp, bp);
        }
    }

    // The arrays are compared as bytes because NaN never compares equal with ==, while an
    // unchanged array of NaNs keeps identical bytes. The empty check keeps memcmp away from the
    // data pointer of an empty vector.
    static bool sameBytes(const std::vector<T>& u, const std::vector<T>& v) {
        return u.size() == v.size() &&
               (u.empty() || std::memcmp(u.data(), v.data(), u.size() * sizeof(T)) == 0);
    }

    // The library reads the matrix and b; it never writes them.
    void requireInputUnchanged() const {
        require(first == firstCopy && second == secondCopy);
        require(sameBytes(a, aCopy) && sameBytes(b, bCopy));
    }

    // The host conversions on the same arrays, into outputs of the sizes they promise to fill.
    void convert(FuzzedDataProvider& in) const {
        // Skipped for the matrix-free form and for negative counts, which cannot size the output
        // arrays.
        if (form == 3 || n < 0 || nnz < 0) return;
        using Tr = Traits<T>;
        // The outputs hold n + 1 row pointers and nnz column indices and values.
        std::vector<int> rowPtr(static_cast<std::size_t>(n) + 1), colInd(nnz);
        std::vector<T> values(nnz);
        // The input base is the system's and may be arbitrary. The output base is 0 or 1.
        const int outBase = in.ConsumeBool() ? 0 : 1;
        if (form == 2)
            requireStatus(Tr::coo2csr(n, nnz, second.data(), first.data(), a.data(), colInd.data(),
                                      rowPtr.data(), values.data(), base, outBase));
        // The CSC conversion refuses column pointers that span other than nnz entries.
        else if (form == 1)
            requireStatus(Tr::csc2csr(n, nnz, second.data(), first.data(), a.data(), colInd.data(),
                                      rowPtr.data(), values.data(), base, outBase));
    }
};

vexaSparseConfig decodeConfig(vexaSparseHandle h, FuzzedDataProvider& in) {
    vexaSparseConfig c{};
    // Starts from the initialized configuration, and each tolerance is overridden on half the
    // draws.
    require(vexaSparseConfigInit(h, &c) == vexaSparseNoError);
    if (in.ConsumeBool()) c.relativeTolerance = interestingDouble(in);
    if (in.ConsumeBool()) c.absoluteTolerance = interestingDouble(in);
    if (in.ConsumeBool()) c.divergenceTolerance = interestingDouble(in);
    static const int iterations[] = {-1, 0, 1, 2, 3, 5, 10, 30};
    // The limits stay small so each execution is short, with -1 kept as an edge value.
    c.maxIterations = iterations[in.ConsumeIntegralInRange<int>(0, 7)];
    if (in.ConsumeBool()) c.maxRuntime = in.ConsumeBool() ? interestingDouble(in) : 0.5;
    // The three flags come from interestingInt, so besides 0 and 1 they may be -1, INT_MIN or
    // INT_MAX.
    c.useInitialGuess = interestingInt(in, 1);
    c.useBestAnswer = interestingInt(in, 1);
    c.useStagnationCheck = interestingInt(in, 1);
    return c;
}

template <typename T> void run(FuzzedDataProvider& in) {
    vexaSparseHandle h = nullptr;
    require(vexaSparseCreate(&h) == vexaSparseNoError);
    vexaSparsePlan plan = nullptr;
    require(vexaSparseCreatePlan(h, &plan) == vexaSparseNoError);

    System<T> system;
    system.decode(in);
    // Only the INT_MAX size maps anything: INT_MAX times the element size in bytes of address
    // space.
    const Untouchable huge(system.n > 16 ? static_cast<std::size_t>(system.n) * sizeof(T) : 0);
    // The platform, solver and preconditioner are set before the data is attached. Each of these
    // calls may return any valid status without ending the run.
    setPlatform(h, plan, in);
    setSolver(h, plan, in);
    setPreconditioner<T>(h, plan, system.dense, system.n, in);
    requireStatus(system.attach(h, plan, huge));
    checkTexts(h, plan, in);

    for (int round = 0; round < 2; ++round) {
        vexaSparseConfig config = decodeConfig(h, in);
        std::vector<double> history;
        // The history gets maxIterations + 1 slots of -1, and only when the limit is not negative.
        // It is rebuilt each round together with the config that points to it.
        if (in.ConsumeBool() && config.maxIterations >= 0) {
            history.assign(static_cast<std::size_t>(config.maxIterations) + 1, -1.0);
            config.residualVector = history.data();
        }
        vexaSparseResult result{};
        // The config is null on one draw in 8, and the result on one draw in 16.
        const vexaSparseStatus s =
            vexaSparseExecutePlan(h, plan, in.ConsumeIntegralInRange<int>(0, 7) ? &config : nullptr,
                                  in.ConsumeIntegralInRange<int>(0, 15) ? &result : nullptr);
        requireStatus(s);
        // For the INT_MAX system a success is accepted only when the result flag reports that no
        // solver was selected.
        if (system.n > 16) require(s != vexaSparseNoError || result.flag == vexaSparseNoSolverSelected);
        system.requireInputUnchanged();
        // Result and config texts are formatted only after runs that ended in success or
        // non-convergence.
        if (s == vexaSparseNoError || s == vexaSparseNonConvergence) {
            char text[512];
            requireStatus(vexaSparseGetResultString(h, &result, text, sizeof text));
            requireStatus(vexaSparseGetConfigString(h, &config, text, sizeof text));
        }
        checkTexts(h, plan, in);
        // Changing the solver here means the second execution may run a plan whose solver changed
        // after the first.
        if (in.ConsumeBool()) setSolver(h, plan, in);
    }
    // The conversions run last, on arrays that have gone through both executions, and the inputs
    // are checked once more afterwards.
    system.convert(in);
    system.requireInputUnchanged();

    // The plan is destroyed before the handle that created it.
    require(vexaSparseDestroyPlan(plan) == vexaSparseNoError);
    require(vexaSparseDestroy(h) == vexaSparseNoError);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // The first draw picks the element type, and run decodes everything after it for that type.
    // Returning 0 tells libFuzzer the input was handled.
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        run<float>(in);
        break;
    case 1:
        run<double>(in);
        break;
    case 2:
        run<vexaSparseComplexFloat>(in);
        break;
    default:
        run<vexaSparseComplexDouble>(in);
        break;
    }
    return 0;
}
