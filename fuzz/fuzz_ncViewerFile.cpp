// Viewer job files read, extended and given a further machine.
#include "ncFuzzFile.h"
#include "qxMill/lumetraLx.h"

// One try covers the whole sequence, so a file rejected by an early call never reaches the later
// ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::file lx = ncfuzz::write("blank.lx", data, size);
    try {
        qxmill::getNrOfExistingJobsInLumetraLx(lx, qx::string());
        qxmill::getLastNCJobNameInLumetraLx(lx);
        qx::configSet h;
        h.setValue(u"*MOD_NAME", qx::string(u"N"));
        // The same path is passed for both file arguments, and the size test keeps data[0] from
        // being read on empty input.
        qxmill::appendJobToLumetraLx(h, lx, lx, size && (data[0] & 1), -1);
        qxmill::appendMachineInLumetraLx(lx, qx::file(u"/m/M.mdf"));
        qxmill::setMachineInLumetraLx(lx, qx::file(u"/m/N.mdf"));
    } catch (const qx::exception&) {
    }
    return 0;
}
