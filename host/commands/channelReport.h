// The screw channels of an imported part, one "key: value" a line on standard output.
#pragma once
#include "qxDentalpart/part.h"

namespace calvora {

void printScrewChannels(const qxdental::part& part);

} // namespace calvora
