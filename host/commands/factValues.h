// Values as every fact of an imported part gives them: a number in the library's text, a point or
// a vector as its three numbers separated by blanks.
#pragma once
#include <string>
#include "qxGeo/point3d.h"
#include "qxGeo/vector3d.h"

namespace calvora {

std::string factNumber(double d);
std::string factPoint(const qxGeo::point3d& p);
std::string factVector(const qxGeo::vector3d& v);

} // namespace calvora
