// Format numbers of protected files and the backups made before a database file is rewritten.
#pragma once
#include <cstdint>
#include <functional>
#include "qx/file.h"
#include "qx/replaceFile.h"
#include "qx/version.h"
#include "qxDentalBase/qxDentalBaseApi.h"

namespace qxdentalbase {

// The format this library writes.
inline constexpr int32_t currentFormatNumber = 3;

// -1 for a file that is missing or not a compound document, 0 when its "format" stream holds no
// format number, else that number.
QXDENTALBASE_API int32_t readFormatNumber(const qx::file& file);

// The file's format number is above 3 (compared unsigned); false for a file that is missing or
// not a compound document. Needs the configuration.
QXDENTALBASE_API bool isInNewerFormatOuter(const qx::file& file);
// The same against version; 0xFFFFFFFF stands for 3 and then needs the configuration.
QXDENTALBASE_API bool isInNewerFormatInner(const qx::file& file, uint32_t version);
// The lowest product version that reads the current format: 8.3.1.
QXDENTALBASE_API qx::version currentMinCvVersion();

// The name backupDatabaseFile moves file to: "<name>.backup" beside it, the extension dropped.
QXDENTALBASE_API qx::file backupFileOf(const qx::file& file);
// Moves file to "<name>.backup" beside it (after the one-time complete backup of its folder) and
// answers the backup; an empty file when file does not exist. Throws qx::fileDeleteException.
QXDENTALBASE_API qx::file backupDatabaseFile(const qx::file& file);
// Copies the file's folder to "dbBackup/v3" once, before its first file is converted (nothing when
// the folder is not there). The copy is made in "dbBackup/v3.unfinished-PID-N" (made with the
// mode mkdir gives, locked while it is made) and takes its final name only when every copy
// succeeded; a failure removes it and throws qx::writeFileException. Such a folder that no run
// holds was left by a run that ended during its copy: every call removes those and logs each
// one (info, "qxdentalbase"). Processes take turns at it (a lock on the folder), so a second
// one finds the copy made.
QXDENTALBASE_API void createCompleteBackupIfNecessary(const qx::file& file);

// Rewrites file: write fills a new file beside it through its descriptor (a fresh name, created
// exclusively and empty, so no file that is there is ever taken; see encryptDatabaseFile for it)
// and throws when it fails; only then is the
// backup made (as backupDatabaseFile names it, but as a second link, so that file keeps its name;
// moved where links are missing) and the new file renamed over file. A failure removes the new
// file and leaves or puts the old one back, so file is never left missing or half written.
// Another process rewriting a file of the same folder waits its turn (a lock on the folder).
// The folder is looked up once (or taken as held, see qx/heldFolder.h), and every step, the
// complete backup included, goes through that one descriptor.
// Throws the writer's exception, qx::writeFileException naming file for a write failure (with
// the system's reason as the cause, or the kept backup's name when it could not be put back), or
// what backupDatabaseFile throws.
QXDENTALBASE_API void replaceDatabaseFile(const qx::file& file, const std::function<void(qx::temporaryFile& fresh)>& write);

} // namespace qxdentalbase

// Copies source's files and folders into target, however long their full names, without folders
// named "dbbackup" or "ucbackup" (any letter case, any depth), without following folder links
// and without the files and folders this process may not read. Throws qx::writeFileException naming the first folder or
// file that could not be made.
QXDENTALBASE_API void copyDirContentRecurse(const qx::directory& source, const qx::directory& target);
