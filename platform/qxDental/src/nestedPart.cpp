/*
 * Holds a part's identity, mesh and angle ranges, and supplies its equator line, either the one
 * set explicitly or one derived from the mesh silhouette.
 */
#include "qxDental/nestedPart.h"
#include "qxGeo/polyline2d.h"

namespace qxdental {

nestedPart::nestedPart() : mId(qx::guid::create()) {}
nestedPart::nestedPart(const qx::guid& id) : mId(id) {}

void nestedPart::findAngleRangeRotationZ(const qx::angle&, std::vector<angleRange>& ranges) const
{
    ranges = mRanges;
}

qx::sharedPtr<qxGeo::polyline3d> nestedPart::equatorline() const
{
    // An explicit line takes precedence over the mesh; with neither, the result is null.
    if (mEquator || !mMesh) return mEquator;
    const qxGeo::polyline2d& s = mCalculator.silhouetteInPartCoordinates();
    auto line = qx::makeShared<qxGeo::polyline3d>();
    for (const qxGeo::point2d& p : s) line->addPoint(qxGeo::point3d(p.x(), p.y(), 0));
    // The derived line lies at z = 0 and is not stored in mEquator, so each call builds a new one.
    return line;
}

void nestedPart::setEquatorline(const qxGeo::polyline3d& p) { mEquator = qx::makeShared<qxGeo::polyline3d>(p); }

void nestedPart::setMesh(qx::sharedPtr<qxGeo::mesh3d> m) { mMesh = m; }

} // namespace qxdental
