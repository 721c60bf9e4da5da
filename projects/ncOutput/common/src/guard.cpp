/*
 * Reports caught failures to the host, as one unexpected-error message or as an exception's chain.
 */
#include "ncOutput/guard.h"
#include "ncOutput/messages.h"

namespace ncout {

void reportUnexpected(qx::iMessageTarget* target, const char* detail) {
    qx::string det;
    // Detail bytes that fail to convert from UTF-8 are read as Windows-1252.
    try {
        det = qx::string::fromUtf8(detail ? detail : "");
    } catch (...) {
        det = qx::string::fromCp1252(detail ? detail : "");
    }
    sendError(target, u"Msg_EUnexpected", u"Unexpected error: [Det]", {{u"Det", det}});
}

void reportException(qx::iMessageTarget* target, const qx::exception& e) { sendChain(target, e); }

} // namespace ncout
