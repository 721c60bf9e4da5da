// The facts of an imported part, one "key: value" a line on standard output.
#pragma once
#include <string>
#include "qxDentalpart/part.h"

namespace calvora {

void printPart(const qxdental::part& part);

// Values as every fact of a part gives them: a number in the library's text, a point or a vector
// as its three numbers separated by blanks.
std::string factNumber(double d);
std::string factPoint(const qxGeo::point3d& p);
std::string factVector(const qxGeo::vector3d& v);

} // namespace calvora
