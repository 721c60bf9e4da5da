/*
 * Exports calcOutTravon as the plugin's implementation of the interface
 * qxdental::iCalculationOutput.
 */
#include "calcOutTravon.h"
CALVORA_PLUGIN_EXPORTS(createInterface, qxdental::iCalculationOutput, travon::calcOutTravon)
