#include <unistd.h>
#include <cerrno>
#include "qx/file.h"
#include "qx/exception.h"
#include "qx/folderLock.h"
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

} // namespace

void createCompleteBackupIfNecessary(const qx::file& file) {
    const qx::directory dbFolder = folderOf(file);
    // No folder, nothing to back up: the copy would make the missing folder (or, for a file
    // without a name, a backup in the current folder).
    if (!dbFolder.exists()) return;
    // Another process may be converting a file of this folder: it makes the copy under the
    // same temporary name, and without turns one run removed the other's half-made copy and
    // published its own with files missing, which was then never made again.
    const qx::folderLock turn(dbFolder);
    const qx::directory backupRoot(dbFolder.fullName(), u"dbBackup");
    const qx::directory target(backupRoot.fullName(), qx::string::sformat(u"v%d", currentFormatNumber));
    // What a run killed during its copy left goes first, whether or not a copy is made now.
    if (backupRoot.exists()) detail::removeAbandonedCopies(target);
    if (target.exists()) return;
    const int32_t own = readFormatNumber(file);
    if (own != -1 && own >= currentFormatNumber) return;

    const qx::string ownName = file.fullName().lower();
    for (auto it = dbFolder.fileIt(u"*.cvdb", kListFlags); !it.atEnd(); it.next()) {
        if (it.fullName().lower() == ownName) continue;
        int32_t n = readFormatNumber(it.entry());
        if (n != -1 && n >= currentFormatNumber) return;
    }

    // Made under a name of its own: "v3" appears only complete, so a failed copy is tried again.
    // A fixed name was cleared first, with whatever a user kept there.
    if (!backupRoot.exists() && !backupRoot.create()) throw qx::writeFileException(backupRoot.fullName());
    detail::unfinishedCopy copy(target);
    copyDirContentRecurse(dbFolder, copy.folder());
    copy.publish();
}

qx::file backupFileOf(const qx::file& file) {
    return qx::file(file.name().path(), file.name().name(qx::FN_NOEXT) + u".backup");
}

namespace {

// The backup of file; keepName leaves file under its own name as well (a second link), where
// the file system has links.
qx::file makeBackup(const qx::file& file, bool keepName) {
    createCompleteBackupIfNecessary(file);
    if (!file.exists()) return qx::file();
    if (!file.isWriteable()) throw qx::fileDeleteException(file.fullName());
    const qx::file backup = backupFileOf(file);
    // A file named like its own backup would be removed as the "older backup" below.
    if (backup.fullName() == file.fullName()) throw qx::fileDeleteException(file.fullName());
    if (backup.exists()) backup.remove();
    if (backup.exists()) throw qx::fileDeleteException(backup.fullName());
    if (!keepName || ::link(file.utf8().c_str(), backup.utf8().c_str()) != 0) {
        qx::file moving(file);
        moving.rename(backup);
    }
    if (!backup.exists()) throw qx::fileDeleteException(file.fullName());
    return backup;
}

} // namespace

qx::file backupDatabaseFile(const qx::file& file) { return makeBackup(file, false); }

// The new file is complete before the backup takes the file's name: written after it, a run
// killed half-way left no file at all, and the next run refused or replaced the missing one.
void replaceDatabaseFile(const qx::file& file, const std::function<void(const qx::file& fresh)>& write) {
    // In turns with other processes: two rewrites of one file at once share the new file's
    // name and the backup's, took each other's, and both failed.
    const qx::folderLock turn(folderOf(file));
    // Made before the new file lies in the folder, so that the copy never holds it.
    createCompleteBackupIfNecessary(file);
    // A fresh name, created exclusively: under a fixed one ("FILE.tmp") the write took the place
    // of whatever was kept there, and the rename then moved that name onto the file.
    qx::temporaryFile temp(file, 0666);
    if (temp.fd() < 0) throw qx::writeFailure(file, temp.error());
    temp.close();
    const qx::file fresh = temp.asFile();
    try {
        write(fresh);
    } catch (const qx::writeFileException& e) {
        // Named as the file the caller gave, not as the name beside it; the reason stays.
        throw qx::writeFileException(file.fullName(), e.cause());
    }
    // Taken now: without links the backup moves the file away before the new one takes its name.
    temp.takeAccessOfTarget();
    // The backup is a second name of the file, which keeps its own until the new file takes it
    // in one rename: moved away first, a run killed between the two renames left no file, and
    // the next part-type change wrote a table holding that change alone.
    qx::file backup = makeBackup(file, true);
    if (!temp.replaceTarget()) {
        if (!backup.empty() && file.exists()) {
            backup.remove();
        } else if (!backup.empty() && !backup.rename(file)) {
            const qx::fileException kept(qx::locString(u"Msg_EBackupKept", u"The previous file is kept as [File]"),
                                          backup.fullName());
            throw qx::writeFileException(file.fullName(), &kept);
        }
        throw qx::writeFailure(file, temp.error());
    }
    if (!backup.empty()) backup.remove();
}

} // namespace qxdentalbase

void copyDirContentRecurse(const qx::directory& source, const qx::directory& target) {
    qx::copyFolderContent(source, target, [](const qx::string& name) { return qxdentalbase::isSkippedFolder(name); });
}
