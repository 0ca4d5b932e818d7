// Failures reported by the CUDA runtime, cuBLAS and cuSPARSE. They carry the
// library's own code; the boundary maps all of them to the runtime-error status
// (or insufficient memory for CudaMemoryException).
#pragma once

#include <new>
#include <stdexcept>
#include <string>

namespace cudalib {

class CudaRuntimeException : public std::runtime_error {
public:
    // message: the runtime's own text for the code.
    CudaRuntimeException(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int Error() const { return code_; }

private:
    int code_;
};

class CudaMemoryException : public std::bad_alloc {
public:
    explicit CudaMemoryException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

class CublasException : public std::runtime_error {
public:
    explicit CublasException(int status) : std::runtime_error(""), status_(status) {}
    int Error() const { return status_; }

private:
    int status_;
};

class CusparseException : public std::runtime_error {
public:
    CusparseException(int status, const std::string& name) : std::runtime_error(name), status_(status) {}
    int Error() const { return status_; }

private:
    int status_;
};

} // namespace cudalib
