// Writes a gzip-compressed file for the tests of the readers and the program; with
// a shorter length only the first bytes of the compressed stream are kept.
#pragma once

#include "driver/TempDir.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <zlib.h>

inline std::string gzipText(const std::string& text) {
    z_stream z{};
    // 15 + 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

// Returns the path of the file written.
inline std::string writeGzip(const TempDir& dir, const std::string& name, const std::string& text,
                             std::size_t keep = std::string::npos) {
    return dir.write(name, gzipText(text).substr(0, keep));
}
