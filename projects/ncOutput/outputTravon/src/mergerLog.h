// The merger's "error.log".
#pragma once
#include <vector>
#include "qx/file.h"

namespace travon {

// Each non-empty line once, in the order first read; none when the file is missing or cannot
// be read.
std::vector<qx::string> mergerErrors(const qx::file& log);

} // namespace travon
