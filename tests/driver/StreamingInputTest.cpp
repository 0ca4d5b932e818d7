// The readers parse a file as a stream: their memory follows the entries a file
// holds, not the length of its text (a gzip bomb) nor the counts its size line
// declares, and no number, line or entry is split where one window of text ends and
// the next begins.
#include "driver/GzipFile.h"
#include "driver/ReadMatrix.h"
#include "driver/TempDir.h"
#include "mmio.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Writes a gzip file piece by piece, each piece repeated as often as asked, without
// holding the whole text: a bomb of many megabytes costs the test little.
std::string writeGzipPieces(const TempDir& dir, const std::string& name,
                            const std::vector<std::pair<std::string, int>>& pieces) {
    const std::string path = dir.path(name);
    std::ofstream out(path, std::ios::binary);
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::vector<unsigned char> chunk(1 << 16);
    const auto pump = [&](const std::string& text, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = static_cast<uInt>(text.size());
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            deflate(&z, flush);
            out.write(reinterpret_cast<const char*>(chunk.data()),
                      static_cast<std::streamsize>(chunk.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    for (const auto& [text, times] : pieces)
        for (int i = 0; i < times; ++i)
            pump(text, Z_NO_FLUSH);
    pump("", Z_FINISH);
    deflateEnd(&z);
    return path;
}

long statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// How far the resident memory of the process rose above its level at the start while
// work ran; -1 when the peak cannot be reset (no /proc).
long peakGrowthBytes(const std::function<void()>& work) {
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5"; // resets the peak (VmHWM) to the resident memory of now
        if (!clear.flush()) return -1;
    }
    const long before = statusKilobytes("VmRSS");
    work();
    const long peak = statusKilobytes("VmHWM");
    if (before < 0 || peak < 0) return -1;
    return (peak - before) * 1024;
}

const std::string Banner = "%%MatrixMarket matrix coordinate real general\n";
constexpr int Megabyte = 1 << 20;
const std::string BlankMegabyte = std::string(Megabyte - 1, ' ') + "\n";

struct MemoryCase {
    const char* name;
    // Writes the file into the directory and returns its path.
    std::string (*write)(const TempDir&);
};

// 128 MiB of blanks between the entries, in 130 kB of gzip.
std::string gzipBomb(const TempDir& dir) {
    return writeGzipPieces(
        dir, "bomb.mtx.gz",
        {{Banner + "3 3 3\n1 1 2.5\n", 1}, {BlankMegabyte, 128}, {"2 2 3.5\n3 3 4.5\n", 1}});
}

// 48 MiB of comment lines before the size line, as a plain file.
std::string plainPadding(const TempDir& dir) {
    std::string text = Banner;
    std::string comment(Megabyte, 'c');
    comment.front() = '%';
    comment.back() = '\n';
    for (int i = 0; i < 48; ++i)
        text += comment;
    return dir.write("padded.mtx", text + "3 3 3\n1 1 2.5\n2 2 3.5\n3 3 4.5\n");
}

// A size line of n = 2^24 and two billion entries over three present ones (gzip, so
// that the length of the file cannot bound the arrays).
std::string declaredHuge(const TempDir& dir) {
    return writeGzipPieces(dir, "declared.mtx.gz",
                           {{Banner + "16777216 16777216 2000000000\n1 1 2.5\n2 2 3.5\n3 3 4.5\n", 1}});
}

class ReaderMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(ReaderMemory, follows_the_entries_present_not_the_text_or_the_size_line) {
    TempDir dir;
    const std::string path = GetParam().write(dir);
    ReadMatrix m;
    const long growth = peakGrowthBytes([&] {
        try {
            m = readMatrix(path);
        } catch (const std::runtime_error& e) {
            // The declared count is not there: the file ends first.
            EXPECT_EQ(std::string(e.what()), "error: file (" + path + ") ends before all entries were read");
        }
    });
    if (growth < 0) GTEST_SKIP() << "the peak resident memory cannot be reset here";
    // The reader's window of text and three short arrays; the whole text is 48 MiB
    // or more, and the declared entries would take 32 GB.
    EXPECT_LT(growth, 24L * Megabyte);
    if (m.nnz >= 0) {
        EXPECT_EQ(m.n, 3);
        EXPECT_EQ(m.values, (std::vector<double>{2.5, 3.5, 4.5}));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderMemory,
                         ::testing::Values(MemoryCase{"gzip_bomb", gzipBomb},
                                           MemoryCase{"plain_file_long_before_its_entries", plainPadding},
                                           MemoryCase{"size_line_declaring_far_more", declaredHuge}),
                         [](const ::testing::TestParamInfo<MemoryCase>& test) { return test.param.name; });

// A vector file that holds fewer elements than it declares leaves the caller's
// vector as it was, without having grown it to the declared length first.
TEST(ReaderMemory, short_compressed_vector_leaves_values_untouched) {
    TempDir dir;
    const std::string path =
        writeGzip(dir, "b.mtx.gz", "%%MatrixMarket matrix array real general\n2000000000 1\n1\n2\n");
    std::vector<double> values;
    const long growth = peakGrowthBytes([&] {
        try {
            mmio::readVector<double>(path, 2000000000, values);
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "error: failed to read the specified array (" + path + ")");
        }
    });
    EXPECT_EQ(values.capacity(), 0u);
    if (growth >= 0) {
        EXPECT_LT(growth, 24L * Megabyte);
    }
}

// Entries with separators of every length, so that numbers fall at every place
// relative to where one window of text ends: after a comment line and a banner
// line longer than a window, every entry must come back as written.
struct Layout {
    std::string text;
    std::vector<int> rows, columns;
    std::vector<double> values;
};

Layout scatteredEntries(int entries) {
    Layout l;
    std::mt19937 random(7);
    const char* const separators[] = {" ", "\n", "\t", "\r\n", "   ", " \n\n "};
    const int n = 1000;
    l.text = "%%MatrixMarket matrix coordinate real general";
    l.text.append(300000, ' ');
    l.text += "trailing words\n";
    l.text.append(300000, '%');
    l.text += "\n" + std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(entries) + "\n";
    for (int k = 0; k < entries; ++k) {
        const int i = 1 + static_cast<int>(random() % n), j = 1 + static_cast<int>(random() % n);
        // Values of many lengths: integers, fractions and full precision with exponents.
        const double v = k % 3 == 0 ? static_cast<double>(k) : (k % 3 == 1 ? k / 8.0 : 1.0 / (k + 3));
        char number[40];
        std::snprintf(number, sizeof number, k % 3 == 2 ? "%.17e" : "%.17g", v);
        l.rows.push_back(i);
        l.columns.push_back(j);
        l.values.push_back(v);
        l.text += std::to_string(i) + separators[random() % 6] + std::to_string(j) +
                  separators[random() % 6] + number + separators[random() % 6];
        l.text += std::string(random() % 40, ' ') + "\n";
    }
    return l;
}

TEST(StreamWindows, entries_across_window_ends_read_as_written) {
    TempDir dir;
    // Over 8 MiB, so that a plain file also takes several windows.
    const Layout layout = scatteredEntries(200000);
    ASSERT_GT(layout.text.size(), 9u * Megabyte);
    for (const std::string& path :
         {dir.write("s.mtx", layout.text), writeGzipPieces(dir, "s.mtx.gz", {{layout.text, 1}})}) {
        const ReadMatrix m = readMatrix(path);
        EXPECT_EQ(m.n, 1000) << path;
        EXPECT_EQ(m.rows, layout.rows) << path;
        EXPECT_EQ(m.columns, layout.columns) << path;
        EXPECT_EQ(m.values, layout.values) << path;
    }
}

// A number longer than a window of text is refused rather than read as two.
TEST(StreamWindows, number_longer_than_a_window_is_refused) {
    TempDir dir;
    std::string text = Banner + "2 2 2\n1 1 1.";
    text.append(9 * Megabyte, '0');
    text += "1\n2 2 1\n";
    for (const std::string& path : {dir.write("long.mtx", text), writeGzip(dir, "long.mtx.gz", text)}) {
        try {
            readMatrix(path);
            ADD_FAILURE() << path << ": nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "error: file (" + path + ") holds an entry that could not be read");
        }
    }
}

} // namespace
