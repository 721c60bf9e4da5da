// A part placed in a blank: its geometry in part coordinates, moved by its nesting
// transformation into blank world coordinates.
#pragma once
#include <atomic>
#include <utility>
#include <vector>
#include "qx/guid.h"
#include "qx/system.h"
#include "qxDental/connector.h"
#include "qxDental/labeledTag.h"
#include "qxDental/millOutlineCalculator.h"
#include "qxDental/sinterFrame.h"
#include "qxDentalpart/part.h"

namespace qxdental {

class QXDENTAL_API nestedPart : public qx::refObj, public qx::iRefObj {
public:
    // Bits that mark a part as held in place by the system.
    enum systemFlags : uint32_t { kNone = 0, kFixedInBlank = 1, kLockedBySystem = 2 };
    using angleRange = std::pair<qx::angle, qx::angle>;

    nestedPart();
    explicit nestedPart(const qx::guid& id);

    const qx::guid& id() const { return mId; }
    systemFlags flags() const { return mFlags; }
    bool isExcludedFromNesting() const { return mExcluded; }
    bool rotationLocked() const { return mRotationLocked; }
    bool tiltAxisLocked() const { return mTiltLocked; }
    qx::refPtr<qxdental::part> part() const { return mPart; }
    // The allowed rotation ranges about z; the tilt tolerance does not change them here.
    void findAngleRangeRotationZ(const qx::angle& tiltTolerance, std::vector<angleRange>& ranges) const;
    qx::refPtr<qxdental::sinterFrame> sinterFrame() const { return mFrame; }
    qx::refPtr<qxdental::labeledTag> labeledTag() const { return mLabel; }
    const std::vector<qx::refPtr<qxdental::connector>>& connectors() const { return mConnectors; }
    bool toolPathsExist() const { return mToolPaths; }
    const qxdental::millOutlineCalculator& millOutlineCalculator() const { return mCalculator; }
    qxdental::millOutlineCalculator& millOutlineCalculator() { return mCalculator; }

    // Part coordinates; the explicit line when set, else the silhouette of the mesh.
    qx::sharedPtr<qxGeo::polyline3d> equatorline() const;
    const qxGeo::matrix3d& nestingTransformation() const { return mNesting; }
    void setNestingTransformation(const qxGeo::matrix3d& m) { mNesting = m; }
    qxGeo::matrix3d nestedPartToWorldTransformation() const { return mNesting; }
    void enableNestingController(bool on) { mController = on; ++mControllerCalls; }
    bool nestingControllerEnabled() const { return mController; }
    int nestingControllerCalls() const { return mControllerCalls; }
    qx::sharedPtr<qxGeo::mesh3d> mesh() const { return mMesh; }

    void setFlags(systemFlags f) { mFlags = f; }
    void setExcluded(bool on) { mExcluded = on; }
    void setLocks(bool rotation, bool tilt) { mRotationLocked = rotation; mTiltLocked = tilt; }
    void setPart(qx::refPtr<qxdental::part> p) { mPart = p; }
    void setAngleRanges(std::vector<angleRange> r) { mRanges = std::move(r); }
    void setSinterFrame(qx::refPtr<qxdental::sinterFrame> f) { mFrame = f; }
    void setLabeledTag(qx::refPtr<qxdental::labeledTag> t) { mLabel = t; }
    void addConnector(qx::refPtr<qxdental::connector> c) { mConnectors.push_back(c); }
    void setToolPathsExist(bool on) { mToolPaths = on; }
    void setEquatorline(const qxGeo::polyline3d& p);
    void setMesh(qx::sharedPtr<qxGeo::mesh3d> m);

private:
    qx::guid mId;
    systemFlags mFlags = kNone;
    bool mExcluded = false, mRotationLocked = false, mTiltLocked = false, mToolPaths = false;
    bool mController = false;
    std::atomic<int> mControllerCalls = 0;  // read by the host while the plug-in runs
    qx::refPtr<qxdental::part> mPart;
    std::vector<angleRange> mRanges;
    qx::refPtr<qxdental::sinterFrame> mFrame;
    qx::refPtr<qxdental::labeledTag> mLabel;
    std::vector<qx::refPtr<qxdental::connector>> mConnectors;
    qxdental::millOutlineCalculator mCalculator{*this};
    qx::sharedPtr<qxGeo::polyline3d> mEquator;
    qx::sharedPtr<qxGeo::mesh3d> mMesh;
    qxGeo::matrix3d mNesting;
};

} // namespace qxdental
