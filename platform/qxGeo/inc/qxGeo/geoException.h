// Failures of the geometry library.
#pragma once
#include "qx/exception.h"
#include "qxGeo/qxGeoApi.h"

namespace qxGeo {

// A matrix that cannot be inverted (singular, or with a non-finite element).
class QXGEO_API matrixException : public qx::exception {
public:
    matrixException();
    QX_EXCEPTION_CLONE(matrixException)
};

// Why a file could not be read; the cause of the qx::readFileException that names the file.
// line is 0 where the format has no lines.
class QXGEO_API formatError : public qx::exception {
public:
    explicit formatError(const qx::string& reason, long long line = 0);
    QX_EXCEPTION_CLONE(formatError)
};

// The same for the mesh files.
class QXGEO_API meshFormatError : public formatError {
public:
    using formatError::formatError;
    QX_EXCEPTION_CLONE(meshFormatError)
};

} // namespace qxGeo
