/*
 * Exports the Imes output class as a calculation output plug-in.
 */
#include "calcOutStandard.h"
CALVORA_PLUGIN_EXPORTS(createInterface, qxdental::iCalculationOutput, imes::calcOutStandard)
