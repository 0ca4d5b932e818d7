/*
 * Checks the caller's configuration and enumeration values. Each failure raises the argument error
 * with the broken condition as its text.
 */
#include "api/Options.h"

#include "api/Exceptions.h"

namespace Iterative {

void checkConfig(const vexaSparseConfig& c) {
    // Ordered comparisons, written so that a NaN fails each rule it meets.
    if (!(c.relativeTolerance > 0.0)) ArgumentException::raise("config.relativeTolerance > 0.0");
    if (!(c.relativeTolerance <= 1.0)) ArgumentException::raise("config.relativeTolerance <= 1.0");
    if (!(c.absoluteTolerance > 0.0)) ArgumentException::raise("config.absoluteTolerance > 0.0");
    if (!(c.divergenceTolerance >= 1.0)) ArgumentException::raise("config.divergenceTolerance >= 1.0");
    // Zero iterations and zero runtime are accepted; only negative values fail.
    if (!(c.maxIterations >= 0)) ArgumentException::raise("config.maxIterations >= 0");
    if (!(c.maxRuntime >= 0)) ArgumentException::raise("config.maxRuntime >= 0");
}

void checkMembership(int value, int count, const std::string& field,
                     std::initializer_list<const char*> names) {
    // A negative value becomes a huge unsigned number, so -1 fails even against a count of 3.
    if (static_cast<unsigned>(value) < static_cast<unsigned>(count)) return;
    std::string message = field + " != {";
    // The first name gets no separator. For a reordering of 5 the message is
    // "platformOpts.reordering != {vexaSparseNoReordering, vexaSparseAmdReordering,
    // vexaSparseSymamdReordering}".
    const char* separator = "";
    for (const char* name : names) {
        message += separator;
        message += name;
        separator = ", ";
    }
    ArgumentException::raise(message + "}");
}

void checkBinaryFlag(int value, const std::string& field) {
    checkMembership(value, 2, field, {"0", "1"});
}

void checkReordering(int value) {
    checkMembership(value, 3, "platformOpts.reordering",
                    {"vexaSparseNoReordering", "vexaSparseAmdReordering", "vexaSparseSymamdReordering"});
}

void checkIndexing(int value) {
    checkBinaryFlag(value, "formatOpts.indexing");
}

} // namespace Iterative
