// The side files of the Imes output.
#include "calcOutStandard.h"
#include "ncOutput/dumps.h"
#include "ncOutput/infoFiles.h"
#include "ncOutput/machiningOrder.h"

namespace imes {

namespace {

ncout::runView viewOf(const calcOutStandard& o) { return {o, o.ppCallFile(), o.outputFolder(), o.outputName()}; }

} // namespace

void calcOutStandard::writeInfoFilesFromTemplates(qx::iMessageTarget* target) {
    ncout::writeFullInfoFiles(viewOf(*this), mInfoFiles, target);
}

void calcOutStandard::writeMachiningOrder(qx::iMessageTarget*) {
    if (ncout::writeMachiningOrder(viewOf(*this))) mFilesBeside.push_back(ncout::machiningOrderFile(viewOf(*this)));
}

void calcOutStandard::makeScreenDump(qx::iMessageTarget* target) { copyDump(u"calculationScreenDump", target); }

void calcOutStandard::makeDocumentDump(qx::iMessageTarget* target) { copyDump(u"calculationDocumentDump", target); }

void calcOutStandard::copyDump(const char16_t* key, qx::iMessageTarget* target) {
    // Both dumps and the machining order are named after the output: a dump with the other's
    // extension, or an ".xml" one, must not take the place of what this run wrote before it.
    ncout::copyDumpBeside(config(), key, outputFolder(), outputName(), mFilesBeside, target);
}

} // namespace imes
