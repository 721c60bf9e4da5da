// A file or folder named on the command line or in the environment, as the file layer holds
// it: the entry the system finds under the name, so that the host's checks (which ask the
// system with the name as given), the readers and the writers act on one file. Its bytes stay
// as they are (a "\" is part of the name, a byte that is no UTF-8 works as any other) and ".."
// goes where the system takes it, through links. Names written inside input files keep the
// layer's own reading ("\" a separator, as another system wrote them).
#pragma once
#include <string>
#include "qx/file.h"

namespace calvora {

// An empty name stays empty: no file.
inline qx::file namedFile(const std::string& name) { return qx::file(qx::fsEntryName::fromSystem(name)); }

inline qx::directory namedFolder(const std::string& name) {
    return qx::directory(qx::fsEntryName::fromSystem(name));
}

} // namespace calvora
