// The geometry tools' own text files on arbitrary bytes: the first byte picks
// the polygon-file or the roi-file reader. Anything but their own error, a
// crash or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include "polygonFile.h"
#include "roiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return -1;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    try {
        if (data[0] & 1)
            calvora::readRoi(in, "fuzz.txt");
        else
            calvora::readPolygons(in, "fuzz.pol");
    } catch (const calvora::inputError&) {
    }
    return 0;
}
