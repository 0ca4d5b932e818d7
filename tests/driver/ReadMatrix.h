// A real coordinate matrix read with the library's reader, for the reader tests.
#pragma once

#include "mmio.h"

#include <string>
#include <vector>

struct ReadMatrix {
    int n = -1, nnz = -1;
    std::vector<int> rows, columns;
    std::vector<double> values;
};

inline ReadMatrix readMatrix(const std::string& path) {
    ReadMatrix m;
    mmio::readMmio<double>(path, &m.n, &m.nnz, m.rows, m.columns, m.values);
    return m;
}
