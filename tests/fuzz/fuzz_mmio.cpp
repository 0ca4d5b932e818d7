// The Matrix Market reader: the banner and size-line parsers and the number
// scanners on the raw bytes, then every reader on the same bytes as a file. A
// reader may only fail with std::runtime_error; anything else is a finding.
#include "driver/mmio.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// The input as a file without touching the disk: a memory file reached through /proc.
struct MemoryFile {
    int fd = memfd_create("mmio-fuzz", 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);

    void write(const std::uint8_t* data, std::size_t size) {
        if (fd < 0 || ftruncate(fd, 0) != 0 ||
            (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
            std::abort();
    }
};

template <typename Read> void expectOnlyReaderErrors(Read read) {
    try {
        read();
    } catch (const std::runtime_error&) {
    }
}

void scan(std::string_view text) {
    mmio::TextCursor in(text);
    mmio::MM_typecode code;
    if (mmio::mm_read_banner(in, code) == 0) {
        if (mmio::mm_typecode_to_str(code).empty()) std::abort();
        mmio::TextCursor arrayIn = in;
        int rows = -1, columns = -1, entries = -1;
        if (mmio::mm_read_mtx_crd_size(in, &rows, &columns, &entries) != 0 && (rows | columns | entries) != 0)
            std::abort(); // the outputs are zero on failure
        mmio::mm_read_mtx_array_size(arrayIn, &rows, &columns);
    }
    mmio::TextCursor numbers(text);
    for (int i = 0; i < 256 && !numbers.atEnd(); ++i) {
        int v = 0;
        double d = 0.0;
        if (numbers.readInt(v) != mmio::Scan::Ok && numbers.readDouble(d) != mmio::Scan::Ok)
            numbers.nextLine();
    }
}

// The length a vector file declares, so that the vector readers get past their
// size check; anything else gives them a small length.
int declaredLength(std::string_view text) {
    mmio::TextCursor in(text);
    mmio::MM_typecode code;
    int rows = 0, columns = 0;
    // A coordinate vector of the caller's length is that many elements, however few
    // entries its file holds: a length beyond what the fuzzer may allocate would only
    // measure the allocator. (A caller's length comes from the matrix it has read.)
    constexpr int kLargest = 1 << 24;
    if (mmio::mm_read_banner(in, code) == 0 && mmio::mm_read_mtx_array_size(in, &rows, &columns) == 0)
        return std::min(rows, kLargest);
    return static_cast<int>(text.size() % 17);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    scan(text);

    file.write(data, size);
    expectOnlyReaderErrors([&] {
        DataType::Enum type = DataType::Unset;
        mmio::peekMmio(file.path, type);
    });
    expectOnlyReaderErrors([&] {
        int n = -1, nnz = -1;
        std::vector<int> rows, columns;
        std::vector<double> values;
        mmio::readMmio<double>(file.path, &n, &nnz, rows, columns, values);
        if (rows.size() != static_cast<std::size_t>(nnz) || values.size() != rows.size()) std::abort();
        for (std::size_t k = 0; k < rows.size(); ++k)
            if (rows[k] < 1 || rows[k] > n || columns[k] < 1 || columns[k] > n) std::abort();
    });
    expectOnlyReaderErrors([&] {
        int n = -1, nnz = -1;
        std::vector<int> rows, columns;
        std::vector<vexaSparseComplexDouble> values;
        mmio::readMmio<vexaSparseComplexDouble>(file.path, &n, &nnz, rows, columns, values);
        if (values.size() != static_cast<std::size_t>(nnz)) std::abort();
    });
    const int n = declaredLength(text);
    expectOnlyReaderErrors([&] {
        std::vector<double> values;
        mmio::readVector<double>(file.path, n, values);
        if (values.size() != static_cast<std::size_t>(n)) std::abort();
    });
    expectOnlyReaderErrors([&] {
        std::vector<vexaSparseComplexDouble> values;
        mmio::readVector<vexaSparseComplexDouble>(file.path, n, values);
    });
    return 0;
}
