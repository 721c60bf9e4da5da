// The outlines a nested part occupies when milled, in blank world coordinates.
#pragma once
#include <mutex>
#include <vector>
#include "qxDental/qxDentalApi.h"
#include "qx/refcount.h"
#include "qxGeo/mesh3d.h"
#include "qxGeo/polyline2d.h"

namespace qxdental {

class nestedPart;

// The merged milling outline of a part given by a mesh is the outer boundary of the union of
// its triangles projected on XY (in world coordinates; the boundaries of several shells joined
// into one by bridges of no width), grown by the part's milling margin and clipped to the clip
// outline when that has points and leaves it in one piece (a clip that cuts it in several
// leaves it whole). A part may carry an explicit outline instead (part
// coordinates), which is moved, grown and clipped the same way.
class QXDENTAL_API millOutlineCalculator {
public:
    explicit millOutlineCalculator(const nestedPart& owner) : mOwner(owner) {}
    millOutlineCalculator(const millOutlineCalculator&) = delete;
    millOutlineCalculator& operator=(const millOutlineCalculator&) = delete;

    // False, out empty, when the part has neither mesh nor outline (nor area); true with an
    // empty outline when the clip outline leaves nothing of it.
    // The heights and the flag do not change the outline in this model.
    bool getMergedMillingOutline(double zMax, double zMin, const qxGeo::polyline2d& clip, bool flag,
                                 qxGeo::polyline2d& out) const;
    // Openings in world coordinates.
    void getAllTopScrewChannelOutletOpenings(std::vector<qxGeo::polyline3d>& out) const;
    void getAllBottomScrewChannelOutletOpenings(std::vector<qxGeo::polyline3d>& out) const;
    bool getCutSinterFrameOutlines(qxGeo::polyline3d& first, qxGeo::polyline3d& second) const;

    // The outer boundary of the projected triangles of the mesh moved by m, every shell's
    // joined into one; empty for a mesh without area seen from above.
    static qxGeo::polyline2d silhouette(const qxGeo::mesh3d& mesh, const qxGeo::matrix3d& m);
    // The owner's mesh seen from above in part coordinates (computed once per mesh).
    const qxGeo::polyline2d& silhouetteInPartCoordinates() const { return partSilhouette().ring; }

    void setMargin(double margin) { mMargin = margin; }
    double margin() const { return mMargin; }
    void setOutline(const qxGeo::polyline2d& p) { mOutline = p; }
    void setOpenings(std::vector<qxGeo::polyline3d> top, std::vector<qxGeo::polyline3d> bottom)
    {
        mTop = std::move(top);
        mBottom = std::move(bottom);
    }
    void setCutSinterFrameOutlines(const qxGeo::polyline3d& first, const qxGeo::polyline3d& second)
    {
        mCutFirst = first;
        mCutSecond = second;
    }

private:
    // A silhouette and the number of shells its outline joins.
    struct joinedOutline {
        qxGeo::polyline2d ring;
        size_t shells = 0;
    };
    static joinedOutline outlineOf(const qxGeo::mesh3d& mesh, const qxGeo::matrix3d& m);
    // The silhouette in part coordinates, kept while the mesh is the same: a planar motion
    // moves it as it moves the mesh.
    const joinedOutline& partSilhouette() const;

    const nestedPart& mOwner;
    mutable std::mutex mCacheLock;
    mutable const qxGeo::mesh3d* mCachedMesh = nullptr;
    mutable joinedOutline mCachedSilhouette;
    double mMargin = 0;
    qxGeo::polyline2d mOutline;
    std::vector<qxGeo::polyline3d> mTop, mBottom;
    qxGeo::polyline3d mCutFirst, mCutSecond;
};

} // namespace qxdental
