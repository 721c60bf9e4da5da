// Pins of one part: the free arcs of its contour between contacts, zones and
// supports, the arcs chosen for the requested count, pins spread evenly and
// refined toward the target angle, each 2.0 long and radial.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "geokernel/gkArcLength.h"
#include "geokernel/gkSgmTree.h"
#include "pinSimplex.h"
#include "pinVector.h"
#include "pinWork.h"
#include "qxMillPinGenerator/pinStatus.h"
#include "searchObjectives.h"

namespace {

constexpr double kWiden = 1.0;        // each side of a blocked stretch
constexpr double kMinWidth = 5.0;     // degrees: narrower free arcs get no pin
constexpr double kPinLength = 2.0;
constexpr double kMaxCombinations = 100000.0;
// The refinement holds a simplex of (pins + 1) x pins values and its cost grows with the
// square: a count the angle does not stop (an angle of 0, say) must not reach it.
constexpr int64_t kMaxPins = 4096;

struct Candidate
{
    double gap, width;
    int32_t count;
    uint32_t arc;
};

struct Contour
{
    T2DPOLY poly;
    std::unique_ptr<double[]> table;
    double perimeter = 0.0;
    T2DVECF centroid{};

    T2DVECF at(double t) const
    {
        T2DVECF p;
        return closedPolylinePointAt(p, poly, table.get(), &t);
    }
    double position(const T2DVECF& q) const
    {
        T2DVECF nearest;
        uint32_t edge = 0;
        closestPointOnClosedPolyline(q, poly, nearest, edge);
        return table[edge] + std::hypot(nearest.x - poly.points[edge].x, nearest.y - poly.points[edge].y);
    }
    T2DVECF dir(const T2DVECF& p) const { return {p.x - centroid.x, p.y - centroid.y}; }
};

bool wraps(const TPinArc& a) { return a.end < a.start; }

// A stretch that, widened, reaches round the whole contour: its widened ends
// pass each other and would read as a short arc, or as the free rest. Both the
// stretch itself and the contour from its first to its last point must be that
// long (a stretch whose ends fall in reverse order on one edge is short).
bool coversContour(const Contour& c, const TPointList& s)
{
    double* table = nullptr;
    const double length = polylineArcLengths(polyView(s), table);
    delete[] table;
    double along = c.position(s.back()) - c.position(s.front());
    if (along < 0.0)
        along += c.perimeter;
    return length + 2 * kWiden >= c.perimeter && along + 2 * kWiden >= c.perimeter;
}

// A zone whose points run against the contour (a clockwise contour's zone, once the contour
// is made counter-clockwise) would block the rest of the contour and leave only itself free.
// The direction is the sum of the steps between its points along the contour, each taken the
// short way round. Every step between neighbouring points counts: between points further apart
// the short way round can be the wrong way. A long zone finds its points' places through a tree
// of the contour's edges, which keeps the cost near linear in the contour.
bool againstContour(const Contour& c, const TPointList& zone)
{
    constexpr size_t kDirect = 257;
    std::vector<double> at(zone.size());
    C2DSgmAABBTree edges;
    std::vector<uint32_t> pairs;
    const uint32_t n = c.poly.count;
    if (zone.size() > kDirect && n >= 2) {
        pairs.resize(2 * size_t(n));
        for (uint32_t e = 0; e < n; ++e) {
            pairs[2 * size_t(e)] = e;
            pairs[2 * size_t(e) + 1] = e + 1 < n ? e + 1 : 0;
        }
        edges.build(T2DPSLG{c.poly.points, n, pairs.data(), n});
    }
    if (edges.leafCount == 0) {
        for (size_t k = 0; k < zone.size(); ++k)
            at[k] = c.position(zone[k]);
    } else {
        uint32_t hint = 0xFFFFFFFFu;
        for (size_t k = 0; k < zone.size(); ++k) {
            edges.nearestSegmentDistance(zone[k], &hint);
            if (hint >= edges.leafCount) {
                at[k] = c.position(zone[k]);  // a point no edge was found for (not finite)
                continue;
            }
            const uint32_t e = edges.leaves[hint]->index;
            const T2DVECF& a = c.poly.points[e];
            const T2DVECF& b = c.poly.points[e + 1 < n ? e + 1 : 0];
            const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
            const double t = length2 > 0.0 ? std::clamp(((zone[k].x - a.x) * dx + (zone[k].y - a.y) * dy) / length2, 0.0, 1.0)
                                           : 0.0;
            at[k] = c.table[e] + t * std::sqrt(length2);
        }
    }
    double along = 0.0;
    for (size_t k = 1; k < at.size(); ++k) {
        double step = at[k] - at[k - 1];
        if (step > c.perimeter / 2)
            step -= c.perimeter;
        else if (step <= -c.perimeter / 2)
            step += c.perimeter;
        along += step;
    }
    return along < 0.0;
}

// Blocked records of the stretches (contacts, then zones) with their support
// points; counts the support halves that stand for pins. Sets whole, and
// stops, at a stretch that blocks the whole contour.
std::vector<TPinArc> blockedRecords(const Contour& c, const std::vector<TPointList>& stretches,
                                    const std::vector<std::vector<T2DSEG>>& supports, bool supportsArePins,
                                    int32_t& supportCount, std::vector<uint8_t>& isZone, size_t contacts, bool& whole)
{
    std::vector<TPinArc> out;
    whole = false;
    for (size_t j = 0; j < stretches.size(); ++j) {
        const TPointList& s = stretches[j];
        if (s.empty())
            continue;
        if (coversContour(c, s)) {
            whole = true;
            return out;
        }
        const double start = c.position(s.front()) - kWiden, end = c.position(s.back()) + kWiden;
        const bool wrap = start > end;
        std::vector<std::pair<double, T2DVECF>> at;
        const std::vector<T2DSEG> none;
        const auto& halves = j < supports.size() ? supports[j] : none;
        for (const T2DSEG& h : halves) {
            double x = c.position(h.a);
            if (wrap && x >= 0.0 && x <= end)
                x += c.perimeter;
            at.emplace_back(x, h.a);
        }
        std::stable_sort(at.begin(), at.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        TPinArc r;
        r.blocked = true;
        r.start = start;
        r.end = wrap ? end + c.perimeter : end;
        for (auto& [x, p] : at) {
            if (wrap && x >= c.perimeter)
                x -= c.perimeter;
            r.positions.push_back(x);
            r.points.push_back(p);
        }
        supportCount = supportsArePins ? supportCount + int32_t(halves.size()) : 0;
        out.push_back(std::move(r));
        isZone.push_back(j >= contacts);
    }
    return out;
}

}  // namespace

void dropNestedArcs(std::vector<TPinArc>& records, size_t zones)
{
    if (zones == 0 || zones > records.size())
        return;
    const size_t first = records.size() - zones;
    std::vector<uint8_t> gone(records.size(), 0);
    for (size_t k = first; k < records.size(); ++k)
        for (size_t l = 0; l < first; ++l) {
            const TPinArc &z = records[k], &c = records[l];
            if (z.start > c.start && z.start < c.end && z.end > c.start && z.end < c.end)
                gone[k] = 1;
            else if (c.start > z.start && c.start < z.end && c.end > z.start && c.end < z.end)
                gone[l] = 1;
        }
    std::vector<TPinArc> kept;
    for (size_t k = 0; k < records.size(); ++k)
        if (!gone[k])
            kept.push_back(std::move(records[k]));
    records = std::move(kept);
}

namespace {

// Merges overlapping blocked records and puts a free record between each
// merged one and the next. False when the whole contour is blocked.
// A group runs to the furthest end of its members, so a record lying inside an
// earlier one does not cut it short; a start below 0 lies just before the
// perimeter, where the last group can reach it.
bool alternate(std::vector<TPinArc>& records, double perimeter)
{
    struct Group
    {
        std::vector<size_t> members;
        double start, end;  // end unwrapped: beyond the perimeter for a group that wraps
    };
    const auto unwrappedEnd = [&](const TPinArc& r) { return r.end + (wraps(r) ? perimeter : 0.0); };
    std::vector<Group> groups;
    for (size_t k = 0; k < records.size(); ++k) {
        const TPinArc& r = records[k];
        if (!groups.empty() && r.start <= groups.back().end) {
            groups.back().members.push_back(k);
            groups.back().end = std::max(groups.back().end, unwrappedEnd(r));
        } else {
            groups.push_back({{k}, r.start, unwrappedEnd(r)});
        }
    }
    // The last group reaching round into the first ones.
    while (groups.size() > 1 && groups.back().end >= groups.front().start + perimeter) {
        Group& last = groups.back();
        last.members.insert(last.members.end(), groups.front().members.begin(), groups.front().members.end());
        last.end = std::max(last.end, groups.front().end + perimeter);
        groups.erase(groups.begin());
    }
    if (groups.size() == 1 && groups.front().end >= groups.front().start + perimeter)
        return false;
    std::vector<TPinArc> merged;
    for (const Group& g : groups) {
        TPinArc m = records[g.members.front()];
        m.end = g.end >= perimeter ? g.end - perimeter : g.end;
        for (size_t k = 1; k < g.members.size(); ++k) {
            const TPinArc& r = records[g.members[k]];
            m.positions.insert(m.positions.end(), r.positions.begin(), r.positions.end());
            m.points.insert(m.points.end(), r.points.begin(), r.points.end());
        }
        merged.push_back(std::move(m));
    }
    records.clear();
    for (size_t k = 0; k < merged.size(); ++k) {
        const TPinArc& here = merged[k];
        const TPinArc& after = merged[(k + 1) % merged.size()];
        TPinArc gap;
        gap.start = here.end;
        gap.end = after.start + (here.end >= after.start ? perimeter : 0.0);
        records.push_back(here);
        records.push_back(std::move(gap));
    }
    return true;
}

// The nearest record with points before (step -1) or after (+1) record a.
const TPinArc* nearestBlocked(const std::vector<TPinArc>& records, size_t a, int step)
{
    const size_t n = records.size();
    size_t at = a;
    for (size_t k = 0; k < n; ++k) {
        at = (at + n + size_t(step)) % n;
        if (records[at].blocked && !records[at].points.empty())
            return &records[at];
    }
    return nullptr;
}

void sortCandidates(std::vector<Candidate>& c)
{
    std::stable_sort(c.begin(), c.end(), [](const Candidate& a, const Candidate& b) {
        return a.gap * a.width > b.gap * b.width;
    });
}

double binomial(uint32_t n, uint32_t k)
{
    double r = 1.0;
    for (uint32_t i = 1; i <= k; ++i)
        r = r * double(n - k + i) / double(i);
    return r;
}

// Step 10: the combination of free arcs whose anchors are spread most evenly
// goes to the front of the candidate list.
void chooseArcs(std::vector<Candidate>& cand, const std::vector<TPinArc>& records, const Contour& c,
                uint32_t toPlace, bool supportAnchors)
{
    std::vector<size_t> freeRecords;
    for (size_t k = 0; k < records.size(); ++k)
        if (!records[k].blocked)
            freeRecords.push_back(k);
    const uint32_t arcs = uint32_t(freeRecords.size());
    if (binomial(arcs, toPlace) > kMaxCombinations)
        return;
    TCombinationList combos;
    enumerateCombinations(arcs, toPlace, combos);
    double bestScore = 0.0;
    const std::vector<uint32_t>* best = nullptr;
    for (const auto& combo : combos) {
        std::vector<uint8_t> chosen(records.size(), 0);
        for (const uint32_t i : combo)
            chosen[freeRecords[i - 1]] = 1;
        std::vector<T2DVECF> anchors;
        for (size_t k = 0; k < records.size(); ++k) {
            const TPinArc& r = records[k];
            if (chosen[k])
                anchors.push_back(c.at((r.start + r.end) / 2));
            else if (supportAnchors && r.blocked && !r.points.empty())
                anchors.push_back(r.points.front());
        }
        double lo = 1e300, hi = -1e300;
        for (size_t k = 0; k < anchors.size(); ++k) {
            const double a = ccwAngleDeg(c.dir(anchors[k]), c.dir(anchors[(k + 1) % anchors.size()]));
            lo = std::min(lo, a);
            hi = std::max(hi, a);
        }
        const double score = hi - lo;
        if (!best || score < bestScore) {
            bestScore = score;
            best = &combo;
        }
    }
    if (!best)
        return;
    std::vector<uint8_t> front(records.size(), 0);
    for (const uint32_t i : *best)
        front[freeRecords[i - 1]] = 1;
    std::stable_partition(cand.begin(), cand.end(), [&](const Candidate& x) { return front[x.arc] != 0; });
}

bool refused(const Candidate& x, int32_t given, int32_t supportCount, const TPinPartSet& set)
{
    if (x.width < kMinWidth)
        return true;
    const double limit = 2 * set.pinAngle - 360.0 / (double(set.pinCount) + 1.0);
    const auto near = [&](double q) { return (q <= 10.0 || q >= limit) && q <= set.pinAngle; };
    if (x.count > 0) {
        const double q1 = x.width / x.count;
        const double q0 = x.gap / (supportCount != 0 ? x.count + 1 : x.count);
        return near(q1) || near(q0);
    }
    return given > 0 && near(x.gap);
}

// Step 1: the contour's arc-length table and centroid.
bool setUpContour(Contour& c, const T2DPOLY& poly)
{
    c.poly = poly;
    double* raw = nullptr;
    c.perimeter = closedPolylineArcLengths(c.poly, raw);
    c.table.reset(raw);
    if (!c.table)
        return false;
    polyCentroid(c.centroid, c.poly);
    return true;
}

// Step 2: blocked records of contacts and zones, sorted along the contour and
// alternating with free ones. False when nothing is free.
bool contourRecords(std::vector<TPinArc>& records, const Contour& c, const std::vector<TPointList>& stretches,
                    const std::vector<std::vector<T2DSEG>>& supports, const TPinPartSet& set, int32_t& supportCount,
                    size_t contacts, size_t zones)
{
    std::vector<uint8_t> isZone;
    bool whole = false;
    records = blockedRecords(c, stretches, supports, set.supportsArePins != 0, supportCount, isZone, contacts, whole);
    if (whole)
        return false;
    dropNestedArcs(records, zones);
    std::stable_sort(records.begin(), records.end(), [](const TPinArc& a, const TPinArc& b) {
        return a.start < b.start || (a.start == b.start && a.end < b.end);
    });
    for (TPinArc& r : records)
        if (r.end >= c.perimeter)
            r.end -= c.perimeter;
    return !records.empty() && alternate(records, c.perimeter);
}

// Step 3: one candidate per free record, widest gap first.
std::vector<Candidate> freeCandidates(const std::vector<TPinArc>& records, const Contour& c, const TPinPartSet& set)
{
    std::vector<Candidate> cand;
    for (size_t k = 0; k < records.size(); ++k) {
        const TPinArc& r = records[k];
        if (r.blocked)
            continue;
        const TPinArc* prev = nearestBlocked(records, k, -1);
        const TPinArc* next = nearestBlocked(records, k, +1);
        Candidate x{360.0, 0.0, 0, uint32_t(k)};
        if (set.supportsArePins && prev && next)
            x.gap = ccwAngleDeg(c.dir(prev->points.back()), c.dir(next->points.front()));
        x.width = ccwAngleDeg(c.dir(c.at(r.start)), c.dir(c.at(r.end)));
        cand.push_back(x);
    }
    sortCandidates(cand);
    return cand;
}

// Step 4: pins handed out one per candidate per pass until the goal is met or
// a pass gives none. Returns how many were given, or -1 beyond kMaxPins.
int64_t distributePins(std::vector<Candidate>& cand, int64_t toPlace, bool chosenOrder, int32_t supportCount,
                       const TPinPartSet& set)
{
    const int64_t goal = toPlace >= 1 ? toPlace : 1;
    int64_t given = 0;
    while (given < goal) {
        if (!chosenOrder)
            sortCandidates(cand);
        int64_t before = given;
        for (Candidate& x : cand) {
            if (given >= goal)
                break;
            if (refused(x, int32_t(given), supportCount, set))
                continue;
            if (given == kMaxPins)
                return -1;
            ++x.count;
            ++given;
        }
        if (given == before)
            break;  // the next pass would give none either
    }
    return given;
}

// Step 5: each free record's pins spread evenly over equal slots.
void fillSlots(std::vector<TPinArc>& records, const std::vector<Candidate>& cand, const Contour& c)
{
    for (const Candidate& x : cand) {
        TPinArc& r = records[x.arc];
        const double h = x.count > 0 ? (r.end - r.start) / x.count : 0.0;
        for (int32_t i = 0; i < x.count; ++i) {
            const double lo = r.start + i * h, hi = r.start + (i + 1) * h;
            r.slots.emplace_back(lo, hi);
            r.positions.push_back((lo + hi) / 2);
            r.points.push_back(c.at((lo + hi) / 2));
        }
    }
}

// Step 6: slot positions refined toward the target angle; each pin radial.
void refinePins(std::vector<T2DSEG>& pins, const std::vector<TPinArc>& records, const Contour& c,
                const TPinPartSet& set)
{
    TPinSearchContext search;
    search.arcs = records;
    TDoubleVec start;
    const size_t n = records.size();
    for (size_t k = 0; k < n; ++k) {
        search.prevArc.push_back(uint32_t((k + n - 1) % n));
        search.nextArc.push_back(uint32_t((k + 1) % n));
        if (records[k].blocked)
            continue;
        for (size_t i = 0; i < records[k].slots.size(); ++i) {
            search.slots.push_back(records[k].slots[i]);
            start.push_back(records[k].positions[i]);
        }
    }
    search.contour = c.poly;
    search.contourLengths = c.table.get();
    search.perimeter = c.perimeter;
    search.centroid = c.centroid;
    search.pinAngle = set.pinAngle;
    TSimplexJob job;
    job.step = 1.0;
    TDoubleVec refined;
    runSimplex(refined, start, pinGapObjective, &search, job);
    for (const double t : refined) {
        const T2DVECF a = c.at(t);
        T2DVECF u;
        normalize2d(u, c.dir(a));
        pins.push_back({a, {a.x + kPinLength * u.x, a.y + kPinLength * u.y}});
    }
}

}  // namespace

int placePins(TPinCtx& ctx, TPinWork& work, uint32_t p)
{
    if (p >= ctx.partCount)
        return int(pinStatus::placement::partIndex);
    if (ctx.contours[p].empty())
        return int(pinStatus::placement::emptyContour);
    if (!work.hasPins)
        return int(pinStatus::placement::noPins);
    if (!work.hasSupports && ctx.partSegments[p].empty())
        return int(pinStatus::placement::noSupports);
    if (ctx.fixed(p))
        return 0;
    const std::vector<TPointList> none;
    const auto& contacts = work.hasContacts ? work.stretches[p] : none;
    if (contacts.empty() && ctx.zones[p].empty())
        return 0;
    work.pins[p].clear();

    Contour c;
    if (!setUpContour(c, ctx.contour(p)))
        return int(pinStatus::placement::noMemory);

    // Zones block like contacts but carry no supports.
    if (!ctx.zones[p].empty() && !work.hasSupports) {
        try {
            work.supports.assign(ctx.partCount, {});
        } catch (const std::bad_alloc&) {
            return int(pinStatus::placement::noMemory);
        }
        work.hasSupports = true;
    }
    std::vector<TPointList> stretches = contacts;
    // A zone without points makes no record; counted, it would make the last contact pass for a zone.
    size_t zones = 0;
    for (const T2DPOLY& z : ctx.zones[p]) {
        // Packed records: take the fields by value.
        const T2DVECF* pts = z.points;
        const uint32_t count = z.count;
        if (pts && count > 0) {
            stretches.emplace_back(pts, pts + count);
            if (againstContour(c, stretches.back()))
                std::reverse(stretches.back().begin(), stretches.back().end());
            ++zones;
        }
    }
    const std::vector<std::vector<T2DSEG>> noSupports;
    const auto& supports = work.hasSupports ? work.supports[p] : noSupports;

    const TPinPartSet& set = ctx.partSets[p];
    int32_t supportCount = 0;
    std::vector<TPinArc> records;
    if (!contourRecords(records, c, stretches, supports, set, supportCount, contacts.size(), zones))
        return 0;

    std::vector<Candidate> cand = freeCandidates(records, c, set);
    // 64 bits: a count near INT32_MIN less the supports does not fit 32.
    const int64_t toPlace = int64_t(set.pinCount) - supportCount;
    bool chosenOrder = false;
    if (ctx.kinds[p] == 0 && toPlace > 0 && size_t(toPlace) < cand.size()) {
        chooseArcs(cand, records, c, uint32_t(toPlace), set.supportsArePins == 1);
        chosenOrder = true;
    }
    const int64_t given = distributePins(cand, toPlace, chosenOrder, supportCount, set);
    if (given < 0)
        return int(pinStatus::placement::tooManyPins);
    fillSlots(records, cand, c);
    if (given == 0)
        return 0;
    refinePins(work.pins[p], records, c, set);
    return 0;
}
