// Roi files of the undercut tool: text, one triangle index a line; "#" lines
// and blank lines are skipped.
#pragma once
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace calvora {

// A roi file that cannot be read: its path, the line (0 for the file as a
// whole) and what is wrong.
class roiFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Indices in file order, repeats kept (the library decides what they mean);
// an index is a decimal number below 2^32. Throws roiFileError.
std::vector<uint32_t> readRoiFile(const std::string& path);
// The same from a stream; `name` labels the errors.
std::vector<uint32_t> readRoi(std::istream& in, const std::string& name);

} // namespace calvora
