// Sizes the Matrix Market files of sparsolve declare but do not hold: the readers
// and the program allocate by what the text can hold, and refuse the rest before
// they touch memory for it.
#include "driver/TempDir.h"

#include "driver/mmio.h"
#include "driver/sparsolve.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string run(std::vector<std::string> args, int& status) {
    args.insert(args.begin(), "sparsolve");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    status = sparsolve(static_cast<int>(args.size()), argv.data(), out, out);
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}

TEST(DriverSizes, vector_file_declaring_more_elements_than_it_holds_fails_without_allocating_them) {
    TempDir dir;
    const std::string path =
        dir.write("b.mtx", "%%MatrixMarket matrix array real general\n2000000000 1\n1\n2\n");
    std::vector<double> values;
    try {
        mmio::readVector<double>(path, 2000000000, values);
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "error: failed to read the specified array (" + path + ")");
    }
    EXPECT_EQ(values.capacity(), 0u);
}

TEST(DriverSizes, matrix_whose_vectors_exceed_memory_is_out_of_memory) {
    TempDir dir;
    const std::string path =
        dir.write("A.mtx", "%%MatrixMarket matrix coordinate real general\n2000000000 2000000000 0\n");
    int status = -1;
    const std::string out = run({"A=" + path, "b=ones"}, status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("\nerror: out of memory\n"), std::string::npos) << out;
}

} // namespace
