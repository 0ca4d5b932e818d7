// The fixed English texts of the library: flag texts, the result and configuration
// reports, and the one-sentence summary of an execution.
#pragma once

#include "vexasparse.h"

#include <string>

namespace Iterative {

class Context;

// A double as a default-configured output stream writes it: 1e-06, 100000, 0.000123457.
std::string formatNumber(double value);

std::string flagMessages(const vexaSparseFlag& flag);

// Names are looked up in the context's list of past executions.
std::string resultString(const Context& context, const vexaSparseResult& result);
std::string configString(const vexaSparseConfig& config);
std::string resultSummary(const std::string& solverName, const std::string& preconditionerName,
                          const vexaSparseResult* result);

// The implementations of vexaSparseGetResultString and vexaSparseGetConfigString.
void getResultString(const Context& context, const vexaSparseResult* result, char* buf, int bufsize);
void getConfigString(const Context& context, const vexaSparseConfig* config, char* buf, int bufsize);

// Checks shared by the text functions: buf not null, bufsize at least 1.
void checkBuffer(const char* buf, int bufsize);

} // namespace Iterative
