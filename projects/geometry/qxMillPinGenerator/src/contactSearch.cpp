// Contacts between parts whose outlines overlap: the overlapping pairs, and
// per piece of a pair's intersection one chain, one stretch and one link for
// each of the two parts.
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "edgeDecompose.h"
#include "geokernel/gkArcLength.h"
#include "geokernel/gkBox2d.h"
#include "pinWork.h"
#include "qxMillPinGenerator/pinStatus.h"
#include "region2d.h"

namespace {

using pinStatus::contacts;

T2DPOLY outlinePoints(const T2DEPOLY& e) { return {e.points, e.pointCount}; }

// 1 the intersection of a and b is not empty, 0 it is, -1 the region
// operation failed.
int regionIntersection(const T2DEPOLY& a, const T2DEPOLY& b, T2DEPOLY* outline)
{
    // The region's box is the union of both outlines' boxes, widened by five resolutions. The
    // parameters must be complete before setParams. outline may be null when only the yes or no
    // matters; when given, it is requested even if the intersection turns out empty.
    TRegionParams r;
    regionParamsFromPinParams(r, pinParams());
    std::strcpy(r.modeName, "int");
    double boxA[4], boxB[4];
    polyBox(boxA, outlinePoints(a));
    polyBox(boxB, outlinePoints(b));
    box2dUnion(r.box, boxA, boxB);
    const double grow = 5 * pinParams().resolution;
    box2dInflate(r.box, &grow);
    if (!fitRegionGrid(r))
        return -1;
    CRegion2D region;
    region.setParams(r);
    if (!region.build(a, b))
        return -1;
    if (outline && !region.contour(*outline))
        return -1;
    return region.isEmpty() ? 0 : 1;
}

// Boxes are {min x, min y, max x, max y}. Boxes that only touch count as overlapping, which leaves
// the decision to the region test.
bool boxesOverlap(const double a[4], const double b[4])
{
    return !(a[0] > b[2] || b[0] > a[2] || a[1] > b[3] || b[1] > a[3]);
}

// Projection of a chain end onto contour c: toward the centroid for kind 0,
// to the nearest point otherwise (also when the ray misses).
void projectEnd(const T2DVECF& x, const T2DPOLY& c, const T2DVECF& centroid, int32_t kind, T2DVECF& at,
                uint32_t& edge)
{
    if (kind == 0) {
        // The ray is a start point and a direction, not two points.
        const T2DVECF ray[2] = {x, {centroid.x - x.x, centroid.y - x.y}};
        if (rayPolygonFirstHit(ray, c, at, edge))
            return;
    }
    closestPointOnClosedPolyline(x, c, at, edge);
}

// Walks the contour forward from the projection of first to that of last. With n = 10, iF = 8 and
// iE = 1, iE becomes 11 and points 9, 0 and 1 go between the two projections, five entries as
// reserved. Equal edge indices give the two projections alone. The walk's direction relies on
// orientAll having turned the contour counter-clockwise.
TPointList stretchBetween(const T2DVECF& first, const T2DVECF& last, const T2DPOLY& c, const T2DVECF& centroid,
                          int32_t kind)
{
    T2DVECF pf, pe;
    uint32_t iF = 0, iE = 0;
    projectEnd(first, c, centroid, kind, pf, iF);
    projectEnd(last, c, centroid, kind, pe, iE);
    const uint32_t n = c.count;
    if (iE < iF)
        iE += n;
    TPointList s;
    s.reserve(iE - iF + 2);
    s.push_back(pf);
    for (uint32_t i = iF + 1; i <= iE; ++i)
        s.push_back(c.points[i % n]);
    s.push_back(pe);
    return s;
}

// Owns the three arrays groupEqualValues fills, so that each early return in contactsOfPair frees
// them. Like the holders below, it must not be copied, since two objects would then free the same
// arrays.
struct Groups
{
    int32_t** lists = nullptr;
    int32_t* values = nullptr;
    uint32_t* sizes = nullptr;
    uint32_t count = 0;
    ~Groups() { freeGroups(lists, values, sizes); }
};

struct EdgePolyArray
{
    T2DEPOLY* items = nullptr;
    uint32_t count = 0;
    ~EdgePolyArray() { freeEdgePolyArray(&items, &count); }
};

struct PolyArray
{
    T2DPOLY* items = nullptr;
    uint32_t count = 0;
    ~PolyArray() { freePolyArray(&items, &count); }
};

struct OwnedEdgePoly
{
    T2DEPOLY e;
    // Initialised at once, because the destructor clears e even when nothing was ever stored in
    // it.
    OwnedEdgePoly() { initEdgePoly(e); }
    ~OwnedEdgePoly() { clearEdgePoly(e); }
};

// The contact of one group of component edges: its longest chain, and the
// stretch of the part's contour between the projections of its ends.
int groupContact(const T2DEPOLY& component, const int32_t* edges, uint32_t size, const T2DPOLY& contour,
                 int32_t kind, TPointList& chain, TPointList& stretch)
{
    std::vector<uint32_t> indices(edges, edges + size);
    OwnedEdgePoly sub;
    if (!edgePolySubset(component, sub.e, indices.data(), size))
        return int(contacts::groupSubset);
    PolyArray chains;
    if (!edgePolyChains(sub.e, &chains.items, &chains.count))
        return int(contacts::groupChains);
    if (chains.count == 0)
        return int(contacts::noChain);
    uint32_t best = 0;
    // Longest means most points, not greatest length; the first of equals stays chosen.
    for (uint32_t c = 1; c < chains.count; ++c)
        if (chains.items[c].count > chains.items[best].count)
            best = c;
    const T2DPOLY& longest = chains.items[best];
    if (longest.count == 0)
        return int(contacts::emptyChain);
    chain.assign(longest.points, longest.points + longest.count);
    // A contour without points has no stretch to give.
    if (!contour.points || contour.count == 0)
        return int(contacts::noContour);
    T2DVECF centroid;
    polyCentroid(centroid, contour);
    stretch = stretchBetween(chain.front(), chain.back(), contour, centroid, kind);
    return 0;
}

// Traces the intersection of outlines t and k and looks for a contact in each component that
// borders on both. Labelling each outline's edges with its part index beforehand is what lets a
// component's edges be sorted by the part they came from. A failure returns at once and leaves the
// contacts of earlier components in work.
int contactsOfPair(TPinCtx& ctx, TPinWork& work, uint32_t t, uint32_t k)
{
    const int32_t lt = int32_t(t), lk = int32_t(k);
    setEdgeLabels(ctx.outlines[t], &lt);
    setEdgeLabels(ctx.outlines[k], &lk);
    bool ok = false;
    OwnedEdgePoly g;
    // g takes over the result and releases it; the value replaced here was only initialised.
    g.e = intersectOutlines(ctx.outlines[t], ctx.outlines[k], &ok);
    if (ok && g.e.edgeCount == 0)
        return 0;  // touching only: nothing to trace
    EdgePolyArray parts;
    if (!edgePolyComponents(g.e, &parts.items, &parts.count))
        return int(contacts::components);
    for (uint32_t c = 0; c < parts.count; ++c) {
        T2DEPOLY& comp = parts.items[c];
        // The chains are oriented first and the component is then turned counter-clockwise, so
        // that a chain's first and last points suit the forward walk in stretchBetween.
        if (!orientEdgeChains(comp))
            return int(contacts::chainOrientation);
        if (edgePolyOrientation(comp) < 0 && !reverseEdges(comp))
            return int(contacts::componentOrientation);
        Groups groups;
        if (!comp.edgeLabels ||
            groupEqualValues(comp.edgeLabels, comp.edgeCount, &groups.lists, &groups.values, &groups.sizes,
                             &groups.count) != 0)
            return int(contacts::edgeGroups);
        bool hasT = false, hasK = false;
        for (uint32_t q = 0; q < groups.count; ++q) {
            hasT |= groups.values[q] == lt;
            hasK |= groups.values[q] == lk;
        }
        // A component edged by one part alone has no second side to link, as when one outline lies
        // wholly inside the other.
        if (!hasT || !hasK)
            continue;
        const size_t beforeT = work.stretches[t].size(), beforeK = work.stretches[k].size();
        // Both sides are traced before either is stored: a side that fails must not leave the
        // other with a contact that has no link, or a part's lists would no longer run parallel.
        struct Side
        {
            uint32_t part;
            TPointList chain, stretch;
        };
        std::vector<Side> sides;
        for (uint32_t q = 0; q < groups.count; ++q) {
            const int32_t label = groups.values[q];
            if (label != lt && label != lk)
                continue;
            Side side{uint32_t(label), {}, {}};
            const int status = groupContact(comp, groups.lists[q], groups.sizes[q], ctx.contour(side.part),
                                            ctx.kinds[side.part], side.chain, side.stretch);
            if (status != 0)
                return status;
            sides.push_back(std::move(side));
        }
        for (Side& side : sides) {
            work.chains[side.part].push_back(std::move(side.chain));
            work.stretches[side.part].push_back(std::move(side.stretch));
        }
        // Each link names the partner part and the index of the contact just stored there. If part
        // 2 already had one stretch and part 5 none, links[2] gets {5, 0} and links[5] gets {2,
        // 1}.
        if (work.stretches[t].size() == beforeT + 1 && work.stretches[k].size() == beforeK + 1) {
            work.links[t].push_back({lk, int32_t(work.stretches[k].size() - 1)});
            work.links[k].push_back({lt, int32_t(work.stretches[t].size() - 1)});
        }
    }
    return 0;
}

// Checks, reset of the contact fields and the orientation of every outline
// and contour.
int prepare(const TPinCtx& ctx)
{
    // Equal counts let the later steps index contours and outlines by part number. Nothing has
    // been changed yet when one of these checks fails.
    if (ctx.contours.size() != ctx.partCount)
        return int(contacts::contourCount);
    if (ctx.outlines.size() != ctx.partCount)
        return int(contacts::outlineCount);
    if (ctx.givenPins.size() != ctx.partCount)
        return int(contacts::givenPinCount);
    if (ctx.partCount == 0)
        return int(contacts::noParts);
    return 0;
}

// Clears what an earlier search left in work, then turns outlines and contours in ctx itself, so
// whatever uses ctx afterwards sees the new order too.
int orientAll(TPinCtx& ctx, TPinWork& work)
{
    work.hasContacts = false;
    work.chains.clear();
    work.stretches.clear();
    work.links.clear();
    work.hasPairs = false;
    work.pairs.clear();
    for (T2DEPOLY& e : ctx.outlines)
        if (edgePolyOrientation(e) < 0 && !reverseEdges(e))
            return int(contacts::outlineOrientation);
    for (TPointList& c : ctx.contours)
        if (polyOrientation(polyView(c)) < 0) {
            T2DPOLY v = polyView(c);
            if (!reversePoly(v))
                return int(contacts::contourOrientation);
        }
    return 0;
}

int overlapOf(const TPinCtx& ctx, const std::vector<std::array<double, 4>>& boxes, uint32_t a, uint32_t b,
              bool& overlap)
{
    overlap = false;
    // The box test spares parts that lie apart the far costlier region operation. The caller may
    // use overlap only when 0 is returned.
    if (!boxesOverlap(boxes[a].data(), boxes[b].data()))
        return 0;
    const int r = regionIntersection(ctx.outlines[a], ctx.outlines[b], nullptr);
    if (r < 0)
        return int(contacts::overlapTest);
    overlap = r == 1;
    return 0;
}

int contactsOfPairs(TPinCtx& ctx, TPinWork& work)
{
    const uint32_t n = ctx.partCount;
    // Every part gets a list, possibly an empty one, so hasContacts tells that these lists are set
    // up, not that a contact was found.
    work.chains.assign(n, {});
    work.stretches.assign(n, {});
    work.links.assign(n, {});
    work.hasContacts = true;
    for (const TPinLink& pair : work.pairs) {
        const int status = contactsOfPair(ctx, work, uint32_t(pair.part), uint32_t(pair.index));
        if (status != 0)
            return status;
    }
    return 0;
}

std::vector<std::array<double, 4>> outlineBoxes(const TPinCtx& ctx)
{
    std::vector<std::array<double, 4>> boxes(ctx.partCount);
    for (uint32_t i = 0; i < ctx.partCount; ++i)
        polyBox(boxes[i].data(), outlinePoints(ctx.outlines[i]));
    return boxes;
}

}  // namespace

// A failed region operation reads as no overlap here, whereas overlapOf reports it as an error.
bool outlinesOverlap(const T2DEPOLY& a, const T2DEPOLY& b) { return regionIntersection(a, b, nullptr) == 1; }

// The caller owns the result and releases it with clearEdgePoly. On failure it is an empty,
// initialised polygon, so only ok tells a failure from an empty intersection; ok may be null.
T2DEPOLY intersectOutlines(const T2DEPOLY& a, const T2DEPOLY& b, bool* ok)
{
    T2DEPOLY out;
    initEdgePoly(out);
    const int r = regionIntersection(a, b, &out);
    if (r < 0) {
        clearEdgePoly(out);
        initEdgePoly(out);
    }
    if (ok)
        *ok = r >= 0;
    return out;
}

// Pairs the part at partIndex with each part it overlaps, itself always first in the pair. The
// contact lists are sized for all parts, but only this part and its partners receive entries.
int contactsOfPart(TPinCtx& ctx, TPinWork& work)
{
    if (ctx.partIndex < 0)
        return int(contacts::wrongMode);
    if (const int status = prepare(ctx))
        return status;
    if (const int status = orientAll(ctx, work))
        return status;
    const uint32_t p = uint32_t(ctx.partIndex);
    // This has to precede the loop below, where p serves as an index.
    if (p >= ctx.partCount)
        return int(contacts::partIndex);
    const auto boxes = outlineBoxes(ctx);
    work.hasPairs = true;
    for (uint32_t j = 0; j < ctx.partCount; ++j) {
        if (j == p)
            continue;
        bool overlap = false;
        if (const int status = overlapOf(ctx, boxes, p, j, overlap))
            return status;
        if (overlap)
            work.pairs.push_back({int32_t(p), int32_t(j)});
    }
    return contactsOfPairs(ctx, work);
}

int contactsOfAllParts(TPinCtx& ctx, TPinWork& work)
{
    if (ctx.partIndex >= 0)
        return int(contacts::wrongMode);
    if (const int status = prepare(ctx))
        return status;
    // Tested before orientAll, so a call refused here leaves work and ctx as they were.
    if (!work.hasActive || work.activeParts.empty())
        return int(contacts::noActiveParts);
    if (work.activeParts.size() != ctx.partCount)
        return int(contacts::activePartCount);
    if (const int status = orientAll(ctx, work))
        return status;
    const auto boxes = outlineBoxes(ctx);
    work.hasPairs = true;
    // With k below j each pair is visited once, the higher index first. With three parts and only
    // part 1 active, (1, 0) and (2, 1) are tested and (2, 0) is skipped.
    for (uint32_t j = 0; j < ctx.partCount; ++j)
        for (uint32_t k = 0; k < j; ++k) {
            if (!work.activeParts[j] && !work.activeParts[k])
                continue;
            bool overlap = false;
            if (const int status = overlapOf(ctx, boxes, j, k, overlap))
                return status;
            if (overlap)
                work.pairs.push_back({int32_t(j), int32_t(k)});
        }
    return contactsOfPairs(ctx, work);
}
