// Polygon files of the geometry tools: text, one point "x y [z]" a line,
// polygons in blocks "<name_k>" ... "</name_k>" (the nesting land files'
// form), or the whole file one polygon when it has no blocks; "#" lines and
// blank lines are skipped.
#pragma once
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>
#include "inputError.h"

namespace calvora {

struct polyPoint {
    double x, y, z;
};

// z is 0 where a line gives two numbers. Throws inputError (the line 0 for the file as a whole).
std::vector<std::vector<polyPoint>> readPolygonFile(const std::string& path);
// The same from a stream; `name` labels the errors.
std::vector<std::vector<polyPoint>> readPolygons(std::istream& in, const std::string& name);

} // namespace calvora
