#include "ncOutput/folders.h"

namespace ncout {

qx::directory absoluteFolder(const qx::string& path) {
    qx::fsEntryName n(path, true);
    return n.isAbsolute() ? qx::directory(n) : qx::directory();
}

qx::directory subFolder(const qx::directory& parent, const qx::string& name) {
    if (parent.empty() || name.empty()) return qx::directory();
    return qx::directory(parent.fullName(), name);
}

} // namespace ncout
