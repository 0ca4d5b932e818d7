// Matrix Market reading speed: sparsolve's reader against a plain fscanf loop over
// the same generated coordinate file, runs alternated, medians reported.
//
// usage: bench_mmio_read [entries (default 5000000)] [runs (default 3)]
#include "driver/mmio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Holds one reading in file order; both readers fill one each so the results can be compared field
// by field at the end.
struct Coo {
    int n = 0;
    int nnz = 0;
    std::vector<int> rows, columns;
    std::vector<double> values;
};

// A general real matrix with random positions and full-precision values, written the
// way exporting tools write them (one entry a line, exponent notation).
void generate(const std::string& path, int n, int entries) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fprintf(f,
                 "%%%%MatrixMarket matrix coordinate real general\n%% generated for the reader benchmark\n");
    std::fprintf(f, "%d %d %d\n", n, n, entries);
    // A fixed seed makes every run with the same sizes write the same file; indices run from 1 to
    // n and may repeat.
    std::mt19937_64 random(12345);
    std::uniform_int_distribution<int> index(1, n);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int k = 0; k < entries; ++k)
        std::fprintf(f, "%d %d %.15e\n", index(random), index(random), value(random));
    std::fclose(f);
}

// Skips every leading line that starts with '%', parses the size line, then reads exactly nnz
// triples and throws if any triple fails to parse.
void readWithFscanf(const std::string& path, Coo& m) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) throw std::runtime_error("cannot read " + path);
    char line[1025];
    do {
        if (!std::fgets(line, sizeof line, f)) throw std::runtime_error("no size line");
    } while (line[0] == '%');
    int columns = 0;
    // The column count is parsed only to get past it; m.n keeps the row count, which equals it in
    // the generated square file.
    if (std::sscanf(line, "%d %d %d", &m.n, &columns, &m.nnz) != 3) throw std::runtime_error("bad size line");
    m.rows.resize(static_cast<std::size_t>(m.nnz));
    m.columns.resize(static_cast<std::size_t>(m.nnz));
    m.values.resize(static_cast<std::size_t>(m.nnz));
    for (std::size_t k = 0; k < m.rows.size(); ++k)
        if (std::fscanf(f, "%d %d %lg\n", &m.rows[k], &m.columns[k], &m.values[k]) != 3)
            throw std::runtime_error("fscanf stopped early");
    std::fclose(f);
}

void readWithReader(const std::string& path, Coo& m) {
    mmio::readMmio<double>(path, &m.n, &m.nnz, m.rows, m.columns, m.values);
}

// Wall time of one read, measured with the steady clock so clock adjustments cannot skew it.
template <typename Read> double seconds(Read read, const std::string& path, Coo& m) {
    const auto start = std::chrono::steady_clock::now();
    read(path, m);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy to sort; an even count averages the two middle values, e.g. {3, 1, 2, 4} sorts to 1
// 2 3 4, h = 2, giving (2 + 3) / 2 = 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

} // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 5000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (entries < 1 || runs < 1) {
        std::fprintf(stderr, "usage: %s [entries] [runs]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    // The process id in the name keeps concurrent runs from writing the same file.
    const std::string path = (dir / ("vexasparse-bench-" + std::to_string(getpid()) + ".mtx")).string();
    try {
        // A square matrix with about five entries per row, e.g. 5000000 entries give n = 1000000;
        // below 5 entries n is clamped to 1.
        generate(path, std::max(entries / 5, 1), entries);
        const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;

        Coo fast, plain;
        // This untimed first read keeps the first timed reader run from paying for cold caches.
        readWithReader(path, fast); // warm the page cache and the allocator
        std::vector<double> readerTimes, fscanfTimes;
        for (int r = 0; r < runs; ++r) {
            // Reader and fscanf runs alternate so that drift in machine load affects both alike.
            readerTimes.push_back(seconds(readWithReader, path, fast));
            fscanfTimes.push_back(seconds(readWithFscanf, path, plain));
        }
        // Exact equality, values included, so both parsers must turn each %.15e text into the same
        // double.
        if (fast.rows != plain.rows || fast.columns != plain.columns || fast.values != plain.values)
            throw std::runtime_error("the two readings differ");

        const double reader = median(readerTimes), fscanf = median(fscanfTimes);
        std::printf("file: %d entries, %.1f MB; median of %d alternated runs\n", entries, megabytes, runs);
        std::printf("reader:       %8.3f s  %8.1f MB/s\n", reader, megabytes / reader);
        std::printf("fscanf loop:  %8.3f s  %8.1f MB/s\n", fscanf, megabytes / fscanf);
        std::printf("speed-up:     %8.1fx\n", fscanf / reader);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        // The temporary file is removed on the error path as well.
        std::filesystem::remove(path);
        return 1;
    }
    std::filesystem::remove(path);
    return 0;
}
