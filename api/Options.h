// Validity rules of the public records. Each check raises the argument error
// with the violated condition as its message.
#pragma once

#include "vexasparse.h"

#include <initializer_list>
#include <string>

namespace Iterative {

// The six configuration rules, in order; the first failure is reported.
void checkConfig(const vexaSparseConfig& config);

// Set membership compared as unsigned, so negative values fail. The message is
// the field name, " != {", the accepted names joined by ", ", and "}".
void checkMembership(int value, int count, const std::string& field,
                     std::initializer_list<const char*> names);

void checkBinaryFlag(int value, const std::string& field); // 0 or 1
void checkReordering(int value);
void checkIndexing(int value);

} // namespace Iterative
