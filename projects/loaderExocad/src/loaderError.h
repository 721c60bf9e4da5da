// The one way a failure leaves the exocad loader: "Error loading part from file [File]!" with
// the STL's full path and, where the failure was a qx::exception, that exception as its cause.
#pragma once
#include "qx/exception.h"
#include "qx/file.h"

namespace qxdental {

class yorvPartLoaderError : public qx::fileException {
public:
    yorvPartLoaderError(const qx::file& file, const qx::exception* cause);
    QX_EXCEPTION_CLONE(yorvPartLoaderError)
};

} // namespace qxdental
