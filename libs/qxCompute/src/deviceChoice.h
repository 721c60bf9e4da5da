// The rule that chooses one device, apart from OpenCL so that it can be tried on made-up devices.
#pragma once
#include <bit>
#include <cstdint>

namespace qxCompute {

struct deviceChoice {
    uint32_t best = 0;            // the best estimate so far; 0 means none chosen
    bool preferredFound = false;  // an NVIDIA or AMD device has been chosen
};

enum class choiceStep { notAccepted, notCompilable, skipped, chosen, notBetter };

// A device type counts when it is exactly one of the accepted bits (GPU|DEFAULT is no GPU).
inline bool isAcceptedType(uint64_t deviceType, uint64_t accepted) {
    return std::popcount(deviceType) == 1 && (deviceType & accepted) == deviceType;
}

// One device, in platform and device order. compiles() and preferred() are asked only when the
// rule needs them, in this order, as the back end asks the device.
template <class Compiles, class Preferred>
choiceStep decideDevice(deviceChoice& c, uint64_t deviceType, uint32_t estimate, uint64_t accepted,
                        Compiles compiles, Preferred preferred) {
    if (!isAcceptedType(deviceType, accepted)) return choiceStep::notAccepted;
    if (!compiles()) return choiceStep::notCompilable;
    const bool isPreferred = preferred();
    if (c.preferredFound && !isPreferred) return choiceStep::skipped;
    if (c.best < estimate) {
        c.preferredFound = c.preferredFound || isPreferred;
        c.best = estimate;
        return choiceStep::chosen;
    }
    return choiceStep::notBetter;
}

} // namespace qxCompute
