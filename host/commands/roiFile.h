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

// Indices in file order, repeats kept (the library decides what they mean); an index is a
// decimal number below 2^32. `name` labels the errors; throws inputError. The tool opens the
// file first as it opens every input.
std::vector<uint32_t> readRoi(std::istream& in, const std::string& name);

} // namespace calvora
