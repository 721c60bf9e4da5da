/*
 * Hands a localisable message, the file's full path and the cause to qx::fileException.
 */
#include "loaderError.h"

namespace qxdental {

yorvPartLoaderError::yorvPartLoaderError(const qx::file& file, const qx::exception* cause)
    : qx::fileException(qx::locString(u"Msg_ErrLoadPart", u"Error loading part from file [File]!"), file.fullName(),
                        cause) {}

} // namespace qxdental
