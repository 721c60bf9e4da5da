/*
 * Builds frames and planes from normals, measures plane distances, compares intervals and sorts
 * ranges. The plane functions share unit3, which hands a zero vector back unchanged; a degenerate
 * normal therefore passes through as zero and is dealt with where it is used. Both sorts take
 * inclusive bounds lo and hi.
 */
#include "geokernel/gkFrames.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "sort.h"

namespace {

double len3(const T3DVECF& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

T3DVECF unit3(const T3DVECF& v)
{
    const double l = len3(v);
    if (l == 0.0)
        return v;
    return {v.x / l, v.y / l, v.z / l};
}

T3DVECF cross(const T3DVECF& a, const T3DVECF& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

bool frameFromNormal(const TPLANE& plane, TFRAME& out)
{
    out.u = {1, 0, 0};
    out.w = {0, 1, 0};
    out.n = {0, 0, 1};
    out.origin = {0, 0, 0};
    const T3DVECF& n = plane.n;
    // The largest component is found since it becomes the divisor below. That keeps the quotient
    // within about 2 in size and avoids dividing by zero.
    int axis = 0;
    double big = std::fabs(n.x);
    if (std::fabs(n.y) > big) {
        axis = 1;
        big = std::fabs(n.y);
    }
    if (std::fabs(n.z) > big) {
        axis = 2;
        big = std::fabs(n.z);
    }
    // A zero normal still returns true, with the default axes and the origin at zero instead of
    // plane.p.
    if (!(big > 0.0))
        return true;
    T3DVECF u;
    // The component on the chosen axis is solved so that u is perpendicular to n. For n = (0, 0,
    // 1), u is (1, 1, 0) and w is (-1, 1, 0), both divided by the square root of 2.
    if (axis == 0)
        u = {-(n.y + n.z) / n.x, 1.0, 1.0};
    else if (axis == 1)
        u = {1.0, -(n.x + n.z) / n.y, 1.0};
    else
        u = {1.0, 1.0, -(n.x + n.y) / n.z};
    out.u = unit3(u);
    out.n = unit3(n);
    out.w = cross(out.n, out.u);
    out.origin = plane.p;
    return true;
}

bool frameFromPlane(const TPLANE& plane, TFRAME& out)
{
    TPLANE unitPlane{plane.p, unit3(plane.n)};
    return frameFromNormal(unitPlane, out);
}

bool normalisePlane(const TPLANE& plane, TPLANE& out)
{
    out.p = plane.p;
    out.n = unit3(plane.n);
    return true;
}

bool planeOfTriangle(const T3DVECF& a, const T3DVECF& b, const T3DVECF& c, TPLANE& out)
{
    const T3DVECF ab{b.x - a.x, b.y - a.y, b.z - a.z};
    const T3DVECF ac{c.x - a.x, c.y - a.y, c.z - a.z};
    out.p = a;
    // Collinear corners give a zero normal and still return true; signedPlaneDistance then answers
    // DBL_MAX for that plane.
    out.n = unit3(cross(ab, ac));
    return true;
}

double signedPlaneDistance(const T3DVECF& q, const TPLANE& plane)
{
    const double l = len3(plane.n);
    if (l == 0.0)
        return DBL_MAX;
    const T3DVECF d{q.x - plane.p.x, q.y - plane.p.y, q.z - plane.p.z};
    // Dividing by the length lets the normal have any non-zero size. The result is positive on the
    // side n points to.
    return (d.x * plane.n.x + d.y * plane.n.y + d.z * plane.n.z) / l;
}

bool intervalsOverlap(const double a[2], const double b[2])
{
    // The ends may come in either order, and intervals that only touch count as overlapping.
    const double amin = std::min(a[0], a[1]), amax = std::max(a[0], a[1]);
    const double bmin = std::min(b[0], b[1]), bmax = std::max(b[0], b[1]);
    return !(bmin > amax || amin > bmax);
}

bool intervalIntersection(const double a[2], const double b[2], double out[2])
{
    if (!intervalsOverlap(a, b))
        return false;
    const double amin = std::min(a[0], a[1]), amax = std::max(a[0], a[1]);
    const double bmin = std::min(b[0], b[1]), bmax = std::max(b[0], b[1]);
    // For {5, 1} and {4, 9} this gives 4 and 5; out is written in ascending order, and not at all
    // without an overlap.
    out[0] = std::max(amin, bmin);
    out[1] = std::min(amax, bmax);
    return true;
}

namespace {

void siftDown(T2DVECF* a, int64_t lo, int64_t k, int64_t last)
{
    const T2DVECF v = a[k];
    for (;;) {
        // The heap's root is at lo, not 0, so the children of k are 2k - lo + 1 and the one after.
        // With lo = 10 the root has children 11 and 12, and 11 has 13 and 14. Indices are 64-bit
        // because doubling a large uint32_t would wrap.
        int64_t child = 2 * k - lo + 1;
        if (child > last)
            break;
        if (child + 1 <= last && lessXY(a[child], a[child + 1]))
            ++child;
        if (lessXY(a[child], v))
            break;
        a[k] = a[child];
        k = child;
    }
    a[k] = v;
}

}  // namespace

void heapSortXY(T2DVECF* items, uint32_t lo, uint32_t hi)
{
    if (!items || hi <= lo)
        return;
    const int64_t l = lo, h = hi;
    // The middle is at or just after the last parent, and a leaf is left in place. k must be
    // signed, as the loop ends at -1 when l is 0.
    for (int64_t k = (l + h) / 2; k >= l; --k)
        siftDown(items, l, k, h);
    for (int64_t last = h; last > l; --last) {
        // The root is the largest remaining item, so swapping it to the end builds ascending order
        // from the back.
        std::swap(items[l], items[last]);
        siftDown(items, l, l, last - 1);
    }
}

void quickSortByKey(TKEYIDX* items, uint32_t lo, uint32_t hi)
{
    if (!items || hi <= lo)
        return;
    gk_detail::quickSort(items, int64_t(lo), int64_t(hi),
                         [](const TKEYIDX& a, const TKEYIDX& b) { return a.key < b.key; });
}
