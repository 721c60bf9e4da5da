// The facts of an imported part, one "key: value" a line on standard output.
#pragma once
#include <string>
#include "qxDentalpart/part.h"

namespace calvora {

void printPart(const qxdental::part& part);
// One "key: value" line; a line break inside the value is written as a backslash and "n" or "r".
void printFact(const char* key, const std::string& value);

} // namespace calvora
