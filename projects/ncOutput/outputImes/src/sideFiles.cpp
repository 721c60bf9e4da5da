// The side files of the Imes output.
#include "calcOutStandard.h"
#include "ncOutput/dumps.h"
#include "ncOutput/infoFiles.h"
#include "ncOutput/machiningOrder.h"
#include "ncOutput/messages.h"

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
    const ncout::dumpCopy d = ncout::dumpOf(config(), key, outputFolder(), outputName());
    // A dump that already lies where its copy goes is there.
    if (d.source.empty() || d.source.name() == d.target.name()) return;
    // Both dumps and the machining order are named after the output: a dump with the other's
    // extension, or an ".xml" one, must not take the place of what this run wrote before it.
    bool taken = false;
    for (const qx::file& f : mFilesBeside) taken = taken || d.target.name() == f.name();
    if (taken || !d.source.copy(d.target, true)) {
        ncout::sendChain(target, qx::writeFileException(d.target.fullName()));
        return;
    }
    mFilesBeside.push_back(d.target);
}

} // namespace imes
