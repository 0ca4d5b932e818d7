#include "mmio.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <zlib.h>

namespace mmio {

namespace {

constexpr std::size_t MaxBannerLine = 1024;
constexpr std::size_t MaxBannerWord = 63;

// The C locale's isspace, without a locale lookup per character.
inline bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool isDigit(char c) {
    return static_cast<unsigned>(c - '0') < 10u;
}

std::string lowerCase(std::string_view word) {
    std::string s(word);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

char storageCode(const std::string& w) {
    if (w == "coordinate") return 'C';
    if (w == "array") return 'A';
    return 0;
}

char fieldCode(const std::string& w) {
    if (w == "real") return 'R';
    if (w == "complex") return 'C';
    if (w == "pattern") return 'P';
    if (w == "integer") return 'I';
    return 0;
}

char symmetryCode(const std::string& w) {
    if (w == "general") return 'G';
    if (w == "symmetric") return 'S';
    if (w == "hermitian") return 'H';
    if (w == "skew-symmetric") return 'K';
    return 0;
}

// Moves the cursor to the first line that is neither a comment nor blank.
bool skipToSizeLine(TextCursor& in) {
    for (;;) {
        if (in.atEnd()) return false;
        TextCursor probe = in;
        if (probe.nextLine().front() != '%') return true;
        in = probe;
    }
}

// Reads the integers of the size line; the rest of the line holding the last one is
// dropped.
bool readSizeLine(TextCursor& in, int* const* outputs, int count) {
    for (int i = 0; i < count; ++i)
        *outputs[i] = 0;
    if (!skipToSizeLine(in)) return false;
    int values[3];
    for (int i = 0; i < count; ++i)
        if (in.readInt(values[i]) != Scan::Ok) return false;
    in.nextLine();
    for (int i = 0; i < count; ++i)
        *outputs[i] = values[i];
    return true;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The whole text of a file: mapped when it is a plain regular file, decompressed when
// it is gzip, read otherwise (a pipe, /dev/stdin). Mapping saves copying the text and
// zeroing a buffer for it.
class FileText {
public:
    FileText() = default;
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;
    ~FileText() {
        if (mapped_) munmap(mapped_, size_);
    }

    // False when the file cannot be opened or read. A gzip file is decompressed.
    bool open(const std::string& path);
    std::string_view view() const { return {data_, size_}; }

private:
    bool readGzip(int fd, std::size_t sizeHint);

    void* mapped_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Reads a gzip stream to its end; the descriptor is the caller's and stays open.
// zlib passes text that is not gzip through unchanged, so a pipe can be read here
// whatever it carries. The buffer starts at the size hint and grows as needed.
bool FileText::readGzip(int fd, std::size_t sizeHint) {
    const int own = dup(fd);
    if (own < 0) return false;
    gzFile gz = gzdopen(own, "rb");
    if (!gz) {
        close(own);
        return false;
    }
    gzbuffer(gz, 1 << 17);
    std::size_t capacity = std::max<std::size_t>(sizeHint + 1, 1 << 16);
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity);
    bool ok = true;
    for (;;) {
        if (size_ == capacity) {
            auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
            std::copy_n(buffer_.get(), size_, larger.get());
            buffer_ = std::move(larger);
            capacity *= 2;
        }
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(capacity - size_, 1u << 30));
        const int got = gzread(gz, buffer_.get() + size_, chunk);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        size_ += static_cast<std::size_t>(got);
    }
    // A stream cut short reads as far as it goes and then reports an error.
    int error = Z_OK;
    gzerror(gz, &error);
    if (error != Z_OK && error != Z_STREAM_END) ok = false;
    gzclose(gz);
    data_ = buffer_.get();
    return ok;
}

bool FileText::open(const std::string& path) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    const int fd = fileno(file.get());
    struct stat info {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular) return readGzip(fd, 0);
    unsigned char magic[2] = {};
    if (pread(fd, magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b) {
        // The trailer's last four bytes hold the text's size modulo 2^32: a hint only,
        // since files of 4 GiB and more, or of several members, do not show it. It is
        // capped so that a forged trailer cannot ask for much more than the file can hold.
        unsigned char trailer[4] = {};
        std::size_t hint = 0;
        if (info.st_size >= 18 && pread(fd, trailer, 4, info.st_size - 4) == 4)
            hint =
                trailer[0] | trailer[1] << 8 | trailer[2] << 16 | static_cast<std::size_t>(trailer[3]) << 24;
        return readGzip(fd, std::min(hint, static_cast<std::size_t>(info.st_size) * 1032));
    }
    if (info.st_size > 0) {
        const std::size_t size = static_cast<std::size_t>(info.st_size);
        void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p != MAP_FAILED) {
            mapped_ = p;
            data_ = static_cast<const char*>(p);
            size_ = size;
            return true;
        }
    }
    return readGzip(fd, static_cast<std::size_t>(info.st_size));
}

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

template <typename T> constexpr bool IsComplex = std::is_same_v<T, vexaSparseComplexDouble>;

inline void Conjugate(double&) {}
inline void Conjugate(vexaSparseComplexDouble& v) {
    v.im = -v.im;
}

inline double negated(double v) {
    return -v;
}
inline vexaSparseComplexDouble negated(vexaSparseComplexDouble v) {
    return {-v.re, -v.im};
}

// The value of one entry or element; the field says how many numbers the file holds
// for it: none for a pattern, two for complex, one otherwise (a complex reader gives
// such a value a zero imaginary part).
template <typename T> Scan readValue(TextCursor& in, char field, T& value) {
    if constexpr (IsComplex<T>) {
        if (field == 'P') {
            value = {1.0, 0.0};
            return Scan::Ok;
        }
        value.im = 0.0;
        const Scan s = in.readDouble(value.re);
        if (s != Scan::Ok || field != 'C') return s;
        return in.readDouble(value.im);
    } else {
        if (field == 'P') {
            value = 1.0;
            return Scan::Ok;
        }
        return in.readDouble(value);
    }
}

template <typename T>
Scan readSparseMatrixEntry(TextCursor& in, char field, int& row, int& column, T& value) {
    Scan s = in.readInt(row);
    if (s == Scan::Ok) s = in.readInt(column);
    if (s == Scan::Ok) s = readValue(in, field, value);
    return s;
}

std::string bannerFailure(const std::string& path) {
    return "error: could not process Matrix Market banner for (" + path + ")";
}

std::string lengthMismatch(const std::string& path) {
    return "error: the specified array (" + path + ") must have a length that matches the input matrix";
}

std::string readFailure(const std::string& path) {
    return "error: failed to read the specified array (" + path + ")";
}

inline void addTo(double& sum, double v) {
    sum += v;
}
inline void addTo(vexaSparseComplexDouble& sum, vexaSparseComplexDouble v) {
    sum.re += v.re;
    sum.im += v.im;
}

// An n x 1 coordinate file: elements it does not list are zero, and an element
// listed twice is the sum of its entries, as for a matrix whose duplicates add up.
// The symmetry word is ignored as for an array.
template <typename T>
void readCoordinateVector(TextCursor& in, char field, const std::string& path, int n,
                          std::vector<T>& values) {
    int rows = 0, columns = 0, entries = 0;
    if (mm_read_mtx_crd_size(in, &rows, &columns, &entries) != 0)
        fail("error: could not determine size of array");
    if (rows != n || columns != 1 || n < 0) fail(lengthMismatch(path));
    if (entries < 0) fail(readFailure(path));
    values.assign(static_cast<std::size_t>(n), T{});
    for (int k = 0; k < entries; ++k) {
        int i = 0, j = 0;
        T v;
        if (readSparseMatrixEntry(in, field, i, j, v) != Scan::Ok) fail(readFailure(path));
        if (i < 1 || i > n || j != 1)
            fail("error: file (" + path + ") holds an entry outside the array (row " + std::to_string(i) +
                 ", column " + std::to_string(j) + ")");
        addTo(values[static_cast<std::size_t>(i - 1)], v);
    }
}

std::string tooManyEntries(const std::string& path) {
    return "error: file (" + path + ") holds more entries than 32-bit indices can count";
}

} // namespace

bool TextCursor::atEnd() {
    while (pos_ != end_ && isSpace(*pos_))
        ++pos_;
    return pos_ == end_;
}

std::string_view TextCursor::nextLine() {
    const char* start = pos_;
    const void* nl = std::memchr(pos_, '\n', static_cast<std::size_t>(end_ - pos_));
    const char* stop = nl ? static_cast<const char*>(nl) : end_;
    pos_ = nl ? stop + 1 : end_;
    return {start, static_cast<std::size_t>(stop - start)};
}

Scan TextCursor::readInt(int& value) {
    if (atEnd()) return Scan::End;
    const char* p = pos_;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    long long v = 0;
    for (; p != end_ && isDigit(*p); ++p) {
        v = v * 10 + (*p - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return Scan::Bad;
    }
    if (p == digits) return Scan::Bad;
    if (negative) v = -v;
    if (v > INT_MAX) return Scan::Bad;
    value = static_cast<int>(v);
    pos_ = p;
    return Scan::Ok;
}

Scan TextCursor::readDouble(double& value) {
    if (atEnd()) return Scan::End;
    const char* start = pos_;
    const char* p = start;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // from_chars takes neither a '+' nor the "0x" of a hexadecimal number: both are
    // stripped here, and a second sign is refused as scanf does.
    double v = 0.0;
    std::from_chars_result r{p, std::errc::invalid_argument};
    if (end_ - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && p[2] != '+' && p[2] != '-')
        r = std::from_chars(p + 2, end_, v, std::chars_format::hex);
    if (r.ec == std::errc::invalid_argument) {
        if (p != end_ && (*p == '+' || *p == '-')) return Scan::Bad;
        r = std::from_chars(p, end_, v);
    }
    if (r.ec == std::errc::invalid_argument) return Scan::Bad;
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives inf and underflow zero or a subnormal, as strtod does.
        v = std::strtod(std::string(start, r.ptr).c_str(), nullptr);
    } else if (negative) {
        v = -v;
    }
    value = v;
    pos_ = r.ptr;
    return Scan::Ok;
}

int mm_read_banner(TextCursor& in, MM_typecode& code) {
    code = {' ', ' ', ' ', 'G'};
    if (in.bytesLeft() == 0) return MM_PREMATURE_EOF;
    const std::string_view line = in.nextLine().substr(0, MaxBannerLine);

    std::array<std::string_view, 5> words;
    std::size_t count = 0, i = 0;
    while (count < words.size()) {
        while (i < line.size() && isSpace(line[i]))
            ++i;
        if (i == line.size()) break;
        const std::size_t start = i;
        while (i < line.size() && !isSpace(line[i]))
            ++i;
        words[count++] = line.substr(start, i - start);
    }
    if (count < words.size()) return MM_PREMATURE_EOF;
    for (const std::string_view w : words)
        if (w.size() > MaxBannerWord) return MM_UNSUPPORTED_TYPE;

    if (!words[0].starts_with("%%MatrixMarket")) return MM_NO_HEADER;
    if (lowerCase(words[1]) != "matrix") return MM_UNSUPPORTED_TYPE;
    const char storage = storageCode(lowerCase(words[2]));
    const char field = fieldCode(lowerCase(words[3]));
    const char symmetry = symmetryCode(lowerCase(words[4]));
    if (!storage || !field || !symmetry) return MM_UNSUPPORTED_TYPE;
    code = {'M', storage, field, symmetry};
    return 0;
}

int mm_read_mtx_crd_size(TextCursor& in, int* rows, int* columns, int* entries) {
    int* const outputs[] = {rows, columns, entries};
    return readSizeLine(in, outputs, 3) ? 0 : MM_PREMATURE_EOF;
}

int mm_read_mtx_array_size(TextCursor& in, int* rows, int* columns) {
    int* const outputs[] = {rows, columns};
    return readSizeLine(in, outputs, 2) ? 0 : MM_PREMATURE_EOF;
}

std::string mm_typecode_to_str(const MM_typecode& code) {
    const char* storage = code[1] == 'C' ? "coordinate" : code[1] == 'A' ? "array" : "unknown";
    const char* field = code[2] == 'R'   ? "real"
                        : code[2] == 'C' ? "complex"
                        : code[2] == 'P' ? "pattern"
                        : code[2] == 'I' ? "integer"
                                         : "unknown";
    const char* symmetry = code[3] == 'G'   ? "general"
                           : code[3] == 'S' ? "symmetric"
                           : code[3] == 'H' ? "hermitian"
                           : code[3] == 'K' ? "skew-symmetric"
                                            : "unknown";
    return std::string("matrix ") + storage + " " + field + " " + symmetry;
}

void peekMmio(const std::string& path, DataType::Enum& type) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) fail("error: file not found (" + path + ")");
    char line[MaxBannerLine + 1];
    std::size_t size = 0;
    // Plain text passes through zlib unchanged.
    const int own = dup(fileno(file.get()));
    if (gzFile gz = own >= 0 ? gzdopen(own, "rb") : nullptr) {
        const int got = gzread(gz, line, sizeof line);
        size = got > 0 ? static_cast<std::size_t>(got) : 0;
        gzclose(gz);
    } else if (own >= 0) {
        close(own);
    }
    TextCursor in(std::string_view(line, size));
    MM_typecode code;
    if (mm_read_banner(in, code) != 0) fail(bannerFailure(path));
    if (code[1] != 'C')
        fail("error: this application does not support Market Market type (" + mm_typecode_to_str(code) +
             ")");
    type = code[2] == 'C' ? DataType::ComplexValued : DataType::RealValued;
}

template <typename T>
void readMmio(const std::string& path, int* n, int* nnz, std::vector<int>& rows, std::vector<int>& columns,
              std::vector<T>& values) {
    FileText text;
    if (!text.open(path)) fail("error: file (" + path + ") could not be read");
    TextCursor in(text.view());
    MM_typecode code;
    if (mm_read_banner(in, code) != 0) fail(bannerFailure(path));
    if (code[1] != 'C')
        fail("error: expecting a sparse matrix, got type type (" + mm_typecode_to_str(code) + ")");
    if (!IsComplex<T> && code[2] == 'C')
        fail("error: file (" + path + ") holds a complex matrix where a real one was expected");
    int size = 0, columnCount = 0, entries = 0;
    if (mm_read_mtx_crd_size(in, &size, &columnCount, &entries) != 0)
        fail("error: could not determine size of matrix");
    if (size != columnCount) fail("error: This application is designed for square matrices (" + path + ")");
    if (size < 0 || entries < 0) fail("error: file (" + path + ") declares a negative size");

    const char field = code[2];
    const char symmetry = code[3];
    const bool mirrored = symmetry != 'G';
    // With every diagonal entry stored, a mirrored file expands to 2 * entries - n.
    const long long expected =
        mirrored ? std::max(2LL * entries - size, static_cast<long long>(entries)) : entries;
    if (expected > INT_MAX) fail(tooManyEntries(path));
    // The size line is not trusted with the allocation: each stored entry takes at
    // least four bytes of text and adds at most two entries.
    const std::size_t reserve = std::min(static_cast<std::size_t>(expected), in.bytesLeft() / 2 + 2);
    rows.clear();
    columns.clear();
    values.clear();
    rows.reserve(reserve);
    columns.reserve(reserve);
    values.reserve(reserve);

    for (int k = 0; k < entries; ++k) {
        int i = 0, j = 0;
        T v;
        const Scan s = readSparseMatrixEntry(in, field, i, j, v);
        if (s == Scan::End) fail("error: file (" + path + ") ends before all entries were read");
        if (s == Scan::Bad) fail("error: file (" + path + ") holds an entry that could not be read");
        if (i < 1 || i > size || j < 1 || j > size)
            fail("error: file (" + path + ") holds an entry outside the matrix (row " + std::to_string(i) +
                 ", column " + std::to_string(j) + ")");
        rows.push_back(i);
        columns.push_back(j);
        values.push_back(v);
        if (mirrored && i != j) {
            if (symmetry == 'H') Conjugate(v);
            if (symmetry == 'K') v = negated(v);
            rows.push_back(j);
            columns.push_back(i);
            values.push_back(v);
        }
    }
    if (rows.size() > static_cast<std::size_t>(INT_MAX)) fail(tooManyEntries(path));
    *n = size;
    *nnz = static_cast<int>(rows.size());
}

template <typename T> void readVector(const std::string& path, int n, std::vector<T>& values) {
    FileText text;
    if (!text.open(path)) fail("error: file (" + path + ") could not be read");
    TextCursor in(text.view());
    MM_typecode code;
    if (mm_read_banner(in, code) != 0) fail(bannerFailure(path));
    if (code[1] != 'A' && code[1] != 'C')
        fail("error: expecting a array/vector, got type type (" + mm_typecode_to_str(code) + ")");
    if ((IsComplex<T> && code[2] == 'R') || (!IsComplex<T> && code[2] == 'C'))
        fail("error: the specified array (" + path + ") does not match the complexity of the input matrix");
    if (code[1] == 'C') return readCoordinateVector(in, code[2], path, n, values);
    int rows = 0, columns = 0;
    if (mm_read_mtx_array_size(in, &rows, &columns) != 0) fail("error: could not determine size of array");
    if (rows != n || columns != 1 || n < 0) fail(lengthMismatch(path));
    // An array file has no pattern: its elements are always read.
    const char field = code[2] == 'P' ? 'R' : code[2];
    // The size line is not trusted with the allocation: each number takes at least one
    // character and a separator, and a complex element two numbers.
    const std::size_t perElement = field == 'C' ? 4 : 2;
    if (static_cast<std::size_t>(n) > (in.bytesLeft() + 1) / perElement) fail(readFailure(path));
    values.resize(static_cast<std::size_t>(n));
    for (T& v : values)
        if (readValue(in, field, v) != Scan::Ok) fail(readFailure(path));
}

template <typename T> void writeVector(const std::string& path, const std::vector<T>& values) {
    const std::string failure = "error: could not write the solution to (" + path + ")";
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) fail(failure);
    std::string out = std::string("%%MatrixMarket matrix array ") + (IsComplex<T> ? "complex" : "real") +
                      " general\n" + std::to_string(values.size()) + " 1\n";
    // Shortest text that reads back as the same double.
    char number[64];
    auto append = [&](double x) {
        const auto r = std::to_chars(number, number + sizeof number, x);
        out.append(number, r.ptr);
    };
    for (const T& v : values) {
        if constexpr (IsComplex<T>) {
            append(v.re);
            out += ' ';
            append(v.im);
        } else {
            append(v);
        }
        out += '\n';
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), file.get()) == out.size();
    if (std::fclose(file.release()) != 0 || !written) fail(failure);
}

#define MMIO_INSTANTIATE(T)                                                                                  \
    template void readMmio<T>(const std::string&, int*, int*, std::vector<int>&, std::vector<int>&,          \
                              std::vector<T>&);                                                              \
    template void readVector<T>(const std::string&, int, std::vector<T>&);                                   \
    template void writeVector<T>(const std::string&, const std::vector<T>&);
MMIO_INSTANTIATE(double)
MMIO_INSTANTIATE(vexaSparseComplexDouble)
#undef MMIO_INSTANTIATE

} // namespace mmio
