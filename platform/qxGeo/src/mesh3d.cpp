/*
 * Keeps a triangle mesh as a point table plus patches that hold three indexes into it. The
 * constructor and addPatch() reject an index outside the table, so points have to be added before
 * the triangles that use them. Transforms change the points alone and leave the patches as they
 * are.
 */
#include "qxGeo/mesh3d.h"
#include "qx/exception.h"

namespace qxGeo {

namespace {
void checkPatch(const indexedTrianglePatch3d& t, size_t points) {
    for (uint32_t i : t.idx)
        if (i >= points)
            throw qx::unexpectedErrorException(u"triangle index %u outside a table of %llu points", i,
                                               static_cast<unsigned long long>(points));
}
} // namespace

mesh3d::mesh3d(std::vector<point3d> points, std::vector<indexedTrianglePatch3d> patches)
    : mPoints(std::move(points)), mPatches(std::move(patches)) {
    for (const auto& t : mPatches) checkPatch(t, mPoints.size());
}

void mesh3d::reserve(size_t points, size_t patches) {
    mPoints.reserve(points);
    mPatches.reserve(patches);
}

uint32_t mesh3d::addPoint(const point3d& p) {
    // Indexes are 32 bits wide, so the table stops at UINT32_MAX points and the highest index is
    // one less.
    if (mPoints.size() >= UINT32_MAX) throw qx::unexpectedErrorException(u"%s", u"mesh point table full");
    mPoints.push_back(p);
    return static_cast<uint32_t>(mPoints.size() - 1);
}

void mesh3d::addPatch(const indexedTrianglePatch3d& t) {
    checkPatch(t, mPoints.size());
    mPatches.push_back(t);
}

void mesh3d::addMesh(const mesh3d& m) {
    if (mPoints.size() + m.mPoints.size() > UINT32_MAX)
        throw qx::unexpectedErrorException(u"%s", u"mesh point table full");
    const uint32_t base = static_cast<uint32_t>(mPoints.size());
    mPoints.insert(mPoints.end(), m.mPoints.begin(), m.mPoints.end());
    mPatches.reserve(mPatches.size() + m.mPatches.size());
    // The patches of m count from the start of its own table: with 10 points already here, its
    // triangle 0, 1, 2 becomes 10, 11, 12.
    for (const auto& t : m.mPatches) mPatches.push_back({{t[0] + base, t[1] + base, t[2] + base}});
}

void mesh3d::clear() {
    mPoints.clear();
    mPatches.clear();
}

void mesh3d::transformBy(const matrix3d& m) {
    for (auto& p : mPoints) p = m * p;
}

boundBox3d mesh3d::boundingBox() const {
    boundBox3d b;
    for (const auto& p : mPoints) b.add(p);
    return b;
}

boundBox3d mesh3d::boundingBox(const matrix3d& m) const {
    // m is the frame to measure in, so points go through its inverse; a singular m throws
    // matrixException.
    const matrix3d toFrame = m.inverse();
    boundBox3d b;
    for (const auto& p : mPoints) b.add(toFrame * p);
    return b;
}

} // namespace qxGeo
