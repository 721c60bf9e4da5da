// Number and duration texts of the side files.
#pragma once
#include "qx/datetime.h"
#include "qx/string.h"

namespace ncout {

// Decimal, no leading zeros.
qx::string intText(long long v);
// The shortest text that reads back exactly (12.5, 4, 0.1).
qx::string numText(double v);
// With a fixed count of decimals (1.2500).
qx::string fixedText(double v, int decimals);
// Whole minutes, a colon and the remaining seconds, without leading zeros (65 s: "1:5").
qx::string minutesSeconds(const qx::timeduration& d);

} // namespace ncout
