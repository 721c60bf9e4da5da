// A fixture holding blanks in slots; a slot may carry a boundary in blank world coordinates.
#pragma once
#include <vector>
#include "qxDental/blankGeometrySizeType.h"
#include "qxDental/fixtureType.h"
#include "qxGeo/polyline2d.h"

namespace qxdental {

class QXDENTAL_API fixture : public qx::refObj, public qx::iRefObj {
public:
    qx::refPtr<fixtureType> type() const { return mType; }
    void setType(qx::refPtr<fixtureType> t) { mType = t; }

    // True with the slot's boundary (as stored; it already holds the clearances, so the
    // security offset is not applied again) and its flag; false when the slot has none.
    bool getSlotBoundaryBlankWorld(int slot, eBlankGeometrySizeType size, double securityOffset,
                                   qx::sharedPtr<qxGeo::polyline2d>& boundary, bool& flag) const;
    void setSlotBoundary(int slot, const qxGeo::polyline2d& boundary, bool flag);

private:
    struct slotBoundary {
        bool present = false;
        qxGeo::polyline2d outline;
        bool flag = false;
    };
    qx::refPtr<fixtureType> mType;
    std::vector<slotBoundary> mSlots;
};

// The fixture that holds a blank and the slot index; the fixture may be empty.
struct fixtureSlotRef {
    qx::refPtr<qxdental::fixture> fixture;
    int slot = 0;
};

} // namespace qxdental
