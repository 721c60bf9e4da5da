// Text files of outside programs, read as lines.
#pragma once
#include <vector>
#include "qx/file.h"

namespace ncout {

// The file's lines: UTF-8 (a byte-order mark skipped), else Windows-1252; carriage returns
// dropped; the last line's end gives no empty line. Throws qx::exception when it cannot be read.
std::vector<qx::string> readTextLines(const qx::file& f);

} // namespace ncout
