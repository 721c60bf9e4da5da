// The compound-document reader on arbitrary bytes: refused or read, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include "qx/compoundDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::compoundDocReader r(data, size);
    if (!r.isValid()) return 0;
    for (const auto& name : r.streamNames()) {
        qx::binaryBuffer b;
        r.read(name, b);
    }
    return 0;
}
