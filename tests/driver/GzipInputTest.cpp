// gzip-compressed input: every reader takes a .mtx.gz file as the text it holds, and a
// damaged stream is a read failure, never a shortened matrix.
#include "driver/GzipFile.h"
#include "driver/ReadMatrix.h"
#include "driver/TempDir.h"
#include "mmio.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Complex = vexaSparseComplexDouble;

// Large enough that the decompressed text outgrows the reader's first buffer.
std::string tridiagonal(int n) {
    std::string text = "%%MatrixMarket matrix coordinate real general\n% comment line\n" + std::to_string(n) +
                       " " + std::to_string(n) + " " + std::to_string(3 * n - 2) + "\n";
    for (int i = 1; i <= n; ++i) {
        if (i > 1) text += std::to_string(i) + " " + std::to_string(i - 1) + " -1.25\n";
        text += std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i) + ".5\n";
        if (i < n) text += std::to_string(i) + " " + std::to_string(i + 1) + " -0.75\n";
    }
    return text;
}

TEST(GzipInput, compressed_matrix_reads_as_its_text) {
    TempDir dir;
    const std::string text = tridiagonal(20000);
    const ReadMatrix plain = readMatrix(dir.write("t.mtx", text));
    const ReadMatrix packed = readMatrix(writeGzip(dir, "t.mtx.gz", text));
    EXPECT_EQ(packed.n, 20000);
    EXPECT_EQ(packed.nnz, 3 * 20000 - 2);
    EXPECT_EQ(packed.rows, plain.rows);
    EXPECT_EQ(packed.columns, plain.columns);
    EXPECT_EQ(packed.values, plain.values);
}

// The content decides, not the name: a gzip file without the suffix is decompressed
// and a plain file named .gz is read as it stands.
TEST(GzipInput, content_not_name_decides) {
    TempDir dir;
    const std::string text = "%%MatrixMarket matrix coordinate real general\n2 2 2\n1 1 3\n2 2 4\n";
    EXPECT_EQ(readMatrix(writeGzip(dir, "a.mtx", text)).values, (std::vector<double>{3, 4}));
    EXPECT_EQ(readMatrix(dir.write("b.mtx.gz", text)).values, (std::vector<double>{3, 4}));
}

TEST(GzipInput, compressed_vectors_and_banner) {
    TempDir dir;
    std::vector<double> b;
    mmio::readVector(
        writeGzip(dir, "b.mtx.gz", "%%MatrixMarket matrix array real general\n3 1\n1\n-2\n3.5\n"), 3, b);
    EXPECT_EQ(b, (std::vector<double>{1, -2, 3.5}));
    std::vector<Complex> z;
    mmio::readVector(
        writeGzip(dir, "z.mtx.gz", "%%MatrixMarket matrix coordinate complex general\n3 1 1\n2 1 1.5 -2\n"),
        3, z);
    ASSERT_EQ(z.size(), 3u);
    EXPECT_EQ(z[1].re, 1.5);
    EXPECT_EQ(z[1].im, -2.0);

    DataType::Enum type = DataType::Unset;
    mmio::peekMmio(
        writeGzip(dir, "c.mtx.gz", "%%MatrixMarket matrix coordinate complex hermitian\n1 1 1\n1 1 1 0\n"),
        type);
    EXPECT_EQ(type, DataType::ComplexValued);
}

TEST(GzipInput, damaged_stream_is_a_read_failure) {
    TempDir dir;
    const std::string text = tridiagonal(2000);
    const std::string packed = gzipText(text);
    std::string flipped = packed;
    flipped[packed.size() / 2] = static_cast<char>(flipped[packed.size() / 2] ^ 0x55);
    // The entries are whole; only the checksum in the trailer, after them, is wrong.
    std::string badChecksum = packed;
    badChecksum[packed.size() - 8] = static_cast<char>(badChecksum[packed.size() - 8] ^ 0x01);
    const std::string paths[] = {writeGzip(dir, "cut.mtx.gz", text, packed.size() / 2),
                                 dir.write("flipped.mtx.gz", flipped),
                                 dir.write("checksum.mtx.gz", badChecksum)};
    for (const std::string& path : paths) {
        try {
            readMatrix(path);
            ADD_FAILURE() << path << ": nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "error: file (" + path + ") could not be read");
        }
    }
}

} // namespace
