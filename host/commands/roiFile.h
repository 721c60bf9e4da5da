// Roi files of the undercut tool: text, one triangle index a line; "#" lines
// and blank lines are skipped.
#pragma once
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>
#include "inputError.h"

namespace calvora {

// Indices in file order, repeats kept (the library decides what they mean);
// an index is a decimal number below 2^32. Throws inputError (the line 0 for the file as a whole).
std::vector<uint32_t> readRoiFile(const std::string& path);
// The same from a stream; `name` labels the errors.
std::vector<uint32_t> readRoi(std::istream& in, const std::string& name);

} // namespace calvora
