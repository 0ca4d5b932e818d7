// Matrix Market files for the sparsolve program: the banner and size-line parsers,
// the readers of coordinate matrices and dense vectors, and the writer of the
// solution vector. The readers work in double or double complex and report every
// failure as a std::runtime_error whose message is ready to print.
//
// A file is parsed as a stream, one buffer of text at a time, after decompression
// when it is gzip (a .mtx.gz file): the memory a reader takes follows what the file
// holds, not the length of its text nor the counts its size line declares. Numbers
// follow the scanf conventions ("%d" for indices, "%lg" for values): any whitespace,
// newlines included, separates them.
#pragma once

#include "vexasparse.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The precision a run works in, chosen from the matrix file's banner.
struct DataType {
    enum Enum { Unset = 0, RealValued = 1, ComplexValued = 2 };
};

namespace mmio {

// Return codes of the banner and size-line parsers.
enum : int { MM_PREMATURE_EOF = 12, MM_NO_HEADER = 14, MM_UNSUPPORTED_TYPE = 15 };

// Object ('M'), storage ('C'oordinate, 'A'rray), field ('R'eal, 'C'omplex, 'P'attern,
// 'I'nteger) and symmetry ('G'eneral, 'S'ymmetric, 'H'ermitian, s'K'ew-symmetric).
using MM_typecode = std::array<char, 4>;

// Outcome of reading one number: converted, nothing but whitespace left, or text that
// is not a number of the expected kind.
enum class Scan { Ok, End, Bad };

class TextStream;

// A read position in the text of a file: a whole text in memory, or a stream whose
// windows of text each end at whitespace, so that no number is split between two.
// A copy of a cursor over a stream reads the same stream.
class TextCursor {
public:
    explicit TextCursor(std::string_view text) : pos_(text.data()), end_(text.data() + text.size()) {}
    explicit TextCursor(TextStream& stream) : stream_(&stream), last_(false) {}

    // True when not a single character is left.
    bool empty() { return pos_ == end_ && !more(); }
    // Skips whitespace; true when nothing else is left.
    bool atEnd();
    // The next character; only after atEnd() returned false.
    char peek() const { return *pos_; }
    // At most limit characters of the rest of the current line, without its '\n'; the
    // cursor moves past the '\n' however long the line is.
    std::string nextLine(std::size_t limit = std::string::npos);
    // As "%d": leading whitespace, an optional sign, decimal digits, no overflow.
    Scan readInt(int& value);
    // As "%lg": leading whitespace, then decimal or hexadecimal floating point text,
    // inf, infinity, nan or nan(...), with an optional sign.
    Scan readDouble(double& value);
    // What is left of the text in memory, or of the stream's current window.
    std::size_t bytesLeft() const { return static_cast<std::size_t>(end_ - pos_); }

private:
    // The stream's next window once this one is read; false when none is left.
    bool more();
    // A number that runs to the end of a window which is not the last was longer
    // than a window can hold.
    bool cut(const char* stop) const { return stop == end_ && !last_; }

    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    TextStream* stream_ = nullptr;
    bool last_ = true; // no text follows this window
};

// 0, or MM_PREMATURE_EOF when the first line does not hold five words, MM_NO_HEADER
// when the first word does not begin with "%%MatrixMarket", MM_UNSUPPORTED_TYPE for
// any other word that is not understood. Words two to five may be in any case.
int mm_read_banner(TextCursor& in, MM_typecode& code);
// Skip comment and blank lines, then read rows, columns (and entries); 0 or
// MM_PREMATURE_EOF. The outputs are zero on failure.
int mm_read_mtx_crd_size(TextCursor& in, int* rows, int* columns, int* entries);
int mm_read_mtx_array_size(TextCursor& in, int* rows, int* columns);
// "matrix coordinate real general" and the like.
std::string mm_typecode_to_str(const MM_typecode& code);

// Reads only the banner: ComplexValued for a complex field, RealValued otherwise.
// Anything but a coordinate matrix is rejected.
void peekMmio(const std::string& path, DataType::Enum& type);

// Reads a square coordinate matrix. rows and columns hold the one-based indices of
// the file, in the file's order; a symmetric, Hermitian or skew-symmetric entry off
// the diagonal is followed directly by its mirror (same, conjugated or negated value).
// Pattern entries have the value 1. The three arrays have exactly nnz elements.
template <typename T>
void readMmio(const std::string& path, int* n, int* nnz, std::vector<int>& rows, std::vector<int>& columns,
              std::vector<T>& values);

// Reads an n x 1 array file, or an n x 1 coordinate file (unlisted elements zero,
// repeated ones summed), into values (n elements).
template <typename T> void readVector(const std::string& path, int n, std::vector<T>& values);

// Writes values as an n x 1 array file (real or complex general) with every digit
// needed to read the same numbers back.
template <typename T> void writeVector(const std::string& path, const std::vector<T>& values);

} // namespace mmio
