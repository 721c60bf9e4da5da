// The merger's "error.log": any bytes, any encoding, any line ends.
#include "mergerLog.h"
#include "ncFuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qx::file log = ncfuzz::write("error.log", data, size);
    for (const qx::string& line : travon::mergerErrors(log))
        if (line.empty() || line.find(u'\r') != qx::string::npos || line.find(u'\n') != qx::string::npos) __builtin_trap();
    return 0;
}
