// The direction block of the result: coverage, common range, the outer
// point in the middle direction, its frame and matrix, and the covered list.
#include <cmath>
#include <new>

#include "geokernel/gkFrames.h"
#include "geokernel/gkVector.h"
#include "ucLands.h"
#include "ucOptimisation.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;

bool counted(const COptimisation& o, uint32_t t) { return o.cutOk || o.acceptedBits.test(t); }

// Mean centroid of the covered roi entries (repeats count each time); of all
// entries when nothing is covered, so that the placement stays finite.
T3DVECF centreOf(const COptimisation& o)
{
    // The centroids of the entries taken, each times weight, added up.
    auto sumOf = [&](bool all, double weight, uint32_t& n) {
        T3DVECF sum{0, 0, 0};
        n = 0;
        for (uint32_t i = 0; i < o.roi.count; ++i) {
            const uint32_t t = o.roi.items[i];
            if (all || counted(o, t)) {
                T3DVECF c = centroidOf(o.mesh, t);
                if (weight != 1.0)
                    scaleInPlace3d(c, weight);
                addInPlace3d(sum, c);
                ++n;
            }
        }
        return sum;
    };
    uint32_t n = 0;
    T3DVECF sum = sumOf(false, 1.0, n);
    const bool all = n == 0;
    if (all)
        sum = sumOf(true, 1.0, n);
    scaleInPlace3d(sum, 1.0 / n);
    if (std::isfinite(sum.x) && std::isfinite(sum.y) && std::isfinite(sum.z))
        return sum;
    // Centroids near the largest double add up beyond it; their mean does not.
    return sumOf(all, 1.0 / n, n);
}

// The farthest point ahead of c where the ray along d meets the mesh; c when none.
T3DVECF farthestHit(const COptimisation& o, const T3DVECF& c, const T3DVECF& d)
{
    CIdxListOwner hits;
    if (!allocIdxList(hits.l, o.mesh.triangleCount) || !o.tree.collectRayHits(c, d, hits.l))
        throw std::bad_alloc();
    T3DVECF p = c;
    for (uint32_t k = 0; k < hits.l.count; ++k) {
        const uint32_t t = hits.l.items[k];
        const T3DVECF tri[3] = {cornerOf(o.mesh, t, 0), cornerOf(o.mesh, t, 1), cornerOf(o.mesh, t, 2)};
        T3DVECF hit;
        if (rayTriangleSide(tri, p, d, hit) == '-')
            p = hit;
    }
    return p;
}

void put(double* out, const T3DVECF& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

}  // namespace

void writeDirection(const COptimisation& o, TUcRes& res, CStageReport& rep)
{
    const CBitVector& coveredBits = o.cutOk ? o.roiBits : o.acceptedBits;
    const double r = double(o.roiBits.count());
    const double ratio = double(coveredBits.count()) / r;
    const double lower = o.common[0], upper = o.common[1];
    const double m = (lower + upper) * 0.5;
    const T3DVECF d{std::cos(m * kDegToRad), std::sin(m * kDegToRad), 0.0};
    const T3DVECF c = centreOf(o);
    const T3DVECF p = farthestHit(o, c, d);
    T3DVECF outer, inward, step;
    scale3d(step, o.prm.f_len, d);
    add3d(outer, p, step);
    scale3d(inward, -1.0, d);

    rep.begin("save(out) :: result files");
    CIdxListOwner covered;
    if (!listFromBits(coveredBits, covered.l))
        throw std::bad_alloc();
    TFRAME frame{};
    frameFromPlane(TPLANE{outer, d}, frame);

    // Nothing can fail from here on: the block is written whole.
    const double span = o.initial[1] - o.initial[0];
    res.coverRatio = ratio;
    res.coverPercent = ratio * 100.0;
    res.coverOk = res.coverPercent >= o.prm.f_vis ? 1 : 0;
    res.rangePercent = span != 0.0 ? (upper - lower) / span * 100.0 : 0.0;
    res.rangeFrom = lower;
    res.rangeTo = upper;
    res.outerPoint = outer;
    res.inwardDir = inward;
    res.axisStart = outer;
    T3DVECF back;
    scale3d(back, o.prm.f_len, inward);
    add3d(res.axisEnd, outer, back);
    const T3DVECF* axes[4] = {&frame.u, &frame.w, &frame.n, &frame.origin};
    for (int k = 0; k < 4; ++k)
        put(res.axisFrame + 3 * k, *axes[k]);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            res.axisMatrix[4 * row + col] = res.axisFrame[3 * col + row];
    res.axisMatrix[12] = res.axisMatrix[13] = res.axisMatrix[14] = 0.0;
    res.axisMatrix[15] = 1.0;
    TSECTOR& s = res.commonSection;
    s.from = lower;
    s.to = upper;
    s.apex = outer;
    s.dirFrom = {std::cos(lower * kDegToRad), std::sin(lower * kDegToRad), 0.0};
    s.dirTo = {std::cos(upper * kDegToRad), std::sin(upper * kDegToRad), 0.0};
    s.length = o.prm.f_rad;
    res.covered = covered.l;
    initIdxList(covered.l);
    rep.end();
}
