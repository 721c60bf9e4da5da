#include "qx/replaceFile.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <string>
#include "besideName.h"
#include "qx/systemName.h"
#include "qx/exception.h"
#include "writeAll.h"

namespace qx {

writeFileException writeFailure(const file& target, int error) {
    if (error == 0) return writeFileException(target.fullName());
    const exception cause = systemReason(error);
    return writeFileException(target.fullName(), &cause);
}

namespace {

void moveOver(const std::string& temporary, const file& target) {
    errno = 0;
    if (!renameOver(temporary, target)) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw writeFailure(target, error);
    }
}

// Names of its own beside target, offered to take until it takes one: this process and a
// counter, so that two writers of the same target never share one. A name that is taken is
// passed over: a process killed while it wrote leaves its temporary file, and process ids come
// round again (a container's first process has the same one on every start), so every later run
// would meet it and fail. Answers the last name offered.
template <class Take>
std::string offerNamesBeside(const file& target, Take take) {
    static std::atomic<unsigned> serial{0};
    const std::string base = target.utf8(), stem = "." + std::to_string(::getpid()) + "-";
    std::string name;
    for (int attempt = 0; attempt < 1024; ++attempt) {
        name = nameBeside(base, stem + std::to_string(serial++) + ".tmp");
        if (take(name)) break;
    }
    return name;
}

} // namespace

int createTemporaryBeside(const file& target, unsigned mode, std::string& temporary) {
    int fd = -1;
    // The exclusive create is the test itself: a look before it would look the name up twice.
    temporary = offerNamesBeside(target, [&](const std::string& name) {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return fd >= 0 || errno != EEXIST;
    });
    return fd;
}

namespace {

void giveAccessOf(const std::string& temporary, const struct stat& st) {
    // The owner first, so that the change of owner takes nothing back from the mode. Where this
    // process may not give the owner, the group alone goes, where it may. No set-id bits.
    if (::chown(temporary.c_str(), st.st_uid, st.st_gid) != 0)
        static_cast<void>(::chown(temporary.c_str(), static_cast<uid_t>(-1), st.st_gid));
    static_cast<void>(::chmod(temporary.c_str(), st.st_mode & 0777));
}

} // namespace

void takeAccessOf(const std::string& temporary, const file& target) {
    struct stat st;
    if (!target.empty() && ::stat(target.utf8().c_str(), &st) == 0 && S_ISREG(st.st_mode)) giveAccessOf(temporary, st);
}

bool renameOver(const std::string& temporary, const file& target) {
    const std::string name = target.utf8();
    struct stat st;
    if (::stat(name.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        giveAccessOf(temporary, st);
    }
    return ::rename(temporary.c_str(), name.c_str()) == 0;
}

void replaceFile(const file& target, const void* data, size_t size) {
    if (target.empty()) throw writeFileException(target.fullName());
    std::string temporary;
    const int fd = createTemporaryBeside(target, 0666, temporary);
    if (fd < 0) throw writeFailure(target, errno);
    int error = 0;
    if (!writeAllAndClose(fd, data, size, error)) {
        ::unlink(temporary.c_str());
        throw writeFailure(target, error);
    }
    moveOver(temporary, target);
}

namespace {

// The writer's own report that the temporary file could not be written (or read back) adds
// nothing but the temporary name: the system's reason stands in for it.
bool aboutTemporary(const exception& e, const file& temporary) {
    const string* name = e.message().params().find(u"File");
    return dynamic_cast<const fileException*>(&e) && name && *name == temporary.fullName();
}

} // namespace

void replaceFile(const file& target, const std::function<void(const file& temporary)>& write) {
    if (target.empty()) throw writeFileException(target.fullName());
    // Made here, exclusively: a name only looked up first could be taken (a link put there, a
    // file of another run) before the writer opens it, and that file would be written and moved.
    std::string temporary;
    const int fd = createTemporaryBeside(target, 0666, temporary);
    if (fd < 0) throw writeFailure(target, errno);
    ::close(fd);
    const file temp(nameFromSystem(temporary));
    errno = 0;
    try {
        write(temp);
    } catch (const exception& e) {
        const int error = errno;
        ::unlink(temporary.c_str());
        if (error != 0 && aboutTemporary(e, temp)) throw writeFailure(target, error);
        throw writeFileException(target.fullName(), &e);
    } catch (...) {
        // Not a write that the system refused (memory, say): errno may be left from anything.
        ::unlink(temporary.c_str());
        throw writeFileException(target.fullName());
    }
    if (!temp.exists()) throw writeFileException(target.fullName());
    moveOver(temporary, target);
}

} // namespace qx
