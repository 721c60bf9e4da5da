/*
 * Builds the localized messages for a singular matrix and for a format error, where a line number
 * of zero or below selects the text without a line.
 */
#include "qxGeo/geoException.h"

namespace qxGeo {

matrixException::matrixException()
    : qx::exception(qx::locString(u"Msg_EMatrixSingular", u"The matrix cannot be inverted")) {}

formatError::formatError(const qx::string& reason, long long line)
    : qx::exception(line > 0 ? qx::locString(u"Msg_EFormatLine", u"line [Line]: [Reason]")
                             : qx::locString(u"Msg_EFormat", u"[Reason]")) {
    message().params().set(u"Reason", reason);
    if (line > 0) message().params().set(u"Line", line);
}

} // namespace qxGeo
