// The defaults of every public record. Each ...Init function and every component
// constructor given a null options pointer uses these.
#pragma once

#include "vexasparse.h"

namespace Iterative {

void SetDefault(vexaSparseConfig& r);
void SetDefault(vexaSparseHostOptions& r);
void SetDefault(vexaSparseCudaOptions& r);
void SetDefault(vexaSparseCudaDeviceOptions& r);
void SetDefault(vexaSparseCooOptions& r);
void SetDefault(vexaSparseCsrOptions& r);
void SetDefault(vexaSparseCscOptions& r);
void SetDefault(vexaSparseMatrixFreeOptions& r);
void SetDefault(vexaSparseCgOptions& r);
void SetDefault(vexaSparseBicgOptions& r);
void SetDefault(vexaSparseBicgstabOptions& r);
void SetDefault(vexaSparseBicgstablOptions& r);
void SetDefault(vexaSparseGmresOptions& r);
void SetDefault(vexaSparseMinresOptions& r);
void SetDefault(vexaSparseEmptyOptions& r);
void SetDefault(vexaSparseJacobiOptions& r);
void SetDefault(vexaSparseBlockjacobiOptions& r);
void SetDefault(vexaSparseIlu0Options& r);
void SetDefault(vexaSparseAinvOptions& r);
void SetDefault(vexaSparseFainvOptions& r);
void SetDefault(vexaSparseAmgOptions& r);
void SetDefault(vexaSparseUserDefinedOptions& r);
void SetDefault(vexaSparseMpiOptions& r);

// A component's copy of the caller's options: the record itself, or the defaults
// for a null pointer.
template <typename Options> Options copyOrDefault(const Options* options) {
    Options copy;
    if (options)
        copy = *options;
    else
        SetDefault(copy);
    return copy;
}

} // namespace Iterative
