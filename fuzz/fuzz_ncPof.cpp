// Post-processor job files and post-processor call files.
#include <vector>
#include "ncFuzzFile.h"
#include "qxMill/pofFile.h"
#include "qxMill/postprocessorCall.h"

// The same bytes serve as job file and as call file. Nothing is caught, so a reader that throws on
// malformed content ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::file f = ncfuzz::write("job.pof", data, size);
    qxmill::pofFile pof(f);
    qx::configSet cfg, call;
    std::vector<qxmill::move> moves;
    pof.readCfgParams(1, cfg);
    pof.readCallParams(1, call);
    pof.readMoves(1, moves);
    // Runs after both reads, so it combines whatever call and configuration parameters the input
    // yielded, including none.
    qxmill::pofFile::mapCallParamsToCfgParams(call, cfg);
    qx::directory d;
    qx::string s;
    qx::file z;
    qxmill::postprocessorCall::getNcPath(f, d);
    qxmill::postprocessorCall::getNcFile(f, s);
    qxmill::postprocessorCall::getZvaFile(f, z);
    qxmill::postprocessorCall::getZvaPath(f, d);
    qxmill::zvaOutputExtension(f);
    return 0;
}
