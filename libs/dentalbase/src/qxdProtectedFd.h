// Protected files read from a descriptor that the caller opened once (in a folder it holds).
#pragma once
#include "qx/binaryBuffer.h"
#include "qx/file.h"

namespace qxdentalbase {

// decryptDatabaseFile of the open regular file fd (the caller keeps it); source names it in the
// exceptions.
void decryptDatabaseFileFrom(int fd, const qx::file& source, qx::binaryBuffer& output);

} // namespace qxdentalbase
