#include "ncOutput/folders.h"
#include "qx/heldWrites.h"

namespace ncout {

qx::directory absoluteFolder(const qx::string& path) {
    qx::fsEntryName n(path, true);
    return n.isAbsolute() ? qx::directory(n) : qx::directory();
}

qx::directory subFolder(const qx::directory& parent, const qx::string& name) {
    if (parent.empty() || name.empty()) return qx::directory();
    return qx::directory(parent.fullName(), name);
}

bool ensureOutputFolder(const qx::directory& folder, bool& created) {
    if (folder.empty()) return false;
    if (folder.exists()) return true;
    if (!folder.create(true)) return false;
    created = true;
    return true;
}

void removeCreatedSubFolder(const qx::directory& folder, bool addedSubFolder, bool created) {
    if (!addedSubFolder || !created || !folder.exists()) return;
    // A folder that can no longer be listed may hold the output: it stays, as a full one does,
    // and the calculation's end goes on.
    try {
        if (!folder.isEmpty()) return;
    } catch (const qx::readDirException&) {
        return;
    }
    qx::removeEmptyFolder(folder);
}

} // namespace ncout
