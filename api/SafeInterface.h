// The boundary between the exported functions and the library: runs a job and
// turns whatever it throws into a status and the handle's last status text.
#pragma once

#include "api/Context.h"

#include <functional>

namespace Iterative {

// Runs job on the handle's worker thread under the handle's API mutex.
vexaSparseStatus SafeInterface(vexaSparseHandle handle, const Context::Job& job);

// Runs job on the calling thread, for the calls that take no handle; stores no text.
vexaSparseStatus SafeInterface(const std::function<void()>& job);

// Copies text into buf as every text function of the library does: at most
// bufsize bytes, NUL-filled when shorter, buf[bufsize - 1] always NUL.
void copyText(const std::string& text, char* buf, int bufsize);

} // namespace Iterative
