// A file or folder named on the command line or in the environment, as the file layer holds
// it: the entry the system finds under the name, so that the host's checks (which ask the
// system with the name as given), the readers and the writers act on one file. Its bytes stay
// as they are (a "\" is part of the name, a byte that is no UTF-8 works as any other) and ".."
// goes where the system takes it, through links. Names written inside input files keep the
// layer's own reading ("\" a separator, as another system wrote them).
#pragma once
#include <fcntl.h>
#include <cerrno>
#include <string>
#include <utility>
#include "qx/exception.h"
#include "qx/file.h"
#include "qx/heldFolder.h"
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

// A name split as the system takes it: the folder part (".", or "/" at the root) and the last
// part, nothing folded ("a/../b" is "b" in "a/..", which is there only when "a" is).
inline std::pair<std::string, std::string> splitName(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return {".", name};
    return {slash == 0 ? "/" : name.substr(0, slash), name.substr(slash + 1)};
}

// The folder that the file name lies in, held from now on (see qx/heldFolder.h): opened by the
// name as given (links followed, a relative name from the current folder) unless it is held
// already. What the file layer then reads or writes there goes through it: a link switched
// later no longer matters, and a full name longer than the system takes is no obstacle. A
// descriptor of it that the caller closes, or -1 with errno set.
namespace detail {

// The folder opened by the name opened and held by hold (which takes the descriptor), unless
// held (a copy of the one held already) is one: a copy for the caller, or -1 with errno set.
template <class Hold>
int heldOrOpened(int held, const std::string& opened, Hold hold) {
    if (held >= 0) return held;
    const int fd = ::open(opened.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    hold(fd);
    return copy;
}

} // namespace detail

inline int folderHeldFor(const std::string& name) {
    const qx::file named(qx::fsEntryName::fromSystem(name));
    return detail::heldOrOpened(qx::heldFolderCopy(named), splitName(name).first,
                                [&](int fd) { qx::holdFolderOf(named, fd); });
}

// The same for the folder dir itself.
inline int folderHeld(const std::string& dir) {
    const qx::directory named(qx::fsEntryName::fromSystem(dir));
    return detail::heldOrOpened(qx::heldFolderCopy(named), dir, [&](int fd) { qx::holdFolder(named, fd); });
}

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
