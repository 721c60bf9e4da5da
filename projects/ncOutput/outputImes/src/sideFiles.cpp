// The side files of the Imes output.
#include "calcOutStandard.h"
#include "ncOutput/dumps.h"
#include "ncOutput/infoFiles.h"
#include "ncOutput/machiningOrder.h"

namespace imes {

namespace {

ncout::runView viewOf(const calcOutStandard& o) { return {o, o.ppCallFile(), o.outputFolder(), o.outputName()}; }

} // namespace

void calcOutStandard::writeInfoFilesFromTemplates(qx::iMessageTarget*) {
    ncout::writeFullInfoFiles(viewOf(*this), mInfoFiles);
}

void calcOutStandard::writeMachiningOrder(qx::iMessageTarget*) { ncout::writeMachiningOrder(viewOf(*this)); }

void calcOutStandard::makeScreenDump(qx::iMessageTarget*) {
    ncout::copyDump(config(), u"calculationScreenDump", outputFolder(), outputName());
}

void calcOutStandard::makeDocumentDump(qx::iMessageTarget*) {
    ncout::copyDump(config(), u"calculationDocumentDump", outputFolder(), outputName());
}

} // namespace imes
