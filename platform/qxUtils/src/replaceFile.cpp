#include "qx/replaceFile.h"
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <string>
#include "besideName.h"
#include "endingSignals.h"
#include "qx/heldFolder.h"
#include "qx/systemName.h"
#include "qx/exception.h"
#include "throughDescriptor.h"
#include "writeAll.h"

namespace qx {

writeFileException writeFailure(const file& target, int error) {
    if (error == 0) return writeFileException(target.fullName());
    const exception cause = systemReason(error);
    return writeFileException(target.fullName(), &cause);
}

namespace {

// Names of its own beside target (a last name), offered to take until it takes one: this
// process and a counter, so that two writers of the same target never share one. A name that is
// taken is passed over: a process killed while it wrote leaves its temporary file, and process
// ids come round again (a container's first process has the same one on every start), so every
// later run would meet it and fail. Answers the last name offered.
template <class Take>
std::string offerNamesBeside(const std::string& target, Take take) {
    static std::atomic<unsigned> serial{0};
    // Appended, not summed: g++ 12 at -O3 warns falsely on "." + std::string.
    std::string stem(1, '.');
    stem += std::to_string(::getpid());
    stem += '-';
    std::string name;
    for (int attempt = 0; attempt < 1024; ++attempt) {
        name = nameBeside(target, stem + std::to_string(serial++) + ".tmp");
        if (take(name)) break;
    }
    return name;
}

// The owner first, so that the change of owner takes nothing back from the mode. Where this
// process may not give the owner, the group alone goes, where it may. No set-id bits.
void giveAccessOf(int folder, const std::string& name, const struct stat& st) {
    if (::fchownat(folder, name.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0)
        static_cast<void>(::fchownat(folder, name.c_str(), static_cast<uid_t>(-1), st.st_gid, AT_SYMLINK_NOFOLLOW));
    static_cast<void>(::fchmodat(folder, name.c_str(), st.st_mode & 0777, 0));
}

} // namespace

temporaryFile::temporaryFile(const file& target, unsigned mode) : mTarget(target) {
    if (target.empty()) return;
    entryAt at = entryOf(target);
    if (at.folder < 0) {
        mError = errno;
        return;
    }
    mFolder = at.folder;
    mTargetName = std::move(at.name);
    make(mode);
}

temporaryFile::temporaryFile(int folder, const file& target, unsigned mode) : mTarget(target) {
    if (target.empty()) return;
    mFolder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (mFolder < 0) {
        mError = errno;
        return;
    }
    const std::string full = target.utf8();
    mTargetName = full.substr(full.rfind('/') + 1);
    make(mode);
}

void temporaryFile::make(unsigned mode) {
    const endingSignalsHeld held;
    // The exclusive create is the test itself: a look before it would look the name up twice.
    std::string name = offerNamesBeside(mTargetName, [&](const std::string& offered) {
        mFd = ::openat(mFolder, offered.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        return mFd >= 0 || errno != EEXIST;
    });
    if (mFd < 0) {
        mError = errno;
        return;
    }
    mName = std::move(name);
    mSlot = detail::keepForSignals(mFolder, mName);
}

temporaryFile::~temporaryFile() {
    if (mFd >= 0) ::close(mFd);
    remove();
    if (mFolder >= 0) ::close(mFolder);
}

file temporaryFile::asFile() const {
    const std::string full = mTarget.utf8();
    return file(nameFromSystem(full.substr(0, full.rfind('/') + 1) + mName));
}

file temporaryFile::byDescriptor() const { return detail::descriptorName(mFd); }

bool temporaryFile::exists() const {
    struct stat st;
    return made() && ::fstatat(mFolder, mName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool temporaryFile::close() {
    if (mFd < 0) return true;
    const int fd = mFd;
    mFd = -1;
    if (::close(fd) == 0) return true;
    mError = errno;
    return false;
}

void temporaryFile::takeAccessOfTarget() {
    struct stat st;
    if (made() && ::fstatat(mFolder, mTargetName.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode))
        giveAccessOf(mFolder, mName, st);
}

bool temporaryFile::replaceTarget() {
    if (!made()) return false;
    bool ok = close();
    struct stat st;
    if (ok && ::fstatat(mFolder, mTargetName.c_str(), &st, 0) == 0) {
        ok = S_ISREG(st.st_mode);
        if (!ok) mError = 0;
        if (ok) giveAccessOf(mFolder, mName, st);
    }
    if (ok && ::renameat(mFolder, mName.c_str(), mFolder, mTargetName.c_str()) != 0) {
        mError = errno;
        ok = false;
    }
    if (!ok) {
        remove();
        return false;
    }
    mDone = true;
    detail::forgetForSignals(mSlot);
    return true;
}

bool temporaryFile::linkAsTarget() {
    if (!made()) return false;
    bool ok = close();
    struct stat st;
    // link fails when the name is taken, so nothing that appeared meanwhile is replaced; a file
    // system without links gets the rename after a last look.
    if (ok && ::linkat(mFolder, mName.c_str(), mFolder, mTargetName.c_str(), 0) != 0)
        ok = errno != EEXIST && ::fstatat(mFolder, mTargetName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
             errno == ENOENT && ::renameat(mFolder, mName.c_str(), mFolder, mTargetName.c_str()) == 0;
    remove();
    return ok;
}

void temporaryFile::remove() {
    if (!made()) return;
    ::unlinkat(mFolder, mName.c_str(), 0);
    mDone = true;
    detail::forgetForSignals(mSlot);
}

void replaceFile(const file& target, const void* data, size_t size) {
    if (target.empty()) throw writeFileException(target.fullName());
    temporaryFile temp(target, 0666);
    if (temp.fd() < 0) throw writeFailure(target, temp.error());
    errno = 0;
    if (!writeAll(temp.fd(), data, size)) throw writeFailure(target, errno);
    if (!temp.replaceTarget()) throw writeFailure(target, temp.error());
}

void replaceFile(const file& target, const std::function<void(temporaryFile& temporary)>& write) {
    if (target.empty()) throw writeFileException(target.fullName());
    // Made here, exclusively: a name only looked up first could be taken (a link put there, a
    // file of another run) before the writer opens it, and that file would be written and moved.
    temporaryFile temp(target, 0666);
    if (temp.fd() < 0) throw writeFailure(target, temp.error());
    const file named = temp.asFile(), opened = temp.byDescriptor();
    detail::writeAsTarget(target, {&named, &opened}, [&] { write(temp); });
    if (!temp.replaceTarget()) throw writeFailure(target, temp.error());
}

} // namespace qx
