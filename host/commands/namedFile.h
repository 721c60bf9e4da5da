// A file or folder named on the command line or in the environment, as the file layer holds
// it: the entry the system finds under the name, so that the host's checks (which ask the
// system with the name as given), the readers and the writers act on one file. Its bytes stay
// as they are (a "\" is part of the name, a byte that is no UTF-8 works as any other) and ".."
// goes where the system takes it, through links. Names written inside input files keep the
// layer's own reading ("\" a separator, as another system wrote them).
#pragma once
#include <cerrno>
#include <string>
#include "qx/exception.h"
#include "qx/file.h"
#include "qx/systemName.h"

namespace calvora {

namespace detail {

// A name the system cannot follow (too long, or through a folder that is not there) is never
// folded into another one: it is one that is not found, or refused with the system's reason.
template <class notFound, class failed>
void refuseUnfollowed(const std::string& name) {
    const int err = qx::fsEntryName::unfollowed(name);
    if (err == 0) return;
    if (err == ENOENT) throw notFound(qx::nameFromSystem(name));
    const qx::exception reason = qx::systemReason(err);
    throw failed(qx::nameFromSystem(name), &reason);
}

} // namespace detail

// An empty name stays empty: no file.
inline qx::file namedFile(const std::string& name) {
    detail::refuseUnfollowed<qx::fileNotFoundException, qx::readFileException>(name);
    return qx::file(qx::fsEntryName::fromSystem(name));
}

inline qx::directory namedFolder(const std::string& name) {
    detail::refuseUnfollowed<qx::dirNotFoundException, qx::readDirException>(name);
    return qx::directory(qx::fsEntryName::fromSystem(name));
}

// An output, or a results folder, checked before the work (its folder is held from then on, see
// outputFiles.h): named as the file layer holds it, not asked of the system again. The write goes
// through the held folder, so the full name may be longer than the system takes.
inline qx::file outputFile(const std::string& name) { return qx::file(qx::fsEntryName::fromSystem(name)); }
inline qx::directory outputFolder(const std::string& name) {
    return qx::directory(qx::fsEntryName::fromSystem(name));
}

} // namespace calvora
