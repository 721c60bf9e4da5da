#include <fcntl.h>
#include <unistd.h>
#include "qx/heldFolder.h"
#include "qx/systemName.h"
#include "qxDentalBase/databaseConfig.h"
#include "qxDentalBase/formatVersion.h"
#include "qxdFormatStream.h"

namespace qxdentalbase {

namespace {
bool newerNumber(int32_t n, uint32_t version) { return n != -1 && static_cast<uint32_t>(n) > version; }

bool newerThan(const qx::file& file, uint32_t version) { return newerNumber(readFormatNumber(file), version); }
} // namespace

bool isInNewerFormatOuter(const qx::file& file) {
    databaseConfig::instance();
    return newerThan(file, currentFormatNumber);
}

bool isInNewerFormatInner(const qx::file& file, uint32_t version) {
    if (version == 0xFFFFFFFFu) {
        databaseConfig::instance();
        version = currentFormatNumber;
    }
    return newerThan(file, version);
}

namespace {

// The folder as held from a caller's check (see qx/heldFolder.h), else opened by its name once;
// -1 when it cannot be opened.
int openFolder(const qx::directory& folder) {
    const int held = qx::heldFolderCopy(folder);
    if (held >= 0 || folder.empty()) return held;
    return ::open(folder.utf8().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool anyNewerIn(int fd, const qx::directory& folder) {
    // Throws for a folder that cannot be listed: it may hold anything, a newer file too.
    if (folder.isEmptyAt(fd)) return false;
    for (auto it = folder.fileItAt(fd, u"*.cvdb", qx::DI_SYSTEM | qx::DI_HIDDEN); !it.atEnd(); it.next()) {
        if (newerNumber(readFormatNumberAt(fd, qx::nameToSystem(it.entry().name().name())), currentFormatNumber))
            return true;
    }
    return false;
}

} // namespace

bool databaseConfig::checkDatabaseVersion() const {
    const int fd = openFolder(folder);
    // Not there: nothing newer (isEmpty says so); there but not to be opened: its reason.
    if (fd < 0) {
        if (folder.isEmpty()) return true;
        throw qx::readDirException(folder.fullName());
    }
    try {
        const bool newer = anyNewerIn(fd, folder);
        ::close(fd);
        return !newer;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

qx::version currentMinCvVersion() { return qx::version(8, 3, 1); }

} // namespace qxdentalbase
