// The steps of a write that the file layer takes by name, done in the folder as it is held (see
// heldFolder.h): a writer that opens a name (see also replaceFile), an empty marker file, a
// removal. Each goes through a
// descriptor of the folder or of the file, never through the full name looked up again, so a link
// switched after the check cannot turn it onto another file.
#pragma once
#include "qx/qxUtilsApi.h"
#include <functional>
#include "qx/file.h"

namespace qx {

// target opened with flags (O_NOFOLLOW and O_CLOEXEC added) and mode in its folder as it is held,
// never through a link of its name: a descriptor the caller closes, or -1 with errno set.
QXUTILS_API int openInHeldFolder(const file& target, int flags, unsigned mode);

// For a file that is rewritten in place (no temporary file, no rename): target is opened (made
// when missing) in its folder as it is held, never through a link of its name, and write gets it
// under the system's name of that descriptor, to open and write as it would target. Not a
// regular file there: refused. Throws writeFileException naming target.
QXUTILS_API void writeInPlace(const file& target, const std::function<void(const file& opened)>& write);

// target made (or emptied) as an empty file, as file::create does; false when that failed.
QXUTILS_API bool createEmptyFile(const file& target);

// The regular file target removed: never a folder, nor the file a link there leads to. False
// when there is none or it could not go.
QXUTILS_API bool removeRegularFile(const file& target);

// The empty folder removed (not a link of its name); false otherwise.
QXUTILS_API bool removeEmptyFolder(const directory& folder);

} // namespace qx
