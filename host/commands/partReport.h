// The facts of an imported part, one "key: value" a line on standard output.
#pragma once
#include "qxDentalpart/part.h"

namespace calvora {

void printPart(const qxdental::part& part);

} // namespace calvora
