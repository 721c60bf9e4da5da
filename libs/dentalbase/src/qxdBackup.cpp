#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include "qx/file.h"
#include "qx/exception.h"
#include "qx/folderLock.h"
#include "qx/heldFolder.h"
#include "qx/replaceFile.h"
#include "qx/systemName.h"
#include "qxDentalBase/formatVersion.h"
#include "qxdFormatStream.h"
#include "qxdUnfinishedCopy.h"

namespace qxdentalbase {

namespace {

constexpr int kListFlags = qx::DI_SYSTEM | qx::DI_HIDDEN;

bool isSkippedFolder(const qx::string& name) {
    qx::string n = name.lower();
    return n == u"dbbackup" || n == u"ucbackup";
}

qx::directory folderOf(const qx::file& f) { return qx::directory(f.name().path()); }

std::string lastPartOf(const qx::fsEntry& e) { return qx::nameToSystem(e.name().name()); }

// A descriptor closed when it goes.
class ownedFd {
public:
    explicit ownedFd(int fd) : mFd(fd) {}
    ~ownedFd() {
        if (mFd >= 0) ::close(mFd);
    }
    ownedFd(const ownedFd&) = delete;
    ownedFd& operator=(const ownedFd&) = delete;
    int get() const { return mFd; }
    void reset(int fd) {
        if (mFd >= 0) ::close(mFd);
        mFd = fd;
    }

private:
    int mFd;
};

// As file::exists, for the entry name of the open folder descriptor folder.
bool isFileAt(int folder, const std::string& name) {
    struct stat st;
    return ::fstatat(folder, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

bool isAnyAt(int folder, const std::string& name) {
    struct stat st;
    return ::fstatat(folder, name.c_str(), &st, 0) == 0;
}

// Whether another database file of the folder is in the current format already (the folder then
// counts as converted).
bool anotherInCurrentFormat(int db, const qx::file& file) {
    const qx::string own = file.name().name().lower();
    for (auto it = folderOf(file).fileItAt(db, u"*.cvdb", kListFlags); !it.atEnd(); it.next()) {
        const qx::file other = it.entry();
        if (other.name().name().lower() == own) continue;
        const int32_t n = readFormatNumberAt(db, lastPartOf(other));
        if (n != -1 && n >= currentFormatNumber) return true;
    }
    return false;
}

// The complete backup, every step in the open database folder db: a link in the file's name
// switched meanwhile leads none of them elsewhere. A "dbBackup" that is a link (to another disk,
// say) is followed, as a user set it up; what the copy makes in it is not.
void completeBackupIn(int db, const qx::file& file) {
    // Another process may be converting a file of this folder: it makes the copy under the
    // same temporary name, and without turns one run removed the other's half-made copy and
    // published its own with files missing, which was then never made again.
    const qx::folderLock turn(db);
    const qx::directory backupRoot(folderOf(file).fullName(), u"dbBackup");
    const qx::directory target(backupRoot.fullName(), qx::string::sformat(u"v%d", currentFormatNumber));
    constexpr int kRootFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    ownedFd root(::openat(db, "dbBackup", kRootFlags));
    // What a run killed during its copy left goes first, whether or not a copy is made now.
    if (root.get() >= 0) detail::removeAbandonedCopies(root.get(), target);
    if (root.get() >= 0 && isAnyAt(root.get(), lastPartOf(target))) return;
    const int32_t own = readFormatNumberAt(db, lastPartOf(file));
    if (own != -1 && own >= currentFormatNumber) return;
    if (anotherInCurrentFormat(db, file)) return;

    // Made under a name of its own: "v3" appears only complete, so a failed copy is tried again.
    // A fixed name was cleared first, with whatever a user kept there.
    if (!isAnyAt(db, "dbBackup") && ::mkdirat(db, "dbBackup", 0777) != 0 && errno != EEXIST)
        throw qx::writeFileException(backupRoot.fullName());
    if (root.get() < 0) root.reset(::openat(db, "dbBackup", kRootFlags));
    if (root.get() < 0) throw qx::writeFailure(qx::file(backupRoot.fullName()), errno);
    detail::unfinishedCopy copy(root.get(), target);
    qx::copyFolderContentAt(db, folderOf(file).fullName(), copy.fd(), copy.folder().fullName(),
                            [](const qx::string& name) { return isSkippedFolder(name); });
    copy.publish();
}

// The backup of file (last part own in the open folder descriptor db); keepName leaves file
// under its own name as well (a second link), where the file system has links.
qx::file makeBackupIn(int db, const qx::file& file, const std::string& own, bool keepName) {
    if (!isFileAt(db, own)) return qx::file();
    if (::faccessat(db, own.c_str(), W_OK, 0) != 0) throw qx::fileDeleteException(file.fullName());
    const qx::file backup = backupFileOf(file);
    const std::string backupName = lastPartOf(backup);
    // A file named like its own backup would be removed as the "older backup" below.
    if (backup.fullName() == file.fullName()) throw qx::fileDeleteException(file.fullName());
    if (isFileAt(db, backupName)) ::unlinkat(db, backupName.c_str(), 0);
    if (isFileAt(db, backupName)) throw qx::fileDeleteException(backup.fullName());
    if (!keepName || ::linkat(db, own.c_str(), db, backupName.c_str(), 0) != 0)
        ::renameat(db, own.c_str(), db, backupName.c_str());
    if (!isFileAt(db, backupName)) throw qx::fileDeleteException(file.fullName());
    return backup;
}

// The folder file is written in, looked up once (or as held from a caller's check).
int folderOfEntry(const qx::file& file, std::string& last) {
    qx::entryAt at = qx::entryOf(file);
    last = std::move(at.name);
    return at.folder;
}

// Where the rewrite failed after the backup was made: the backup goes when the file is still
// there, else it takes the file's name back.
void undoBackup(int db, const qx::file& file, const std::string& own, const qx::file& backup) {
    if (backup.empty()) return;
    const std::string backupName = lastPartOf(backup);
    if (isFileAt(db, own)) {
        ::unlinkat(db, backupName.c_str(), 0);
    } else if (::renameat(db, backupName.c_str(), db, own.c_str()) != 0) {
        const qx::fileException kept(qx::locString(u"Msg_EBackupKept", u"The previous file is kept as [File]"),
                                      backup.fullName());
        throw qx::writeFileException(file.fullName(), &kept);
    }
}

} // namespace

void createCompleteBackupIfNecessary(const qx::file& file) {
    std::string own;
    const ownedFd db(folderOfEntry(file, own));
    // No folder, nothing to back up: the copy would make the missing folder (or, for a file
    // without a name, a backup in the current folder).
    if (file.empty() || db.get() < 0) return;
    completeBackupIn(db.get(), file);
}

qx::file backupFileOf(const qx::file& file) {
    return qx::file(file.name().path(), file.name().name(qx::FN_NOEXT) + u".backup");
}

qx::file backupDatabaseFile(const qx::file& file) {
    std::string own;
    const ownedFd db(folderOfEntry(file, own));
    if (file.empty() || db.get() < 0) return qx::file();
    completeBackupIn(db.get(), file);
    return makeBackupIn(db.get(), file, own, false);
}

// The new file is complete before the backup takes the file's name: written after it, a run
// killed half-way left no file at all, and the next run refused or replaced the missing one.
// Every step goes through one descriptor of the file's folder.
void replaceDatabaseFile(const qx::file& file, const std::function<void(qx::temporaryFile& fresh)>& write) {
    std::string own;
    const ownedFd db(folderOfEntry(file, own));
    if (file.empty() || db.get() < 0) throw qx::writeFailure(file, file.empty() ? 0 : errno);
    // In turns with other processes: two rewrites of one file at once share the new file's
    // name and the backup's, took each other's, and both failed.
    const qx::folderLock turn(db.get());
    // Made before the new file lies in the folder, so that the copy never holds it.
    completeBackupIn(db.get(), file);
    // A fresh name, created exclusively: under a fixed one ("FILE.tmp") the write took the place
    // of whatever was kept there, and the rename then moved that name onto the file.
    qx::temporaryFile temp(db.get(), file, 0666);
    if (temp.fd() < 0) throw qx::writeFailure(file, temp.error());
    try {
        write(temp);
    } catch (const qx::writeFileException& e) {
        // Named as the file the caller gave, not as the name beside it; the reason stays.
        throw qx::writeFileException(file.fullName(), e.cause());
    }
    // Taken now: without links the backup moves the file away before the new one takes its name.
    temp.takeAccessOfTarget();
    // The backup is a second name of the file, which keeps its own until the new file takes it
    // in one rename: moved away first, a run killed between the two renames left no file, and
    // the next part-type change wrote a table holding that change alone.
    const qx::file backup = makeBackupIn(db.get(), file, own, true);
    if (!temp.replaceTarget()) {
        undoBackup(db.get(), file, own, backup);
        throw qx::writeFailure(file, temp.error());
    }
    if (!backup.empty()) ::unlinkat(db.get(), lastPartOf(backup).c_str(), 0);
}

} // namespace qxdentalbase

void copyDirContentRecurse(const qx::directory& source, const qx::directory& target) {
    qx::copyFolderContent(source, target, [](const qx::string& name) { return qxdentalbase::isSkippedFolder(name); });
}
