// The side files of the Imes output.
#include "calcOutStandard.h"

namespace imes {

void calcOutStandard::writeInfoFilesFromTemplates(qx::iMessageTarget*) {}
void calcOutStandard::writeMachiningOrder(qx::iMessageTarget*) {}
void calcOutStandard::makeScreenDump(qx::iMessageTarget*) {}
void calcOutStandard::makeDocumentDump(qx::iMessageTarget*) {}

} // namespace imes
