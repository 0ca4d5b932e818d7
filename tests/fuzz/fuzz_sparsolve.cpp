// The sparsolve program in-process: the input, one argument per line, is its
// command line. File arguments are kept inside a scratch folder holding a few
// prepared files (the fuzzer may name them, and anything else is a missing file),
// the solution and the residual history always go to scratch files, and every run is capped at 200
// iterations by a last argument, so that a run ends quickly whatever it asks for.
#include "driver/sparsolve.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct PreparedFile {
    const char* name;
    const char* text;
};

const PreparedFile prepared[] = {
    {"spd.mtx",
     "%%MatrixMarket matrix coordinate real symmetric\n4 4 7\n1 1 4\n2 1 -1\n2 2 4\n3 2 -1\n3 3 4\n"
     "4 3 -1\n4 4 4\n"},
    {"general.mtx",
     "%%MatrixMarket matrix coordinate real general\n3 3 5\n1 1 2\n1 3 1\n2 2 3\n3 1 -1\n3 3 5\n"},
    {"hermitian.mtx", "%%MatrixMarket matrix coordinate complex hermitian\n3 3 4\n1 1 4 0\n2 1 1 1\n2 2 4 0\n"
                      "3 3 2 0\n"},
    {"pattern.mtx", "%%MatrixMarket matrix coordinate pattern symmetric\n3 3 3\n1 1\n2 2\n3 3\n"},
    {"skew.mtx", "%%MatrixMarket matrix coordinate integer skew-symmetric\n3 3 2\n2 1 3\n3 2 -1\n"},
    {"singular.mtx", "%%MatrixMarket matrix coordinate real general\n3 3 1\n1 1 1\n"},
    {"huge.mtx", "%%MatrixMarket matrix coordinate real general\n2000000000 2000000000 0\n"},
    {"truncated.mtx", "%%MatrixMarket matrix coordinate real general\n3 3 5\n1 1 2\n"},
    {"b4.mtx", "%%MatrixMarket matrix array real general\n4 1\n1\n2\n3\n4\n"},
    {"b3.mtx", "%%MatrixMarket matrix array real general\n3 1\n1\n0\n-1\n"},
    {"c3.mtx", "%%MatrixMarket matrix array complex general\n3 1\n1 0\n0 1\n-1 2\n"},
    {"bc.mtx", "%%MatrixMarket matrix coordinate real general\n3 1 2\n3 1 -1\n1 1 2\n"},
    {"array.mtx", "%%MatrixMarket matrix array real general\n2 2\n1\n2\n3\n4\n"},
};

std::string scratch;
std::FILE* devNull = nullptr;

bool sameWord(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Keeps a file argument inside the scratch folder.
std::string confine(const std::string& arg) {
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) return arg;
    const std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
    if (sameWord(key, "x")) return key + "=" + scratch + "/solution.mtx";
    if (sameWord(key, "history")) return key + "=" + scratch + "/history.csv";
    if (!sameWord(key, "A") && !sameWord(key, "b") && !sameWord(key, "xin")) return arg;
    if (sameWord(key, "b") && value == "ones") return arg;
    for (const PreparedFile& f : prepared)
        if (value == f.name) return key + "=" + scratch + "/" + f.name;
    return key + "=" + scratch + "/missing.mtx";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/sparsolve-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    scratch = folder;
    for (const PreparedFile& f : prepared)
        std::ofstream(scratch + "/" + f.name) << f.text;
    std::atexit([] { std::filesystem::remove_all(scratch); });
    devNull = std::fopen("/dev/null", "w");
    if (devNull == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args = {"sparsolve"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            args.push_back(confine(current));
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty()) args.push_back(confine(current));
    if (args.size() > 1) args.push_back("maxiterations=200");

    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int status = sparsolve(static_cast<int>(args.size()), argv.data(), devNull, devNull);
    // No interrupt is caught in-process, so a run ends converged, in error or unconverged.
    if (status != 0 && status != 1 && status != 2) std::abort();
    return 0;
}
