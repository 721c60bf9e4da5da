/*
 * Opens and removes entries relative to a descriptor of their containing folder, so a held folder
 * stays the one acted on even when its name comes to mean another. writeInPlace reports failure by
 * throwing, while createEmptyFile and the removals return false.
 */
#include "qx/heldWrites.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string>
#include "qx/heldFolder.h"
#include "qx/replaceFile.h"
#include "qx/systemName.h"
#include "throughDescriptor.h"

namespace qx {

namespace {

// Runs remove on target's entry in its folder as it is held; false (errno kept) when the folder
// cannot be opened or remove fails.
template <class Remove>
bool removeEntry(const std::string& full, Remove remove) {
    entryAt at = entryOf(file(nameFromSystem(full)));
    if (at.folder < 0) return false;
    const bool ok = remove(at.folder, at.name);
    const int error = errno;
    ::close(at.folder);
    errno = error;
    return ok;
}

} // namespace

int openInHeldFolder(const file& target, int flags, unsigned mode) {
    // With O_NOFOLLOW the open fails when the last part of the name is a symbolic link, so nothing
    // is written through it.
    return openEntry(target, flags | O_NOFOLLOW, mode);
}

// There is no O_TRUNC: what the file held stays until write changes it.
void writeInPlace(const file& target, const std::function<void(const file& opened)>& write) {
    if (target.empty()) throw writeFileException(target.fullName());
    // Non-blocking: a named pipe of the name must not hold the write until a reader comes.
    const int fd = openInHeldFolder(target, O_WRONLY | O_CREAT | O_NONBLOCK, 0666);
    int error = errno;
    if (fd < 0) throw writeFailure(target, error);
    struct stat st;
    const bool seen = ::fstat(fd, &st) == 0;
    if (!seen || !S_ISREG(st.st_mode)) {
        // errno means something only when fstat itself failed; it is read before close can
        // overwrite it.
        error = seen ? EINVAL : errno;
        ::close(fd);
        throw writeFailure(target, error);
    }
    try {
        // The callback works through a name for fd, so the descriptor must stay open until write
        // has returned or thrown.
        const file opened = detail::descriptorName(fd);
        detail::writeAsTarget(target, {&opened}, [&] { write(opened); });
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

bool createEmptyFile(const file& target) {
    try {
        replaceFile(target, "", 0);
        return true;
    } catch (const exception&) {
        return false;
    }
}

bool removeRegularFile(const file& target) {
    if (target.empty()) return false;
    return removeEntry(target.utf8(), [](int folder, const std::string& name) {
        struct stat st;
        // The entry itself is examined, not what it points to, so a symbolic link is refused with
        // EINVAL.
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        return ::unlinkat(folder, name.c_str(), 0) == 0;
    });
}

bool removeEmptyFolder(const directory& folder) {
    if (folder.empty()) return false;
    return removeEntry(folder.utf8(), [](int above, const std::string& name) {
        return ::unlinkat(above, name.c_str(), AT_REMOVEDIR) == 0;
    });
}

} // namespace qx
