#include "qxDental/millOutlineCalculator.h"
#include "qxDental/nestedPart.h"

namespace qxdental {

namespace {
qxGeo::polyline3d moved(const qxGeo::polyline3d& p, const qxGeo::matrix3d& m)
{
    qxGeo::polyline3d out(p);
    out.transformBy(m);
    return out;
}

void movedAll(const std::vector<qxGeo::polyline3d>& in, const qxGeo::matrix3d& m, std::vector<qxGeo::polyline3d>& out)
{
    out.clear();
    for (const qxGeo::polyline3d& p : in) out.push_back(moved(p, m));
}

// Rotations about z and moves: the view from above turns with the part.
bool planar(const qxGeo::matrix3d& m)
{
    return m(0, 2) == 0 && m(1, 2) == 0 && m(2, 0) == 0 && m(2, 1) == 0 && m(2, 2) == 1 && m(3, 0) == 0 &&
           m(3, 1) == 0 && m(3, 2) == 0 && m(3, 3) == 1;
}
} // namespace

const millOutlineCalculator::joinedOutline& millOutlineCalculator::partSilhouette() const
{
    std::lock_guard<std::mutex> g(mCacheLock);
    auto mesh = mOwner.mesh();
    if (mesh.get() != mCachedMesh) {
        mCachedSilhouette = mesh ? outlineOf(*mesh, qxGeo::matrix3d::kIdent) : joinedOutline();
        mCachedMesh = mesh.get();
    }
    return mCachedSilhouette;
}

bool millOutlineCalculator::getMergedMillingOutline(double, double, const qxGeo::polyline2d& clip, bool,
                                                    qxGeo::polyline2d& out) const
{
    out.clear();
    const qxGeo::matrix3d m = mOwner.nestedPartToWorldTransformation();
    qxGeo::polyline2d base;
    size_t shells = 1;
    if (!mOutline.empty()) {
        base = mOutline;
        base.transformBy(qxGeo::matrix2d::planarForm(m));
    } else if (auto mesh = mOwner.mesh()) {
        joinedOutline o = planar(m) ? partSilhouette() : outlineOf(*mesh, m);
        if (planar(m)) o.ring.transformBy(qxGeo::matrix2d::planarForm(m));
        base = std::move(o.ring);
        shells = o.shells;
    }
    if (base.nrOfPoints() < 3) return false;
    if (mMargin != 0) {
        base.setOrientation(qxGeo::kClockwise);
        qxGeo::polyline2d grown;
        if (!base.getOffset(mMargin, 0.01, grown)) return false;
        base = grown;
    }
    base.setOrientation(qxGeo::kCounterClockwise);
    if (clip.nrOfPoints() >= 3) {
        qxGeo::polyline2d c(clip);
        c.setOrientation(qxGeo::kCounterClockwise);
        // Several shells inside the clip stay whole, as below (a piece each), without cutting
        // an outline of thousands of shells.
        if (shells > 1 && mMargin == 0 && qxGeo::polyline_holds({c}, base.boundingBox())) {
            out = base;
            return true;
        }
        qxGeo::polyline2dList pieces;
        qxGeo::polyline_intersection({base}, {c}, pieces);
        if (pieces.empty() || pieces.front().signedArea() <= 0) return true;  // known to lie outside: nothing left
        // One outline cannot hold several pieces, and dropping one would free area the part
        // still takes: then the outline stays whole, reaching beyond the clip.
        const bool onePiece = pieces.size() == 1 || pieces[1].signedArea() <= 0;
        if (onePiece) base = pieces.front();
    }
    out = base;
    return true;
}

void millOutlineCalculator::getAllTopScrewChannelOutletOpenings(std::vector<qxGeo::polyline3d>& out) const
{
    movedAll(mTop, mOwner.nestedPartToWorldTransformation(), out);
}

void millOutlineCalculator::getAllBottomScrewChannelOutletOpenings(std::vector<qxGeo::polyline3d>& out) const
{
    movedAll(mBottom, mOwner.nestedPartToWorldTransformation(), out);
}

bool millOutlineCalculator::getCutSinterFrameOutlines(qxGeo::polyline3d& first, qxGeo::polyline3d& second) const
{
    const qxGeo::matrix3d m = mOwner.nestedPartToWorldTransformation();
    first = moved(mCutFirst, m);
    second = moved(mCutSecond, m);
    return !first.empty() || !second.empty();
}

} // namespace qxdental
