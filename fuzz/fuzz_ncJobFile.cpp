// The job configuration of a standard NC output: a CFG file of one section (or none), else the
// post-processor file's header. The values read, then named as the Imes output names viewer jobs.
#include <cstdio>
#include "calcOutStandard.h"
#include "ncFuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qx::file cfg = ncfuzz::write("job.cfg", data, size);
    const qx::file pof = ncfuzz::write("job.pof", data, size);
    qx::configSet job;
    try {
        job = ncout::readJobConfiguration(cfg, pof);
    } catch (const qx::exception&) {
        return 0;
    }
    // The same bytes as a post-processor job file (no CFG file): never an exception.
    std::remove(cfg.utf8().c_str());
    qx::configSet fromPof = ncout::readJobConfiguration(cfg, pof);
    static imes::calcOutStandard plugin;
    for (int index : {0, 1, 7}) {
        qx::configSet named = job;
        plugin.nameNcJob(index, named);
        qx::string before, after;
        job.getValue(u"*MOD_NAME", before);
        named.getValue(u"*MOD_NAME", after);
        // Only the "[NCIDX" token is rewritten; otherwise the name only grows.
        if (before.find(u"[NCIDX") == qx::string::npos && !after.startsWith(before)) __builtin_trap();
    }
    return 0;
}
