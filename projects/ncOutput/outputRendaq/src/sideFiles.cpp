// The side files of the Rendaq output.
#include "calcOutStandard.h"

namespace rendaq {

bool calcOutStandard::buildLumetraJobFile(qx::iMessageTarget*) { return true; }
void calcOutStandard::writeInfoFilesFromTemplates(qx::iMessageTarget*) {}
void calcOutStandard::writeNcInfoAndRunPartScripts(qx::iMessageTarget*) {}

} // namespace rendaq
