/*
 * Fills each public options record, and the solve configuration, with its defaults by overwriting
 * the whole record, one overload per record type. copyOrDefault in the header calls these when a
 * caller passes a null options pointer.
 */
#include "api/DefaultValues.h"

#include "platform/MpiSelect.h"

namespace Iterative {

void SetDefault(vexaSparseConfig& r) {
    // Value-initialising first zeroes every field, so any field of the configuration not assigned
    // below starts at zero.
    r = vexaSparseConfig{};
    r.relativeTolerance = 1e-6;
    r.absoluteTolerance = 1e-50;
    r.divergenceTolerance = 1e5;
    r.maxIterations = 10000;
    r.maxRuntime = 0.0;
    r.residualVector = nullptr;
    r.useInitialGuess = 0;
    r.useBestAnswer = 0;
    r.useStagnationCheck = 1;
}

void SetDefault(vexaSparseHostOptions& r) {
    // The braced assignment is positional: values follow the record's field order, and any
    // trailing field left out is value-initialised to zero.
    r = {vexaSparseNoReordering, 0};
}
void SetDefault(vexaSparseCudaOptions& r) {
    r = {vexaSparseNoReordering, 0, 0, 0};
}
void SetDefault(vexaSparseCudaDeviceOptions& r) {
    r = {0, 0, 0};
}
void SetDefault(vexaSparseCooOptions& r) {
    r = {0};
}
void SetDefault(vexaSparseCsrOptions& r) {
    r = {0};
}
void SetDefault(vexaSparseCscOptions& r) {
    r = {0};
}
void SetDefault(vexaSparseMatrixFreeOptions& r) {
    r = {0};
}
void SetDefault(vexaSparseCgOptions& r) {
    r = {0};
}
void SetDefault(vexaSparseBicgOptions& r) {
    r = {0};
}
void SetDefault(vexaSparseBicgstabOptions& r) {
    r = {0};
}
void SetDefault(vexaSparseBicgstablOptions& r) {
    r = {2};
}
void SetDefault(vexaSparseGmresOptions& r) {
    r = {20};
}
void SetDefault(vexaSparseMinresOptions& r) {
    r = {0};
}
void SetDefault(vexaSparseEmptyOptions& r) {
    r = {0};
}
void SetDefault(vexaSparseJacobiOptions& r) {
    r = {0};
}
void SetDefault(vexaSparseBlockjacobiOptions& r) {
    r = {5};
}
void SetDefault(vexaSparseIlu0Options& r) {
    r = {0};
}
void SetDefault(vexaSparseAinvOptions& r) {
    r = {0, 0.0};
}
void SetDefault(vexaSparseFainvOptions& r) {
    r = {0, 0.0};
}
void SetDefault(vexaSparseAmgOptions& r) {
    // Fourteen positional values. Adding or reordering a field of the record shifts every later
    // default unless this list changes with it.
    r = {0, 0, 1, 2, 0.0, 0, 0.08, 500, 25, 0, nullptr, 0, 0, 0.25};
}
void SetDefault(vexaSparseUserDefinedOptions& r) {
    r = {nullptr, nullptr, nullptr, nullptr};
}

void SetDefault(vexaSparseMpiOptions& r) {
    // The communicator handle is fetched on each call, not fixed when the program starts.
    r = {worldCommunicatorHandle(), 0};
}

} // namespace Iterative
