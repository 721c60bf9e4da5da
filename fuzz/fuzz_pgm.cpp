// The graymap reader on arbitrary bytes: the header parser FromFile reads files with.
#include <cstddef>
#include <cstdint>
#include "qxCompute/qxComputeUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qxCompute::utils::PortableGraymap g = qxCompute::utils::PortableGraymap::FromMemory(data, size);
    g.Release();
    return 0;
}
