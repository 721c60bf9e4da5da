#include "qxdUnfinishedCopy.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include "qx/exception.h"
#include "qx/file.h"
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
    const int listed = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    if (qx::removeEntryAt(at, name)) {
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

unfinishedCopy::unfinishedCopy(int root, const qx::directory& target) : mTarget(target) {
    const qx::directory rootName = rootOf(target);
    mRoot = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    if (mRoot < 0) throw qx::writeFailure(qx::file(rootName.fullName()), errno);
    static std::atomic<unsigned> made{0};
    const std::string prefix = prefixOf(target) + std::to_string(::getpid()) + "-";
    std::lock_guard<std::mutex> turn(madeOrSwept());
    for (unsigned tries = 0;; ++tries) {
        std::string name = prefix + std::to_string(++made);
        // Made and kept for the ending signals in one step: one in between left it.
        const qx::endingSignalsHeld waiting;
        // mkdir's mode, as every folder of the copy gets: users and their backup tools read it.
        if (::mkdirat(mRoot, name.c_str(), 0777) == 0) {
            mOnSignals.emplace(mRoot, name);
            mName = std::move(name);
            mFolder = qx::directory(rootName.fullName(), qx::nameFromSystem(mName));
            // Held from here to its rename or removal; where the file system has no such locks
            // the copy goes on unheld, and no sweep removes it either.
            mFd = ::openat(mRoot, mName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (mFd < 0) {
                const int error = errno;
                ::unlinkat(mRoot, mName.c_str(), AT_REMOVEDIR);
                ::close(mRoot);
                throw qx::writeFailure(qx::file(mFolder.fullName()), error);
            }
            static_cast<void>(::flock(mFd, LOCK_EX | LOCK_NB));
            return;
        }
        if (errno != EEXIST || tries == kMostTries) throw qx::writeFailure(qx::file(rootName.fullName()), errno);
    }
}

unfinishedCopy::~unfinishedCopy() {
    if (!mPublished && !mName.empty()) qx::removeEntryAt(mRoot, mName);
    if (mFd >= 0) ::close(mFd);
    if (mRoot >= 0) ::close(mRoot);
}

void unfinishedCopy::publish() {
    const std::string final = qx::nameToSystem(mTarget.name().name());
    // renameat2 with RENAME_NOREPLACE where the file system has it: a folder made meanwhile under
    // the final name is no empty one to be replaced.
    if (::renameat2(mRoot, mName.c_str(), mRoot, final.c_str(), RENAME_NOREPLACE) == 0 ||
        ((errno == EINVAL || errno == ENOSYS) && ::renameat(mRoot, mName.c_str(), mRoot, final.c_str()) == 0)) {
        mPublished = true;
        mOnSignals.reset();
        return;
    }
    // Another thread of this process shares the folder's lock and may have been first.
    struct stat st;
    if (::fstatat(mRoot, final.c_str(), &st, 0) != 0) throw qx::writeFileException(mTarget.fullName());
}

void removeAbandonedCopies(int root, const qx::directory& target) {
    std::lock_guard<std::mutex> turn(madeOrSwept());
    for (const std::string& name : copiesIn(root, prefixOf(target))) removeAbandoned(rootOf(target), root, name);
}

} // namespace qxdentalbase::detail
