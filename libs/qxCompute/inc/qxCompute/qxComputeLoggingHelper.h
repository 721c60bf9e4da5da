// The compute layer's messages: the debug log, standard output and standard error.
#pragma once
#include <cstdint>
#include <exception>
#include "qx/string.h"
#include "qxCompute/qxComputeApi.h"

namespace qxCompute {

namespace loggingHelper {
// Logged at debug level, then written as UTF-8 to standard output and standard error.
QXCOMPUTE_API void logMsg(const qx::string& message);
} // namespace loggingHelper

// "error in line L in function 'F': TEXT" through logMsg.
QXCOMPUTE_API void logException(const char* function, uint64_t line, const std::exception& e);

} // namespace qxCompute
