// The kind of a part: a 16-bit part-type code and a name.
#pragma once
#include <cstdint>
#include <vector>
#include "qx/string.h"
#include "qxPartTypeCode/partTypeCode.h"
#include "qxDentalpart/qxDentalpartApi.h"

namespace qxdental {

class QXDENTALPART_API partType {
public:
    partType() = default;
    explicit partType(partTypeCode code, const qx::string& name = qx::string()) : mCode(code), mName(name) {}
    partType(uint16_t typeIndex, uint16_t construction, const qx::string& name)
        : mCode(typeIndex, construction), mName(name) {}
    static partType fromCode(uint16_t code, const qx::string& name = qx::string()) {
        return partType(partTypeCode::fromValue(code), name);
    }
    uint16_t code() const { return mCode.value(); }
    partTypeCode typeCode() const { return mCode; }
    uint16_t typeIndex() const { return mCode.index(); }
    uint16_t construction() const { return mCode.construction(); }
    const qx::string& name() const { return mName; }
    bool operator==(const partType&) const = default;

private:
    partTypeCode mCode;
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
