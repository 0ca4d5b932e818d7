// Library exceptions. Inside the library every failure is thrown as one of these
// (or a standard exception); SafeInterface turns it into a status and a text.
#pragma once

#include "vexasparse.h"

#include <string>

namespace Iterative {

// Deliberately not a std::exception, so that the translation table can tell the
// library's own failures from everything else.
class VexaSparseException {
public:
    explicit VexaSparseException(std::string message) : message_(std::move(message)) {}
    virtual ~VexaSparseException() = default;
    virtual vexaSparseStatus code() const = 0;
    std::string what() const { return message_; }

private:
    std::string message_;
};

template <vexaSparseStatus S> class VexaSparseExceptionTemplate : public VexaSparseException {
public:
    using VexaSparseException::VexaSparseException;
    vexaSparseStatus code() const override { return S; }

    // The message is the bare condition ("n >= 0"); the category prefix is added
    // at the boundary.
    [[noreturn]] static void raise(const std::string& message) { throw VexaSparseExceptionTemplate(message); }
};

using NoErrorException = VexaSparseExceptionTemplate<vexaSparseNoError>;
using NonConvergenceException = VexaSparseExceptionTemplate<vexaSparseNonConvergence>;
using PreconditionerException = VexaSparseExceptionTemplate<vexaSparsePreconditionerError>;
using ArgumentException = VexaSparseExceptionTemplate<vexaSparseArgumentError>;
using DataFormatException = VexaSparseExceptionTemplate<vexaSparseDataFormatError>;
using NotImplementedException = VexaSparseExceptionTemplate<vexaSparseFeatureNotImplemented>;
using AlignmentException = VexaSparseExceptionTemplate<vexaSparseAlignmentError>;
using InternalException = VexaSparseExceptionTemplate<vexaSparseInternalError>;
using HandleException = VexaSparseExceptionTemplate<vexaSparseHandleNotInitialized>;
using PlanException = VexaSparseExceptionTemplate<vexaSparsePlanError>;

} // namespace Iterative
