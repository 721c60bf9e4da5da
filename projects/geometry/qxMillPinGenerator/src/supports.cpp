// Supports across contacts: one pass over the linked contacts, each handled
// once from the side of the lower part index; supports at the middles of the
// two stretches, or at the given pins of a part of kind 1.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "geokernel/gkArcLength.h"
#include "pinSimplex.h"
#include "pinVector.h"
#include "pinWork.h"
#include "qxMillPinGenerator/pinStatus.h"
#include "searchObjectives.h"

namespace {

// More candidates than this along one contact: the nearest ones to the
// reference point are searched (2^20 subsets at most).
constexpr uint32_t kMaxSubsetCandidates = 20;

double distance(const T2DVECF& a, const T2DVECF& b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct Lengths
{
    std::unique_ptr<double[]> table;
    double total = 0.0;
};

// The length routine hands its table back through the raw pointer t; reset takes it over, so the
// table lives exactly as long as the Lengths value.
Lengths openLengths(const TPointList& s)
{
    double* t = nullptr;
    Lengths l;
    l.total = polylineArcLengths(polyView(s), t);
    l.table.reset(t);
    return l;
}

// Arc length of the point of s nearest to q.
double positionOn(const TPointList& s, const double* table, const T2DVECF& q)
{
    T2DVECF nearest;
    uint32_t seg = 0;
    closestPointOnPolyline(q, polyView(s), nearest, seg);
    return table[seg] + distance(s[seg], nearest);
}

// Closed counterpart of positionOn: the table entry of the nearest edge's first point plus the
// distance along that edge. An edge starting at length 12 with the nearest point 3 along it gives
// 15.
double positionOnClosed(const T2DPOLY& c, const double* table, const T2DVECF& q)
{
    T2DVECF nearest;
    uint32_t edge = 0;
    closestPointOnClosedPolyline(q, c, nearest, edge);
    return table[edge] + distance(c.points[edge], nearest);
}

T2DVECF pointAt(const TPointList& s, const double* table, double t)
{
    T2DVECF p;
    return polylinePointAt(p, polyView(s), table, &t);
}

struct Window
{
    double lo, hi;
};

// Both ends are clamped to the stretch, so near an end the window gets shorter instead of
// shifting. Centre 9, half 1.5 and length 10 give 7.5..10; on a stretch of length 2, centre 1
// gives the whole 0..2.
Window around(double centre, double half, double length)
{
    return {std::clamp(centre - half, 0.0, length), std::clamp(centre + half, 0.0, length)};
}

// The closest pair of points on s1 in w1 and s2 in w2 from the planar simplex.
T2DSEG refinedSupport(const TPointList& s1, const Lengths& l1, Window w1, const TPointList& s2, const Lengths& l2,
                      Window w2)
{
    // The two unknowns are arc lengths, the first along s1 and the second along s2. The windows
    // travel as bounds in the context, and the objective returns DBL_MAX outside them.
    TPolylinePairContext ctx{w1.lo, w1.hi, w2.lo, w2.hi, polyView(s1), polyView(s2), l1.table.get(), l2.table.get()};
    double v[6];
    for (int k = 0; k < 3; ++k) {
        const double f = 0.25 * (k + 1);
        v[2 * k] = w1.lo + f * (w1.hi - w1.lo);
        v[2 * k + 1] = w2.lo + f * (w2.hi - w2.lo);
    }
    TSimplex2dParams params;
    T2DVECF best;
    simplex2d(best, v, polylinePairDistance, &ctx, params);
    // best holds the two arc lengths, not a position in the plane; x is turned into a point on s1
    // and y into a point on s2.
    return {pointAt(s1, l1.table.get(), best.x), pointAt(s2, l2.table.get(), best.y)};
}

// The subset of candidates whose directions from r come closest to angle
// apart (c <= 35), then the most even and nearest; otherwise the nearest
// single one.
std::vector<T2DSEG> bestSubset(std::vector<T2DSEG> cand, const T2DVECF& r, double angle)
{
    // The search below doubles with each candidate, hence the cut. After the nearest ones are
    // picked their indices are sorted again, because the angles are taken between consecutive
    // candidates and need the original order along the contact.
    if (cand.size() > kMaxSubsetCandidates) {
        std::vector<size_t> order(cand.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t x, size_t y) { return distance(cand[x].a, r) < distance(cand[y].a, r); });
        order.resize(kMaxSubsetCandidates);
        std::sort(order.begin(), order.end());
        std::vector<T2DSEG> kept;
        for (const size_t i : order)
            kept.push_back(cand[i]);
        cand = std::move(kept);
    }
    const uint32_t n = uint32_t(cand.size());
    double bestC = DBL_MAX, bestV = DBL_MAX, bestM = DBL_MAX;
    bool multiTaken = false;
    uint32_t bestMask = 0;
    std::vector<uint32_t> members;
    // Bit k of mask selects candidate k, so mask 5 stands for candidates 0 and 2, and members come
    // out in ascending order. With no candidates the loop does not run and the result is empty.
    for (uint32_t mask = 1; mask < (uint32_t(1) << n); ++mask) {
        members.clear();
        for (uint32_t k = 0; k < n; ++k)
            if (mask & (uint32_t(1) << k))
                members.push_back(k);
        double sum = 0.0;
        for (const uint32_t k : members)
            sum += distance(r, cand[k].a);
        const double m = sum / members.size();
        double var = 0.0;
        for (const uint32_t k : members) {
            const double d = distance(r, cand[k].a) - m;
            var += d * d;
        }
        // v is the spread of the distances relative to their mean, so it does not depend on scale:
        // distances 4 and 6 have mean 5 and deviation 1, giving 0.2.
        const double v = std::sqrt(var / members.size()) / m;
        if (members.size() == 1) {
            // A single candidate competes on distance alone, and only until a larger subset has
            // been accepted. bestC stays DBL_MAX up to then, so the first subset within the 35
            // degree limit replaces any single one, however near.
            if (!multiTaken && m <= bestM) {
                bestM = m;
                bestMask = mask;
            }
            continue;
        }
        double dev = 0.0;
        for (size_t k = 1; k < members.size(); ++k) {
            const T2DVECF& g = cand[members[k]].a;
            const T2DVECF& h = cand[members[k - 1]].a;
            // The later member is the first argument and the earlier one the second, so the angle
            // depends on the order of cand; reversing the list would change the angles and with
            // them the chosen subset.
            const double alpha = ccwAngleDeg({g.x - r.x, g.y - r.y}, {h.x - r.x, h.y - r.y});
            dev += (alpha - angle) * (alpha - angle);
        }
        const double c = std::sqrt(dev / double(members.size() - 1));
        // c is the root mean square deviation of the consecutive angles from the wanted one. For
        // angle 60 and three members 50 and 80 degrees apart, dev is 100 + 400 and c is sqrt(250),
        // about 15.8, which is admissible. The exact comparisons rank by c first, then by v, then
        // by m; on a full tie the later mask wins.
        if (c <= 35.0 && (c < bestC || (c == bestC && (v < bestV || (v == bestV && m <= bestM))))) {
            bestC = c;
            bestV = v;
            bestM = m;
            bestMask = mask;
            multiTaken = true;
        }
    }
    std::vector<T2DSEG> chosen;
    for (uint32_t k = 0; k < n; ++k)
        if (bestMask & (uint32_t(1) << k))
            chosen.push_back(cand[k]);
    return chosen;
}

// Needs a non-empty list, since index 0 is returned as the starting choice; callers test for that
// first. Of equally near candidates the first is taken.
size_t nearestTo(const std::vector<T2DSEG>& cand, const T2DVECF& p)
{
    size_t best = 0;
    for (size_t k = 1; k < cand.size(); ++k)
        if (distance(cand[k].a, p) < distance(cand[best].a, p))
            best = k;
    return best;
}

// Candidate pairs of both parts, nearest first, each candidate used once and no
// two pairs crossing; in the order they are accepted.
std::vector<std::pair<size_t, size_t>> nonCrossingPairs(const std::vector<T2DSEG>& ci, const std::vector<T2DSEG>& cf)
{
    struct Pair
    {
        size_t x, y;
        double d;
    };
    std::vector<Pair> all;
    for (size_t x = 0; x < ci.size(); ++x)
        for (size_t y = 0; y < cf.size(); ++y)
            all.push_back({x, y, distance(ci[x].a, cf[y].a)});
    // Pairs are taken greedily by distance, and ties keep the order in which they were listed. The
    // first pair is always accepted, so two non-empty lists give at least one pair, but there may
    // be fewer pairs than candidates: with two on each side, accepting (0, 1) first rules out (1,
    // 0) as crossing and uses up the others.
    std::stable_sort(all.begin(), all.end(), [](const Pair& a, const Pair& b) { return a.d < b.d; });
    std::vector<uint8_t> usedI(ci.size(), 0), usedF(cf.size(), 0);
    std::vector<std::pair<size_t, size_t>> accepted;
    for (const Pair& p : all) {
        if (usedI[p.x] || usedF[p.y])
            continue;
        bool crosses = false;
        // Two pairs cross when their order on one side is the reverse of that on the other. With
        // (1, 1) accepted, (0, 2) crosses it and (2, 2) does not. This holds only if both lists
        // run in the same sense along the contact, which the caller arranges by reversing cf.
        for (const auto& [ax, ay] : accepted)
            crosses |= (p.x < ax && ay < p.y) || (ax < p.x && p.y < ay);
        if (crosses)
            continue;
        usedI[p.x] = usedF[p.y] = 1;
        accepted.emplace_back(p.x, p.y);
    }
    return accepted;
}

// The order of the tests matters: the part indices and the vector sizes are verified before
// contours[i] and contours[f] are read. The first failing test decides the status; 0 means that
// all passed.
int contactInputStatus(const TPinCtx& ctx, uint32_t i, uint32_t f, const TPointList& s1, const TPointList& s2)
{
    if (i >= ctx.partCount)
        return int(pinStatus::contactSupports::firstPartIndex);
    if (f >= ctx.partCount)
        return int(pinStatus::contactSupports::secondPartIndex);
    if (ctx.contours.size() != ctx.partCount)
        return int(pinStatus::contactSupports::contourCount);
    if (ctx.givenPins.size() != ctx.partCount)
        return int(pinStatus::contactSupports::givenPinCount);
    if (ctx.contours[i].empty())
        return int(pinStatus::contactSupports::firstContourEmpty);
    if (ctx.contours[f].empty())
        return int(pinStatus::contactSupports::secondContourEmpty);
    if (s1.empty())
        return int(pinStatus::contactSupports::firstStretchEmpty);
    if (s2.empty())
        return int(pinStatus::contactSupports::secondStretchEmpty);
    return 0;
}

}  // namespace

// Expresses a stretch as one or two arc-length intervals on the part's closed contour by locating
// its first and last point there. Two are needed when the stretch runs over the contour's starting
// point. The caller provides room for four values, of which only the first 2 * count are set; on
// failure count is 0.
int contactArcInterval(const TPinCtx& ctx, uint32_t part, const TPointList& stretch, double intervals[4],
                       uint32_t& count)
{
    count = 0;
    if (part >= ctx.partCount)
        return int(pinStatus::arcInterval::partIndex);
    if (ctx.contours.size() != ctx.partCount)
        return int(pinStatus::arcInterval::contourCount);
    const T2DPOLY c = ctx.contour(part);
    if (!c.points)
        return int(pinStatus::arcInterval::noContour);
    if (stretch.empty())
        return int(pinStatus::arcInterval::emptyStretch);
    double* raw = nullptr;
    const double perimeter = closedPolylineArcLengths(c, raw);
    std::unique_ptr<double[]> table(raw);
    if (!table)
        return int(pinStatus::arcInterval::noContour);
    const double s = positionOnClosed(c, table.get(), stretch.front());
    double e = positionOnClosed(c, table.get(), stretch.back());
    // An end on the contour's starting point has length 0 as well as the full perimeter. The
    // perimeter is used, so with perimeter 100 a stretch from 80 to 0 stays the single interval
    // 80..100.
    if (e == 0.0)
        e = perimeter;
    if (s <= e) {
        intervals[0] = s, intervals[1] = e;
        count = 1;
    } else {
        // The stretch passes the starting point: with perimeter 100, s = 90 and e = 10 it becomes
        // 90..100 followed by 0..10, in the order of travel.
        intervals[0] = s, intervals[1] = perimeter, intervals[2] = 0.0, intervals[3] = e;
        count = 2;
    }
    return 0;
}

// Picks the part's given pins whose nearest contour position lies on the stretch and returns them
// in the order in which the stretch meets them. bestSubset and nonCrossingPairs both rely on this
// order. Finding no pins is not an error: the status is 0 and out is empty.
int supportCandidates(const TPinCtx& ctx, uint32_t part, const TPointList& stretch, std::vector<T2DSEG>& out)
{
    out.clear();
    double iv[4];
    uint32_t count = 0;
    if (contactArcInterval(ctx, part, stretch, iv, count) != 0)
        return int(pinStatus::candidates::arcInterval);
    if (count == 0)
        return int(pinStatus::candidates::noInterval);
    if (count > 2)
        return int(pinStatus::candidates::tooManyIntervals);
    const T2DPOLY c = ctx.contour(part);
    if (c.count == 0)
        return int(count == 1 ? pinStatus::candidates::oneIntervalNoContour : pinStatus::candidates::twoIntervalsNoContour);
    double* raw = nullptr;
    closedPolylineArcLengths(c, raw);
    std::unique_ptr<double[]> table(raw);
    if (!table)
        return int(count == 1 ? pinStatus::candidates::oneIntervalNoContour : pinStatus::candidates::twoIntervalsNoContour);
    for (uint32_t k = 0; k < count; ++k) {
        std::vector<std::pair<double, T2DSEG>> hits;
        for (const T2DSEG& pin : ctx.givenPins[part]) {
            const double x = positionOnClosed(c, table.get(), pin.a);
            // Half-open, so a pin on the common border of two intervals cannot be counted twice; a
            // pin exactly at an interval's end is left out.
            if (iv[2 * k] <= x && x < iv[2 * k + 1])
                hits.emplace_back(x, pin);
        }
        // Sorting is done within each interval and not over all hits, which keeps the order across
        // the starting point. For intervals 90..100 and 0..10, pins at 4, 95 and 92 come out as
        // 92, 95, 4.
        std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& h : hits)
            out.push_back(h.second);
    }
    return 0;
}

// Chooses the supports of one contact according to the kinds of its two parts. Without given pins
// a single support joins the middles of the stretches; otherwise each chosen pin fixes the centre
// of a search window on its own stretch, and refinedSupport looks for a short connection within
// the windows. The outputs are cleared first and each error return comes before the first support
// is added, so a failed call leaves them empty.
int buildContactSupports(const TPinCtx& ctx, const TPinWork&, uint32_t i, uint32_t f, const TPointList& s1,
                         const TPointList& s2, std::vector<T2DSEG>& halvesI, std::vector<T2DSEG>& halvesF,
                         std::vector<std::pair<uint32_t, uint32_t>>& pairs)
{
    halvesI.clear();
    halvesF.clear();
    pairs.clear();
    if (const int status = contactInputStatus(ctx, i, f, s1, s2); status != 0)
        return status;
    const Lengths l1 = openLengths(s1), l2 = openLengths(s2);
    const T2DVECF m1 = pointAt(s1, l1.table.get(), l1.total / 2), m2 = pointAt(s2, l2.table.get(), l2.total / 2);
    // Each support is stored twice, once per part, with the ends swapped so that a lies on the
    // owning part's stretch. Both lists grow together, so the pair holds the same index twice.
    const auto add = [&](const T2DSEG& s) {
        pairs.emplace_back(uint32_t(halvesI.size()), uint32_t(halvesF.size()));
        halvesI.push_back(s);
        halvesF.push_back({s.b, s.a});
    };
    const int32_t ki = ctx.kinds[i], kf = ctx.kinds[f];
    const auto on1 = [&](const T2DVECF& q) { return positionOn(s1, l1.table.get(), q); };
    const auto on2 = [&](const T2DVECF& q) { return positionOn(s2, l2.table.get(), q); };
    if (ki == 0 && kf == 0) {
        add({m1, m2});
    } else if (ki == 0 && kf == 1) {
        std::vector<T2DSEG> cand;
        if (supportCandidates(ctx, f, s2, cand) != 0)
            return int(pinStatus::contactSupports::candidates);
        // Without pins on the stretch the middles are joined, and the loop below then runs over
        // the empty list and adds nothing more.
        if (cand.empty())
            add({m1, m2});
        for (const T2DSEG& g : cand.empty() ? cand : bestSubset(cand, m1, ctx.partSets[f].pinAngle))
            add(refinedSupport(s1, l1, around(l1.total / 2, 1.5, l1.total), s2, l2, around(on2(g.a), 1.5, l2.total)));
    } else if (ki == 1 && kf == 0) {
        std::vector<T2DSEG> cand;
        if (supportCandidates(ctx, i, s1, cand) != 0)
            return int(pinStatus::contactSupports::candidates);
        if (cand.empty())
            add({m1, m2});
        for (const T2DSEG& g : cand.empty() ? cand : bestSubset(cand, m2, ctx.partSets[f].pinAngle))
            add(refinedSupport(s1, l1, around(on1(g.a), 1.5, l1.total), s2, l2, around(l2.total / 2, 1.5, l2.total)));
    } else if (ki == 1 && kf == 1) {
        std::vector<T2DSEG> ci, cf;
        if (supportCandidates(ctx, i, s1, ci) != 0)
            return int(pinStatus::contactSupports::firstCandidates);
        if (supportCandidates(ctx, f, s2, cf) != 0)
            return int(pinStatus::contactSupports::secondCandidates);
        // Puts the second part's candidates into the sense of the first part's, as the crossing
        // test compares positions in the two lists directly.
        std::reverse(cf.begin(), cf.end());
        if (ci.empty() && cf.empty()) {
            add({m1, m2});
        } else if (ci.empty()) {
            const T2DSEG& g = cf[nearestTo(cf, m1)];
            add(refinedSupport(s1, l1, around(l1.total / 2, 1.0, l1.total), s2, l2, around(on2(g.a), 2.5, l2.total)));
        } else if (cf.empty()) {
            const T2DSEG& g = ci[nearestTo(ci, m2)];
            add(refinedSupport(s1, l1, around(on1(g.a), 1.5, l1.total), s2, l2, around(l2.total / 2, 1.5, l2.total)));
        } else {
            for (const auto& [x, y] : nonCrossingPairs(ci, cf))
                add(refinedSupport(s1, l1, around(on1(ci[x].a), 1.5, l1.total), s2, l2,
                                   around(on2(cf[y].a), 1.5, l2.total)));
        }
    } else {
        return int(pinStatus::contactSupports::unknownKinds);
    }
    return 0;
}

// Builds the supports of all linked stretches and records for each half where its counterpart is
// stored. Pairs, contacts and one link list per part must be present, and no supports may exist
// yet; the tests run before anything in work is changed.
int buildSupports(TPinCtx& ctx, TPinWork& work)
{
    if (ctx.contours.empty())
        return int(pinStatus::supports::noContours);
    if (ctx.outlines.empty())
        return int(pinStatus::supports::noOutlines);
    if (ctx.givenPins.size() != ctx.partCount)
        return int(pinStatus::supports::givenPinCount);
    if (ctx.partCount == 0)
        return int(pinStatus::supports::noParts);
    if (!work.hasPairs)
        return int(pinStatus::supports::noPairs);
    if (work.pairs.empty())
        return int(pinStatus::supports::emptyPairs);
    if (!work.hasContacts)
        return int(pinStatus::supports::noContacts);
    if (work.links.size() != ctx.partCount)
        return int(pinStatus::supports::linkCount);
    if (work.hasSupports)
        return int(pinStatus::supports::supportsPresent);
    if (work.hasSupportLinks)
        return int(pinStatus::supports::supportLinksPresent);
    const uint32_t n = ctx.partCount;
    std::vector<std::vector<uint8_t>> done(n);
    work.supports.assign(n, {});
    work.supportLinks.assign(n, {});
    for (uint32_t i = 0; i < n; ++i) {
        done[i].assign(work.stretches[i].size(), 0);
        work.supports[i].assign(work.stretches[i].size(), {});
        work.supportLinks[i].assign(work.stretches[i].size(), {});
    }
    // Set once the tables have their shape but before the pass. If a contact fails, the supports
    // stored so far remain, and a repeated call returns supportsPresent while the flag is set.
    work.hasSupports = work.hasSupportLinks = true;
    std::vector<T2DSEG> halvesI, halvesF;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t d = 0; d < work.stretches[i].size() && d < work.links[i].size(); ++d) {
            // The link names the opposite part and its stretch. Both values are used directly as
            // indices below, so they must refer to existing entries.
            const uint32_t f = uint32_t(work.links[i][d].part), l = uint32_t(work.links[i][d].index);
            if (done[i][d] || done[f][l])
                continue;
            // One fixed part is enough for the contact to get no supports; it is still marked as
            // done, so it is not looked at again from the other side.
            if (!ctx.fixed(i) && !ctx.fixed(f)) {
                if (buildContactSupports(ctx, work, i, f, work.stretches[i][d], work.stretches[f][l], halvesI,
                                         halvesF, pairs) != 0)
                    return int(pinStatus::supports::contactFailed);
                for (const auto& [x, y] : pairs) {
                    // Each link stores the index its counterpart is about to get, so both links
                    // have to be written before the halves are appended. If both lists hold two
                    // supports, both links store 2 and the new halves land at index 2. Entry k of
                    // supportLinks thus always belongs to entry k of supports.
                    work.supportLinks[i][d].push_back({int32_t(f), int32_t(l), int32_t(work.supports[f][l].size())});
                    work.supportLinks[f][l].push_back({int32_t(i), int32_t(d), int32_t(work.supports[i][d].size())});
                    work.supports[i][d].push_back(halvesI[x]);
                    work.supports[f][l].push_back(halvesF[y]);
                }
            }
            done[i][d] = done[f][l] = 1;
        }
    return 0;
}
