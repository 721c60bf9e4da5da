/*
 * Keys a model by its address, so equal-looking models stay distinct.
 */
#include "ncOutput/writtenModels.h"
#include <cstdint>

namespace ncout {

qx::string writtenModels::key(const qxdental::iModelContext* model) {
    return qx::toString(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(model)));
}

} // namespace ncout
