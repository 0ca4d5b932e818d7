#include "mmio.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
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
        if (in.peek() != '%') return true;
        in.nextLine(0);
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

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Entries and elements reserved before any of them has been read when the length of
// the text is not known (gzip, a pipe); the arrays grow from there as entries come.
constexpr std::size_t UnknownLengthReserve = std::size_t{1} << 16;

} // namespace

// The text of a file, handed out a window at a time. A plain regular file is mapped a
// few megabytes at a time, so that its text is parsed where the page cache holds it;
// anything else goes through zlib into one buffer, decompressed when it is gzip (zlib
// passes other text through unchanged, so a pipe or /dev/stdin reads the same way).
class TextStream {
public:
    // Fails with the unreadable-file text when the file cannot be opened.
    explicit TextStream(const std::string& path);
    ~TextStream();
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    // The text after the window last handed out, up to and including its last
    // whitespace character (all of it at the end of the file: last is then set). A
    // number longer than a window fills the window whole. False when no text is left.
    bool next(const char*& begin, const char*& end, bool& last);
    // Reads the rest of the file, so that damage anywhere in a gzip stream, its
    // checksum included, is a read failure.
    void finish();
    // How many of wanted items, each taking at least bytesEach characters of text, to
    // reserve before reading them: all that a plain file's length can hold, and a
    // bounded number when the length of the text is not known.
    std::size_t reserveFor(std::size_t wanted, std::size_t bytesEach) const {
        return std::min(wanted, plainSize_ ? *plainSize_ / bytesEach + 2 : UnknownLengthReserve);
    }
    // Whether n items, each taking at least bytesEach characters, can be in the file.
    bool canHold(std::size_t n, std::size_t bytesEach) const {
        return !plainSize_ || n <= (*plainSize_ + 1) / bytesEach;
    }

private:
    static constexpr std::size_t BufferSize = std::size_t{1} << 18;
    static constexpr std::size_t MapSize = std::size_t{1} << 23;

    // The next stretch of text: data[0, size), of which the first carried characters
    // were handed out before (they hold no whitespace). False when mapping fails.
    bool nextMapped(const char*& data, std::size_t& size, std::size_t& carried);
    void nextBuffered(const char*& data, std::size_t& size, std::size_t& carried);
    // Appends what zlib gives to the buffer.
    void fill();
    void unmap();
    [[noreturn]] void unreadable() const { fail("error: file (" + path_ + ") could not be read"); }

    std::string path_;
    int fd_ = -1;
    gzFile gz_ = nullptr;
    std::optional<std::size_t> plainSize_; // the length of an uncompressed regular file
    bool mapping_ = false;
    // Mapped: the file's bytes [mapOffset_, mapOffset_ + mapLength_) at map_.
    char* map_ = nullptr;
    std::size_t mapOffset_ = 0, mapLength_ = 0;
    std::unique_ptr<char[]> buffer_;
    // The window handed out ends at windowEnd_ in the buffer or the mapping, whose
    // text ends at dataEnd_.
    std::size_t windowEnd_ = 0, dataEnd_ = 0;
    bool ended_ = false;
};

TextStream::TextStream(const std::string& path) : path_(path) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) unreadable();
    struct stat info {};
    unsigned char magic[2] = {};
    // Some regular files (those of /proc) show no length; they are read as a pipe is.
    if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        !(pread(fd_, magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b)) {
        plainSize_ = static_cast<std::size_t>(info.st_size);
        mapping_ = true;
    }
}

TextStream::~TextStream() {
    unmap();
    if (gz_)
        gzclose(gz_);
    else if (fd_ >= 0)
        close(fd_);
}

void TextStream::unmap() {
    if (map_) munmap(map_, mapLength_);
    map_ = nullptr;
}

bool TextStream::nextMapped(const char*& data, std::size_t& size, std::size_t& carried) {
    // The new mapping starts at the page that holds the first character not handed out.
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t from = mapOffset_ + windowEnd_;
    const std::size_t seen = mapOffset_ + dataEnd_;
    const std::size_t offset = from / page * page;
    const std::size_t length = std::min(MapSize, *plainSize_ - offset);
    unmap();
    if (length > 0) {
        void* p =
            mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, static_cast<off_t>(offset));
        if (p == MAP_FAILED) return false;
        map_ = static_cast<char*>(p);
    }
    mapOffset_ = offset;
    mapLength_ = length;
    ended_ = offset + length == *plainSize_;
    data = map_ + (from - offset);
    size = offset + length - from;
    carried = seen - from;
    windowEnd_ = from - offset;
    dataEnd_ = length;
    return true;
}

void TextStream::nextBuffered(const char*& data, std::size_t& size, std::size_t& carried) {
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(BufferSize);
    if (!gz_) {
        // Reads of at least twice zlib's buffer go straight into ours for plain text.
        gz_ = gzdopen(fd_, "rb");
        if (!gz_) unreadable();
        gzbuffer(gz_, BufferSize / 4);
    }
    // What followed the last window is the start of a number: it moves to the front.
    char* const text = buffer_.get();
    std::memmove(text, text + windowEnd_, dataEnd_ - windowEnd_);
    dataEnd_ -= windowEnd_;
    windowEnd_ = 0;
    carried = dataEnd_;
    fill();
    data = text;
    size = dataEnd_;
}

void TextStream::fill() {
    if (ended_) return;
    const unsigned room = static_cast<unsigned>(BufferSize - dataEnd_);
    const int got = gzread(gz_, buffer_.get() + dataEnd_, room);
    if (got < 0) unreadable();
    dataEnd_ += static_cast<std::size_t>(got);
    if (static_cast<unsigned>(got) < room) {
        // A stream cut short reads as far as it goes and then reports an error.
        int error = Z_OK;
        gzerror(gz_, &error);
        if (error != Z_OK && error != Z_STREAM_END) unreadable();
        ended_ = true;
    }
}

bool TextStream::next(const char*& begin, const char*& end, bool& last) {
    const char* data = nullptr;
    std::size_t size = 0, carried = 0;
    if (mapping_ && !nextMapped(data, size, carried)) {
        // Read the rest through the buffer instead, from the first byte not handed out.
        mapping_ = false;
        const std::size_t from = mapOffset_ + windowEnd_;
        unmap();
        windowEnd_ = dataEnd_ = 0;
        ended_ = false;
        if (lseek(fd_, static_cast<off_t>(from), SEEK_SET) < 0) unreadable();
    }
    if (!mapping_) nextBuffered(data, size, carried);
    std::size_t stop = size;
    if (!ended_) {
        std::size_t i = size;
        while (i > carried && !isSpace(data[i - 1]))
            --i;
        if (i > carried) stop = i;
    }
    windowEnd_ += stop;
    begin = data;
    end = data + stop;
    last = ended_;
    return stop > 0;
}

void TextStream::finish() {
    if (mapping_) return; // a plain file holds nothing that could be damaged
    while (!ended_) {
        windowEnd_ = dataEnd_ = 0;
        fill();
    }
    windowEnd_ = dataEnd_ = 0;
}

namespace {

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

bool TextCursor::more() {
    return stream_ && !last_ && stream_->next(pos_, end_, last_);
}

bool TextCursor::atEnd() {
    for (;;) {
        while (pos_ != end_ && isSpace(*pos_))
            ++pos_;
        if (pos_ != end_) return false;
        if (!more()) return true;
    }
}

std::string TextCursor::nextLine(std::size_t limit) {
    std::string line;
    for (;;) {
        const void* nl = std::memchr(pos_, '\n', static_cast<std::size_t>(end_ - pos_));
        const char* stop = nl ? static_cast<const char*>(nl) : end_;
        line.append(pos_, std::min(static_cast<std::size_t>(stop - pos_), limit - line.size()));
        pos_ = nl ? stop + 1 : end_;
        if (nl || !more()) return line;
    }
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
    if (p == digits || cut(p)) return Scan::Bad;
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
    if (r.ec == std::errc::invalid_argument || cut(r.ptr)) return Scan::Bad;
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
    if (in.empty()) return MM_PREMATURE_EOF;
    const std::string text = in.nextLine(MaxBannerLine);
    const std::string_view line = text;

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
    TextStream text(path);
    TextCursor in(text);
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
    // least four bytes of text and adds at most two entries, and beyond what the file
    // can be seen to hold the arrays grow as entries come.
    const std::size_t reserve = text.reserveFor(static_cast<std::size_t>(expected), 2);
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
    text.finish();
    *n = size;
    *nnz = static_cast<int>(rows.size());
}

template <typename T> void readVector(const std::string& path, int n, std::vector<T>& values) {
    TextStream text(path);
    TextCursor in(text);
    MM_typecode code;
    if (mm_read_banner(in, code) != 0) fail(bannerFailure(path));
    if (code[1] != 'A' && code[1] != 'C')
        fail("error: expecting a array/vector, got type type (" + mm_typecode_to_str(code) + ")");
    if ((IsComplex<T> && code[2] == 'R') || (!IsComplex<T> && code[2] == 'C'))
        fail("error: the specified array (" + path + ") does not match the complexity of the input matrix");
    if (code[1] == 'C') {
        readCoordinateVector(in, code[2], path, n, values);
        text.finish();
        return;
    }
    int rows = 0, columns = 0;
    if (mm_read_mtx_array_size(in, &rows, &columns) != 0) fail("error: could not determine size of array");
    if (rows != n || columns != 1 || n < 0) fail(lengthMismatch(path));
    // An array file has no pattern: its elements are always read.
    const char field = code[2] == 'P' ? 'R' : code[2];
    // The size line is not trusted with the allocation: each number takes at least one
    // character and a separator, and a complex element two numbers.
    const std::size_t perElement = field == 'C' ? 4 : 2;
    const std::size_t length = static_cast<std::size_t>(n);
    if (!text.canHold(length, perElement)) fail(readFailure(path));
    // Read apart from values, which a file that falls short leaves as it was.
    std::vector<T> read;
    read.reserve(text.reserveFor(length, perElement));
    for (std::size_t k = 0; k < length; ++k) {
        T v;
        if (readValue(in, field, v) != Scan::Ok) fail(readFailure(path));
        read.push_back(v);
    }
    text.finish();
    values.swap(read);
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
