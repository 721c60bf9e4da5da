// Writing a file whole or not at all: the content goes to a new file beside the target, which
// replaces the target only once it is complete. A missing folder, a full disk or a short write
// leaves the target as it was and is reported, never passed over.
#pragma once
#include "qx/qxUtilsApi.h"
#include <cstddef>
#include <functional>
#include <string>
#include "qx/exception.h"
#include "qx/file.h"

namespace qx {

// Writes size bytes as target. Throws writeFileException naming target.
QXUTILS_API void replaceFile(const file& target, const void* data, size_t size);

// write fills the temporary file it is given (in target's folder, made for this call and empty)
// and throws when it fails; the temporary file then replaces target. Throws writeFileException
// naming target (with the writer's exception as the cause where it was one of this library's).
QXUTILS_API void replaceFile(const file& target, const std::function<void(const file& temporary)>& write);

// The exception of a failed write of target, with the system's reason (the text of the error
// number) as its cause; error 0, a failure that was not the system's, gives none.
QXUTILS_API writeFileException writeFailure(const file& target, int error);

// Creates a new file beside target (UTF-8 name) for a file that is to replace it, open to write,
// with mode (as open takes it): its descriptor, its name in temporary; -1 when none could be
// made. The name is unique to this process and call, never one that is there (the file is
// created exclusively), and short enough for a folder entry even when target's own name is near
// the limit.
QXUTILS_API int createTemporaryBeside(const file& target, unsigned mode, std::string& temporary);

// Gives the complete file temporary (in target's folder) target's name, with target's access
// mode and, as far as this process may give them, its owner and group: a private file must not
// come back readable by all, nor a user's file as root's. False,
// with temporary left where it is, when that fails or when target is there and is no regular
// file (nor a link to one): a device, a named pipe or a socket would lose its name to the
// written file, and as root that could be /dev/null itself.
QXUTILS_API bool renameOver(const std::string& temporary, const file& target);

// Gives temporary the access mode, owner and group of target as renameOver does, for a caller
// that moves target away before the rename. Nothing when target is no regular file.
QXUTILS_API void takeAccessOf(const std::string& temporary, const file& target);

} // namespace qx
