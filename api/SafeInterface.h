// The boundary between the exported functions and the library: runs a job and
// turns whatever it throws into a status and the handle's last status text.
#pragma once

#include "api/Context.h"

#include <concepts>
#include <functional>
#include <type_traits>

namespace Iterative {

// Runs job on the handle's worker thread under the handle's API mutex. A null,
// destroyed or never-issued handle returns the handle status and stores no text.
vexaSparseStatus SafeInterface(vexaSparseHandle handle, const Context::Job& job);

// Runs job on the calling thread, for the calls that take no handle; stores no text.
vexaSparseStatus SafeInterface(const std::function<void()>& job);

// The exported functions hand over lambdas. Copying a lambda into a job could run out
// of memory before the call is guarded; a job that refers to the lambda cannot fail.
template <typename F>
requires(!std::same_as<F, Context::Job> && std::invocable<const F&, Context&>) vexaSparseStatus
    SafeInterface(vexaSparseHandle handle, const F& job) {
    return SafeInterface(handle, Context::Job(std::cref(job)));
}

template <typename F>
requires(!std::same_as<F, std::function<void()>> && std::invocable<const F&>) vexaSparseStatus
    SafeInterface(const F& job) {
    return SafeInterface(std::function<void()>(std::cref(job)));
}

// Copies text into buf as every text function of the library does: at most
// bufsize bytes, NUL-filled when shorter, buf[bufsize - 1] always NUL.
void copyText(const std::string& text, char* buf, int bufsize);

} // namespace Iterative
