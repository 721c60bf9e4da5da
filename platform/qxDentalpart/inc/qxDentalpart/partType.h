// The kind of a part: a 16-bit code (type index in the low 12 bits, construction from bit 12
// on: 0 single, 1 bridge) and a name.
#pragma once
#include <cstdint>
#include <vector>
#include "qx/string.h"
#include "qxDentalpart/qxDentalpartApi.h"

namespace qxdental {

class QXDENTALPART_API partType {
public:
    partType() = default;
    // code = typeIndex | construction << 12, in 16 bits; the index is not masked.
    partType(uint16_t typeIndex, uint16_t construction, const qx::string& name)
        : mCode(static_cast<uint16_t>(typeIndex | (construction << 12))), mName(name) {}
    static partType fromCode(uint16_t code, const qx::string& name = qx::string()) {
        partType t;
        t.mCode = code;
        t.mName = name;
        return t;
    }
    uint16_t code() const { return mCode; }
    uint16_t typeIndex() const { return mCode & 0xFFF; }
    uint16_t construction() const { return static_cast<uint16_t>(mCode >> 12); }
    const qx::string& name() const { return mName; }
    bool operator==(const partType&) const = default;

private:
    uint16_t mCode = 0;
    qx::string mName;
};

// The part types beyond the standard ones that this installation uses.
class QXDENTALPART_API partTypeSet {
public:
    // True when the type's index (the code's low 12 bits) is one of the configured indices.
    static bool useExtendedParttypes(const partType& t);
    // The configured indices (none by default); the host sets them from its settings.
    static void setExtendedParttypes(const std::vector<uint16_t>& typeIndices);
};

} // namespace qxdental
