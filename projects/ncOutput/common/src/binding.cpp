/*
 * Counts live moduleObject instances in one atomic total that liveObjects reads without a lock.
 */
#include "ncOutput/binding.h"

namespace ncout {

namespace {
std::atomic<int32_t> objects{0};
} // namespace

int32_t liveObjects() { return objects.load(); }
moduleObject::moduleObject() { objects.fetch_add(1); }
moduleObject::~moduleObject() { objects.fetch_sub(1); }

} // namespace ncout
