/*
 * Sends messages to the debug log, stdout and stderr, and formats caught exceptions into such
 * messages for the rest of the compute layer.
 */
#include "qxCompute/qxComputeLoggingHelper.h"
#include <cstdio>
#include "clSupport.h"

namespace qxCompute {

namespace loggingHelper {

void logMsg(const qx::string& message) {
    // The text goes in as an argument of "%s", so percent signs in a build log or path are not
    // taken as format directives.
    qxlog::log_debug(qxlog::logManager::getLogger(u"qxCompute::loggingHelper::logMsg"), u"%s", message.c_str());
    const std::string text = message.toUtf8();
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace loggingHelper

void logException(const char* function, uint64_t line, const std::exception& e) {
    loggingHelper::logMsg(u"error in line " + num(line) + u" in function '" + wide(function ? function : "") + u"': " +
                          wide(e.what()) + u"\n");
}

} // namespace qxCompute
