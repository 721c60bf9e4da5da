// A screw channel of a part: the channel through which an implant screw is reached.
//
// It is a row of sub-channels, each one cylinder, from the cavity side (towards the implant,
// index 0) to the occlusal side; every cylinder's axis points occlusal. An angled channel
// bends between its sub-channels; the boundaries of its angled part are the rims at the bend.
// The channel boundaries are rims in the same order: the first is the cavity-side boundary,
// the last the occlusal-side one.
//
// Fields: "hint_name" std::vector<qx::string> (implant library hints), "hint_position"
// std::pair<qxGeo::matrix3d, bool> (the implant's position and whether it is known).
#pragma once
#include <utility>
#include <vector>
#include "qxGeo/cylinder.h"
#include "qxGeo/matrix3d.h"
#include "qxGeo/polyline3d.h"
#include "qxDentalpart/qxDentalpartApi.h"
#include "qxappBase/domainObject.h"

namespace qxdental {

// Kinds of channel the finder is asked for (0 an implant screw, 1 an attachment).
enum eScrewChannelType : int { eScrewChannelImplant = 0, eScrewChannelAttachment = 1 };

class QXDENTALPART_API screwChannel : public domainObject {
public:
    using boundary = qx::sharedPtr<qxGeo::polyline3d>;

    static qx::refPtr<screwChannel> create();
    static const qx::metamodel::classInfo& classInformation();

    // The axis of the cavity-side cylinder, unit length, pointing occlusal; without
    // cylinders the axis last set (Z at first).
    qxGeo::vector3d mainAxis() const;
    void setMainAxis(const qxGeo::vector3d& a) { mMainAxis = a; }

    // --- sub-channels
    size_t nrOfCylinders() const { return mCylinders.size(); }
    // Cylinder i counted from the cavity side, or from the occlusal side with fromOcclusal.
    // An index beyond the last throws qx::exception.
    qxGeo::cylinder cylinderAt(size_t i, bool fromOcclusal) const;
    void addSubChannel(const qxGeo::cylinder& c) { mCylinders.push_back(c); }
    // Both do nothing on a channel without sub-channels.
    void deleteFirstSubChannel();
    void deleteLastSubChannel();

    // --- boundaries. The accessors throw qx::exception when the boundary asked for is missing.
    // The cavity-side boundary; with createIfMissing and none stored, the rim of the
    // cavity-side cylinder at its base (still throwing without cylinders).
    boundary cavBoundary(bool createIfMissing) const;
    boundary occBoundary() const;
    size_t nrOfChannelBoundaries() const { return mBoundaries.size(); }
    void addChannelBoundary(const boundary& b);
    void clearChannelBoundaries() { mBoundaries.clear(); }
    // Replace the first (cavity) or last (occlusal) boundary; on a channel without
    // boundaries they add one.
    void exchangeCavBoundary(const boundary& b);
    void exchangeOccBoundary(const boundary& b);

    size_t nrOfAngledScrewChannelBoundaries() const { return mAngled.size(); }
    boundary angledScrewChannelBoundariesAt(size_t j) const;
    void addAngledScrewChannelBoundary(const boundary& b);
    void clearAngledScrewChannelBoundary() { mAngled.clear(); }

    // --- flags
    bool isAngledScrewChannel() const { return mIsAngled; }
    void setIsAngledScrewChannel(bool on) { mIsAngled = on; }
    // An angled channel whose cavity-side cylinder is missing (the bend opens into the cavity).
    bool isAngledScrewChannelWithoutCavityCylinder() const { return mWithoutCavityCylinder; }
    void setIsAngledScrewChannelWithoutCavityCylinder(bool on) { mWithoutCavityCylinder = on; }
    // Marks a channel that a decision dropped.
    void setDropped(bool on) { mDropped = on; }
    bool isDropped() const { return mDropped; }

private:
    screwChannel();
    qxGeo::vector3d mMainAxis = qxGeo::vector3d::kZAxis;
    std::vector<qxGeo::cylinder> mCylinders;
    std::vector<boundary> mBoundaries, mAngled;
    bool mIsAngled = false, mWithoutCavityCylinder = false, mDropped = false;
};

} // namespace qxdental
