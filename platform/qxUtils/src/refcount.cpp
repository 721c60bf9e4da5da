/*
 * Atomic add and subtract of one, each answering the value after the change.
 */
#include "qx/refcount.h"

namespace qx {

int32_t interlockedIncrement(std::atomic<int32_t>& v) { return v.fetch_add(1, std::memory_order_acq_rel) + 1; }
int32_t interlockedDecrement(std::atomic<int32_t>& v) { return v.fetch_sub(1, std::memory_order_acq_rel) - 1; }

} // namespace qx
