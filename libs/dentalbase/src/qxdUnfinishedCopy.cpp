#include "qxdUnfinishedCopy.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include "qx/exception.h"
#include "qx/log.h"
#include "qx/replaceFile.h"
#include "qx/systemName.h"

namespace qxdentalbase::detail {

namespace {

constexpr std::string_view kMark = ".unfinished-";
constexpr unsigned kMostTries = 1000;

// In this process, a copy is made and locked under this, and a sweep runs under it: a sweep by
// another thread between the two would find the new folder unheld.
std::mutex& madeOrSwept() {
    static std::mutex guard;
    return guard;
}

qxlog::logger* backupLog() {
    static qxlog::logger* const log = qxlog::logManager::getLogger(u"qxdentalbase::createCompleteBackupIfNecessary");
    return log;
}

qx::directory rootOf(const qx::directory& target) { return qx::directory(target.name().path()); }

std::string prefixOf(const qx::directory& target) { return qx::nameToSystem(target.name().name()) + std::string(kMark); }

bool isDigits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// PREFIX followed by "PID-N": a name this library gives, never one a user may have chosen.
bool isCopyName(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    const size_t dash = name.find('-');
    return dash != std::string_view::npos && isDigits(name.substr(0, dash)) && isDigits(name.substr(dash + 1));
}

// The folder's lock, taken without waiting; -1 when it is no folder (a link is none), when
// another holds it, or where the file system has no such locks.
int lockedFolder(int at, const char* name) {
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    ::close(fd);
    return -1;
}

std::vector<std::string> copiesIn(int at, const std::string& prefix) {
    std::vector<std::string> names;
    const int listed = ::dup(at);
    DIR* d = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!d) {
        if (listed >= 0) ::close(listed);
        return names;
    }
    while (const dirent* e = ::readdir(d))
        if (isCopyName(e->d_name, prefix)) names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
}

void removeAbandoned(const qx::directory& root, int at, const std::string& name) {
    const int held = lockedFolder(at, name.c_str());
    if (held < 0) return;
    const qx::directory left(root.fullName(), qx::nameFromSystem(name));
    if (left.remove(true)) {
        qxlog::log_info(backupLog(), u"removed %s: a copy of the database folder that a run left unfinished",
                        left.fullName().c_str());
    } else {
        const qx::exception why = qx::systemReason(errno);
        qxlog::log_warn(backupLog(), u"%s, a copy of the database folder that a run left unfinished, could not be removed: %s",
                        left.fullName().c_str(), why.text().c_str());
    }
    ::close(held);
}

} // namespace

unfinishedCopy::unfinishedCopy(const qx::directory& target) : mTarget(target) {
    const qx::directory root = rootOf(target);
    const int at = ::open(root.utf8().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) throw qx::writeFailure(qx::file(root.fullName()), errno);
    static std::atomic<unsigned> made{0};
    const std::string prefix = prefixOf(target) + std::to_string(::getpid()) + "-";
    std::lock_guard<std::mutex> turn(madeOrSwept());
    for (unsigned tries = 0;; ++tries) {
        const std::string name = prefix + std::to_string(++made);
        // mkdir's mode, as every folder of the copy gets: users and their backup tools read it.
        if (::mkdirat(at, name.c_str(), 0777) == 0) {
            mFolder = qx::directory(root.fullName(), qx::nameFromSystem(name));
            // Where the file system has no such locks the copy goes on unheld, and no sweep
            // removes it either.
            mLock = lockedFolder(at, name.c_str());
            ::close(at);
            return;
        }
        if (errno != EEXIST || tries == kMostTries) {
            const int error = errno;
            ::close(at);
            throw qx::writeFailure(qx::file(root.fullName()), error);
        }
    }
}

unfinishedCopy::~unfinishedCopy() {
    if (!mPublished) mFolder.remove(true);
    if (mLock >= 0) ::close(mLock);
}

void unfinishedCopy::publish() {
    if (mFolder.rename(mTarget)) {
        mPublished = true;
        return;
    }
    // Another thread of this process shares the folder's lock and may have been first.
    if (!mTarget.exists()) throw qx::writeFileException(mTarget.fullName());
}

void removeAbandonedCopies(const qx::directory& target) {
    const qx::directory root = rootOf(target);
    const int at = ::open(root.utf8().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return;
    std::lock_guard<std::mutex> turn(madeOrSwept());
    for (const std::string& name : copiesIn(at, prefixOf(target))) removeAbandoned(root, at, name);
    ::close(at);
}

} // namespace qxdentalbase::detail
