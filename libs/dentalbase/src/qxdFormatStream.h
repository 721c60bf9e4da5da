// The "format" stream of a protected file: header, key checksum and format number, each a
// little-endian 32-bit integer; an integer the stream does not hold reads as 0.
#pragma once
#include <cstdint>
#include <string>
#include "qx/compoundDoc.h"
#include "qxDentalBase/formatVersion.h"

namespace qxdentalbase {

struct formatRecord {
    int32_t header = 0;
    int32_t checksum = 0;
    int32_t formatNumber = 0;
};

formatRecord readFormatRecord(const qx::compoundDocReader& reader);

// readFormatNumber of the entry name in the open folder descriptor folder.
int32_t readFormatNumberAt(int folder, const std::string& name);

} // namespace qxdentalbase
