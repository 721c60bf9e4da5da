#include "partLoaderCAM5.h"
#include "qx/heldWrites.h"
#include "qx/process.h"
#include "qx/replaceFile.h"

namespace qxdental {

namespace {

// Start flags of the decryptor: return only when it has ended.
constexpr int kWaitForEnd = 0x202A;

} // namespace

cam5JobFolder::~cam5JobFolder() {
    // Also reached while a failed load unwinds, often for want of memory, which listing the
    // folder needs too: the folder then stays, and the load's own error goes on.
    try {
        if (!mFolder.empty() && mFolder.exists()) mFolder.remove(true);
    } catch (...) {
    }
}

bool cam5JobFolder::create() {
    // Made and kept for the ending signals in one step: one in between left it.
    const qx::endingSignalsHeld waiting;
    mFolder = qx::directory::generateRandomDirectory(qx::directory::systemTempDir());
    if (mFolder.empty()) return false;
    mOnSignals.emplace(mFolder);
    return mFolder.exists();
}

qx::file cam5JobFolder::unpack(const qx::file& container, const qx::file& decryptor, qxlog::logger* log) const {
    const qx::file copy(mFolder, container.name().name(0));
    // A container that is its own sibling comes here twice. Its first copy keeps the
    // container's mode, and a user other than root cannot write over a read-only one. The copy
    // is made under a fresh name, exclusively and never through a link, and named when whole.
    qx::removeRegularFile(copy);
    if (!container.copy(copy, false)) {
        qxlog::log_warn(log, u"cannot copy %s to %s", container.fullName().c_str(), copy.fullName().c_str());
        return {};
    }
    if (decryptor.empty() || !decryptor.exists()) {
        qxlog::log_warn(log, u"the decryptor %s is missing", decryptor.fullName().c_str());
        return {};
    }
    // The copy's path is one argument, whatever blanks or quotes it holds.
    qx::processHandle process;
    if (!qx::startProcess(decryptor.fullName(), {copy.fullName()}, kWaitForEnd, &process, qx::directory())) {
        qxlog::log_warn(log, u"cannot start %s", decryptor.fullName().c_str());
        return {};
    }
    long code = -1;
    if (!qx::getExitCodeProcess(process, &code) || code != 0) {
        // Whatever a failed run left is not to be trusted.
        qxlog::log_warn(log, u"%s ended with %ld on %s", decryptor.fullName().c_str(), code, copy.fullName().c_str());
        return {};
    }
    const qx::directory unpacked(copy.name().name(qx::FN_NOEXT | qx::FN_PATH | qx::FN_ROOT));
    const qx::file info(unpacked, u"JobInfo.cam5");
    if (!info.exists()) {
        qxlog::log_warn(log, u"no JobInfo.cam5 in %s", unpacked.fullName().c_str());
        return {};
    }
    return info;
}

} // namespace qxdental
