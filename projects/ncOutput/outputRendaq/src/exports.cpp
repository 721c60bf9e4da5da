// The two exports the host looks up by name.
#include "calcOutStandard.h"

extern "C" {

__attribute__((visibility("default"))) bool canUnload() { return ncout::liveObjects() == 0; }

__attribute__((visibility("default"))) void createInterface(qxdental::iCalculationOutput** out) {
    ncout::createPlugin<rendaq::calcOutStandard>(out);
}

} // extern "C"
