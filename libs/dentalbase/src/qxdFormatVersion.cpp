#include "qxDentalBase/databaseConfig.h"
#include "qxDentalBase/formatVersion.h"
#include "qxdFormatStream.h"

namespace qxdentalbase {

namespace {
bool newerThan(const qx::file& file, uint32_t version) {
    int32_t n = readFormatNumber(file);
    return n != -1 && static_cast<uint32_t>(n) > version;
}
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

bool databaseConfig::checkDatabaseVersion() const {
    // Throws for a folder that cannot be listed: it may hold anything, a newer file too.
    if (folder.isEmpty()) return true;
    for (auto it = folder.fileIt(u"*.cvdb", qx::DI_SYSTEM | qx::DI_HIDDEN); !it.atEnd(); it.next())
        if (newerThan(it.entry(), currentFormatNumber)) return false;
    return true;
}

qx::version currentMinCvVersion() { return qx::version(8, 3, 1); }

} // namespace qxdentalbase
