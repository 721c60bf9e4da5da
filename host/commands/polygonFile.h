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

// The polygons of the text; z is 0 where a line gives two numbers. `name` labels the errors.
// Throws inputError (the line 0 for the text as a whole). The tools open the file first as they
// open every input (readPolygonFile in geometryTool.h).
std::vector<std::vector<polyPoint>> readPolygons(std::istream& in, const std::string& name);

} // namespace calvora
