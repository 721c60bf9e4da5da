/*
 * Stores and hands out the outlines of fixtures, blanks and their geometry. Callers get copies,
 * moved by the planar form of a matrix where geometry is asked, so changing a result leaves the
 * stored outline alone.
 */
#include "qxDental/blank.h"
#include "qxDental/fixture.h"

namespace qxdental {

bool fixture::getSlotBoundaryBlankWorld(int slot, eBlankGeometrySizeType, double,
                                        qx::sharedPtr<qxGeo::polyline2d>& boundary, bool& flag) const
{
    // Slots skipped by setSlotBoundary() exist with present false, so the size check alone is not
    // enough. On false, boundary and flag keep the caller's values.
    if (slot < 0 || static_cast<size_t>(slot) >= mSlots.size() || !mSlots[slot].present) return false;
    boundary = qx::makeShared<qxGeo::polyline2d>(mSlots[slot].outline);
    flag = mSlots[slot].flag;
    return true;
}

void fixture::setSlotBoundary(int slot, const qxGeo::polyline2d& boundary, bool flag)
{
    if (slot < 0) return;
    // Setting slot 3 on an empty fixture makes four entries, of which 0 to 2 stay without a
    // boundary.
    if (static_cast<size_t>(slot) >= mSlots.size()) mSlots.resize(slot + 1);
    mSlots[slot] = {true, boundary, flag};
}

namespace {
void moved(const qxGeo::polyline2d& p, const qxGeo::matrix3d& m, qxGeo::polyline2d& out)
{
    out = p;
    qxGeo::matrix2d t = qxGeo::matrix2d::planarForm(m);
    if (!t.isIdentity()) out.transformBy(t);
}
} // namespace

void blankGeometry::getOutline(qxGeo::polyline2d& out, eBlankGeometrySizeType, const qxGeo::matrix3d& m) const
{
    moved(mOutline, m, out);
}

void blankGeometry::getNestingOutline(qxGeo::polyline2d& out, eBlankGeometrySizeType, const qxGeo::matrix3d& m) const
{
    moved(mNesting, m, out);
}

void blank::getOutline(qxGeo::polyline2d& out, bool, eBlankGeometrySizeType size) const
{
    // Clearing first makes a blank without type or geometry give an empty outline instead of the
    // caller's old points.
    out.clear();
    if (mType && mType->geometry()) mType->geometry()->getOutline(out, size, qxGeo::matrix3d::kIdent);
}

bool blank::getExcludeArea(int index, qxGeo::polyline2d& out, bool) const
{
    // False does not mark the end of the list: an unavailable area at index 1 gives false while
    // index 2 can still succeed.
    if (index < 0 || static_cast<size_t>(index) >= mExclude.size() || !mExclude[index].available) return false;
    out = mExclude[index].outline;
    return true;
}

void blank::addExcludeArea(const qxGeo::polyline2d& outline, bool available)
{
    mExclude.push_back({outline, available});
}

} // namespace qxdental
