#include "api/SafeInterface.h"

#include "api/Exceptions.h"
#include "api/HandleTable.h"
#include "cudalib/Exceptions.h"

#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <system_error>

namespace Iterative {

namespace {

struct Outcome {
    vexaSparseStatus status;
    std::optional<std::string> text; // empty: keep the previous last status text
};

// The first matching row decides; the order matters because the templates are
// VexaSparseExceptions too.
Outcome translate(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const VexaSparseExceptionTemplate<vexaSparseNoError>& x) {
        return {x.code(), x.what()};
    } catch (const VexaSparseExceptionTemplate<vexaSparseNonConvergence>& x) {
        return {x.code(), x.what()};
    } catch (const VexaSparseExceptionTemplate<vexaSparsePreconditionerError>& x) {
        return {x.code(), "preconditioner error: " + x.what()};
    } catch (const VexaSparseExceptionTemplate<vexaSparseFeatureNotImplemented>& x) {
        return {x.code(), "feature not implemented: " + x.what()};
    } catch (const VexaSparseExceptionTemplate<vexaSparseArgumentError>& x) {
        return {x.code(), "argument error: " + x.what()};
    } catch (const VexaSparseExceptionTemplate<vexaSparsePlanError>& x) {
        return {x.code(), "plan error: " + x.what()};
    } catch (const VexaSparseException& x) {
        return {x.code(), "error: " + x.what()};
    } catch (const cudalib::CudaRuntimeException& x) {
        return {vexaSparseRuntimeError, std::string("cuda runtime error: ") + x.what()};
    } catch (const cudalib::CublasException& x) {
        return {vexaSparseRuntimeError, "cublas runtime error: " + std::to_string(x.Error())};
    } catch (const cudalib::CusparseException& x) {
        return {vexaSparseRuntimeError, "cusparse runtime error: " + std::to_string(x.Error())};
    } catch (const std::bad_alloc& x) {
        return {vexaSparseInsufficientMemory, std::string("insufficient memory: ") + x.what()};
    } catch (const std::exception& x) {
        return {vexaSparseInternalError, std::string("internal error: ") + x.what()};
    } catch (...) {
        return {vexaSparseUnspecifiedError, std::nullopt};
    }
}

} // namespace

vexaSparseStatus SafeInterface(vexaSparseHandle handle, const Context::Job& job) {
    // Without a live handle there is nowhere to keep a text: the status alone tells.
    // The pin keeps the context alive until this call returns: a destroy from another
    // thread waits for it.
    const HandlePin pin(handle);
    if (!pin) return vexaSparseHandleNotInitialized;
    Context& context = pin.context();
    // A callback of a running job (a product, a preconditioner, a monitor) calling back
    // on its own handle would wait for ever for the job that is waiting for it.
    if (context.onWorker()) {
        try {
            context.setLastStatusString("argument error: " + std::string(busyHandleText));
        } catch (...) {
            // The status still tells the caller.
        }
        return vexaSparseArgumentError;
    }
    std::unique_lock<std::mutex> lock(context.getMutex(), std::defer_lock);
    try {
        lock.lock();
    } catch (const std::system_error&) {
        return vexaSparseUnspecifiedError;
    }
    // Destroyed while this call waited for the one before it.
    if (!pin.live()) return vexaSparseHandleNotInitialized;
    Outcome outcome{vexaSparseNoError, std::nullopt};
    bool completed = false;
    try {
        context.execute(job);
        completed = true;
    } catch (...) {
        try {
            outcome = translate(std::current_exception());
        } catch (...) {
            // Out of memory while composing the text: the status still tells the caller.
            outcome = {vexaSparseInsufficientMemory, std::nullopt};
        }
    }
    if (completed) {
        try {
            outcome.text = "the operation completed successfully";
        } catch (...) {
            // The job did its work; only its text could not be kept.
        }
    }
    if (outcome.text) {
        try {
            context.setLastStatusString(*outcome.text);
        } catch (...) {
            // Out of memory while storing the text: the status still tells the caller.
        }
    }
    return outcome.status;
}

vexaSparseStatus SafeInterface(const std::function<void()>& job) {
    try {
        job();
        return vexaSparseNoError;
    } catch (const VexaSparseExceptionTemplate<vexaSparseHandleNotInitialized>&) {
        return vexaSparseHandleNotInitialized;
    } catch (...) {
        return vexaSparseUnspecifiedError;
    }
}

void copyText(const std::string& text, char* buf, int bufsize) {
    const size_t size = static_cast<size_t>(bufsize);
    const size_t n = std::min(text.size(), size);
    std::memcpy(buf, text.data(), n);
    std::memset(buf + n, 0, size - n);
    buf[size - 1] = '\0';
}

} // namespace Iterative
