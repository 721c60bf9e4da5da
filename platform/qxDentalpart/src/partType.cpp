/*
 * Keeps one process-wide list of extended part type indices under a lock; setting it replaces the
 * whole list, and until then the answer is false for every type.
 */
#include "qxDentalpart/partType.h"
#include <algorithm>
#include <mutex>

namespace qxdental {

namespace {
std::mutex gLock;
std::vector<uint16_t>& configured() {
    static std::vector<uint16_t> v;
    return v;
}
} // namespace

bool partTypeSet::useExtendedParttypes(const partType& t) {
    std::lock_guard<std::mutex> g(gLock);
    const auto& v = configured();
    return std::find(v.begin(), v.end(), t.typeIndex()) != v.end();
}

void partTypeSet::setExtendedParttypes(const std::vector<uint16_t>& typeIndices) {
    std::lock_guard<std::mutex> g(gLock);
    configured() = typeIndices;
}

} // namespace qxdental
