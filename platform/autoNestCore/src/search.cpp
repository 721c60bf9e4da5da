// Grid search, local search, pattern search and overlap reduction over the current land.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <thread>
#include "request.h"
#include "shutOut.h"

namespace anc {

using namespace ClipperLib;

namespace {

constexpr double kZero = kNoOverlap;
constexpr size_t kMaxCells = 1000000;
constexpr size_t kMaxAngles = 3600;
constexpr size_t kCoarse = 4;  // grid steps between the first points tried when nothing is free
constexpr size_t kAlone = 8;   // candidates tried on the calling thread before the crew joins

double guarded(double v, double def) { return std::isfinite(v) && v > 0 ? v : def; }
int guardedCount(int32_t v, int def, int hi) { return v < 0 ? def : std::min<int>(v, hi); }
int guardedThreads(int32_t v)
{
    static const int hw = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));  // reads /sys each time
    return std::clamp<int>(v, 1, hw);
}

// Cheap proof of a positive overlap: a vertex outside the blank's box or strictly inside an
// area the land may not cover. False says nothing. The boxes are compared in the grid's
// integers: a box shifted in units, the sum of two rounded numbers, could reach past the
// blank's box by a rounding where the land only touches its edge from inside.
bool surelyOverlaps(const request& r, const movingRegion& g, const region& red, cInt dx, cInt dy)
{
    if (!g.shape.empty() && (r.blankGreen.empty() || !boxWithin(g, dx, dy, r.blankGreen))) return true;
    auto probe = [&](const region& land, const std::vector<fixedItem>& items, const indexedRegion* extra) {
        for (const Path& p : land.paths) {
            const size_t step = std::max<size_t>(1, p.size() / 12);
            for (size_t k = 0; k < p.size(); k += step) {
                const IntPoint q{p[k].X + dx, p[k].Y + dy};
                const double x = q.X / kScale, y = q.Y / kScale;
                auto hits = [&](const indexedRegion& it) {
                    const box& b = it.shape.bounds;
                    return !b.empty() && x > b.x0 && x < b.x1 && y > b.y0 && y < b.y1 && it.inside.strictlyInside(q);
                };
                if (extra && hits(*extra)) return true;
                for (const fixedItem& it : items)
                    if (hits(*it)) return true;
            }
        }
        return false;
    };
    return probe(g.shape, r.fixedReds, &r.blankRed) || probe(red, r.fixedGreens, nullptr);
}

// The land rotated about its pivot, ready to be shifted to each candidate.
struct turned {
    double angle;
    movingRegion green, red;
};

turned turnedBy(const request& r, double angle)
{
    return {angle, movingRegion(turnedShape(r, r.green, angle)), movingRegion(turnedShape(r, r.red, angle))};
}

struct candidate {
    size_t turn;
    double tx, ty;
    double key1, key2, key3 = 0;
};

// Evaluates candidates in order: the first without overlap wins; when there is none, the least
// overlap (earliest on ties) when leastOverlap is set. Clipper measures only where no cheaper
// proof or floor decides. Returns the index, or the list's size when none is chosen.
size_t firstFree(const request& r, const std::vector<turned>& turns, const std::vector<candidate>& cands, crew& team,
                 bool leastOverlap, std::vector<double>& overlaps)
{
    const size_t n = cands.size();
    overlaps.assign(n, -1);             // -1: not measured
    std::vector<double> floors(n, -1);  // -1: not known
    auto shift = [&](size_t i) {
        return std::pair<cInt, cInt>(std::llround(cands[i].tx * kScale), std::llround(cands[i].ty * kScale));
    };
    // Whether candidate i is free, its overlap kept when measured. Where only a free place is
    // sought, a speck wholly inside the land, or else a floor above none, refuses the place
    // before the proofs that it is free are tried: most places tested among specks overlap one,
    // which no probe of the land's points finds.
    auto free = [&](size_t i) {
        const auto [dx, dy] = shift(i);
        const turned& t = turns[cands[i].turn];
        if (surelyOverlaps(r, t.green, t.red.shape, dx, dy)) return false;
        if (!leastOverlap && (solidInside(r, t.green, dx, dy) || measureFloor(r, t.green, t.red, dx, dy) > kZero))
            return false;
        const double o = measureAbove(r, t.green, t.red, dx, dy, kZero, floors[i]);
        if (o < 0) return false;
        overlaps[i] = o;
        return o <= kZero;
    };
    // The first few on this thread: among places that touch, one of them is mostly free.
    const size_t alone = std::min(n, kAlone);
    for (size_t i = 0; i < alone; ++i)
        if (free(i)) return i;
    std::atomic<size_t> next{alone}, best{n};
    auto worker = [&](size_t) {
        for (;;) {
            const size_t i = next.fetch_add(1);
            if (i >= n || i > best.load()) return;
            if (!free(i)) continue;
            size_t b = best.load();
            while (i < b && !best.compare_exchange_weak(b, i)) {}
        }
    };
    if (alone < n) team.run(static_cast<size_t>(team.size()), worker);
    if (best.load() < n) return best.load();
    if (n == 0 || !leastOverlap) return n;
    // No free place: floors for all, then Clipper in the order of the floors until the next
    // floor lies above the least overlap measured.
    team.run(n, [&](size_t i) {
        if (overlaps[i] >= 0 || floors[i] >= 0) return;
        const auto [dx, dy] = shift(i);
        floors[i] = measureFloor(r, turns[cands[i].turn].green, turns[cands[i].turn].red, dx, dy);
    });
    auto key = [&](size_t i) { return overlaps[i] >= 0 ? overlaps[i] : floors[i]; };
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    double least = DBL_MAX;
    size_t pick = n;
    const size_t batchSize = 4 * static_cast<size_t>(team.size());
    for (size_t at = 0; at < n && key(order[at]) <= least;) {
        std::vector<size_t> batch;
        for (; at < n && batch.size() < batchSize && key(order[at]) <= least; ++at) batch.push_back(order[at]);
        team.run(batch.size(), [&](size_t j) {
            const size_t i = batch[j];
            if (overlaps[i] >= 0) return;
            const auto [dx, dy] = shift(i);
            overlaps[i] = measureAt(r, turns[cands[i].turn].green, turns[cands[i].turn].red, dx, dy);
        });
        for (size_t i : batch)
            if (overlaps[i] < least || (overlaps[i] == least && i < pick)) {
                least = overlaps[i];
                pick = i;
            }
    }
    return pick;
}

// A place that touches, ranked as the grid cell it lies in (its lower left corner), earlier turns
// first within a cell, then by its own distance: the grid step keeps its say in the order of
// preference while the places themselves are exact.
candidate touching(const request& r, const searchSettings& s, size_t turn, double tx, double ty)
{
    const double gx = r.px + tx, gy = r.py + ty;
    const double qx = s.bx0 + std::floor((gx - s.bx0) / s.nxnDel) * s.nxnDel;
    const double qy = s.by0 + std::floor((gy - s.by0) / s.nxnDel) * s.nxnDel;
    return {turn, tx, ty, std::hypot(qx - s.coX, qy - s.coY), std::hypot(qx - s.ciX, qy - s.ciY),
            std::hypot(gx - s.coX, gy - s.coY)};
}

// A lambda, which every sort inlines.
constexpr auto rankedBefore = [](const candidate& a, const candidate& b) {
    if (a.key1 != b.key1) return a.key1 < b.key1;
    if (a.key2 != b.key2) return a.key2 < b.key2;
    return a.turn < b.turn || (a.turn == b.turn && a.key3 < b.key3);
};

std::vector<turned> turnsOf(const request& r, const std::vector<double>& angles)
{
    std::vector<turned> turns;
    for (double a : angles) turns.push_back(turnedBy(r, a));
    return turns;
}

bool chooseAmong(request& r, const std::vector<turned>& turns, std::vector<candidate>& cands, crew& team, bool leastOverlap,
                 candidate* chosen = nullptr)
{
    std::erase_if(cands, [](const candidate& c) { return !reachable(c.tx, c.ty); });
    std::stable_sort(cands.begin(), cands.end(), rankedBefore);
    std::vector<double> overlaps;
    const size_t pick = firstFree(r, turns, cands, team, leastOverlap, overlaps);
    if (pick >= cands.size()) return false;
    r.place = {turns[cands[pick].turn].angle, cands[pick].tx, cands[pick].ty};
    if (chosen) *chosen = cands[pick];
    return true;
}

// The places where a turn of the land touches what it must avoid, inside the search box; a
// turn whose regions cover the whole box has none (it cannot lie free anywhere) and is not
// counted in open. False when a turn's regions would cost too much: then the grid has to be
// searched.
bool touchingCandidates(request& r, const searchSettings& s, const std::vector<turned>& turns, std::vector<candidate>& out,
                        size_t& open, double allowance = 1)
{
    std::vector<IntPoint> places;
    open = 0;
    // The box of the reference point as shifts of the land, one grid unit in: a land whose
    // reference lies on the box's border leaves the blank anyway.
    const double x0 = (s.bx0 - r.px) * kScale + 1, x1 = (s.bx1 - r.px) * kScale - 1;
    const double y0 = (s.by0 - r.py) * kScale + 1, y1 = (s.by1 - r.py) * kScale - 1;
    for (size_t a = 0; a < turns.size(); ++a) {
        Paths outline;
        if (!forbiddenOutline(r, turns[a].green, turns[a].red, outline, allowance)) return false;
        if (coversBox(outline, x0, y0, x1, y1)) continue;
        ++open;
        places.clear();
        places.emplace_back(std::llround((s.coX - r.px) * kScale), std::llround((s.coY - r.py) * kScale));
        touchingPlaces(outline, (s.coX - r.px) * kScale, (s.coY - r.py) * kScale, places);
        for (const IntPoint& q : places) {
            const double tx = static_cast<double>(q.X) / kScale, ty = static_cast<double>(q.Y) / kScale;
            const double gx = r.px + tx, gy = r.py + ty;
            if (gx < s.bx0 || gx > s.bx1 || gy < s.by0 || gy > s.by1) continue;
            out.push_back(touching(r, s, a, tx, ty));
        }
    }
    return true;
}

constexpr int kMerges = 4;             // doublings of the debris size tried when the no-fit pieces are too many
constexpr double kSpeckAllowance = 4;  // more pieces where specks make them: small, apart, they unite cheaply
// The searches among specks each multiply the work of every angle searched, so each is bounded
// over all angles: the pieces allowed beyond the limit (four times for two angles), the
// doublings of the debris size (four for two angles), and the cells of a grid finer than the
// step (what the step's grid costs, or 1024 places over all angles).
constexpr double kAllowanceTurns = 2 * kSpeckAllowance;
constexpr int kMergeTurns = 2 * kMerges;
constexpr double kFineCandidates = 1024;
// A grid that only looks for a free place, where the one above found none: a place it tests
// costs a probe or two, and most are refused by the first;
constexpr double kFreeCandidates = 16384;
// and it comes down to a quarter of the debris size: the places of a land in a room it fits
// are the room less the land, narrower than the room.
constexpr double kFreeFinest = 0.25;

double speckAllowance(size_t angles)
{
    return std::clamp(kAllowanceTurns / static_cast<double>(std::max<size_t>(1, angles)), 1.0, kSpeckAllowance);
}

int speckMerges(size_t angles) { return std::min(kMerges, kMergeTurns / static_cast<int>(std::max<size_t>(1, angles))); }

// The grid step among specks: the debris size, or as near to it as the candidates allowed over
// all angles let it come, never coarser than the step.
double finerStep(const searchSettings& s, double debris, size_t angles, double budget)
{
    const double w = s.bx1 - s.bx0, h = s.by1 - s.by0;
    auto candidates = [&](double step) {
        return (std::floor(w / step) + 1) * (std::floor(h / step) + 1) * static_cast<double>(angles);
    };
    double step = debris;
    // Coarser by eighths of an octave until affordable.
    for (int k = 1; step < s.nxnDel && candidates(step) > std::max(budget, candidates(s.nxnDel)); ++k)
        step = debris * std::exp2(k / 8.0);
    return std::min(step, s.nxnDel);
}

bool fixedHoldsSpecks(const request& r)
{
    auto specks = [](const std::vector<fixedSource>& v) {
        return std::any_of(v.begin(), v.end(), [](const fixedSource& f) { return f.specks; });
    };
    return specks(r.fixedRedSources) || specks(r.fixedGreenSources);
}

// Where the fixed set's specks make the no-fit pieces too many, the pieces are allowed more, as
// they unite cheaply; beyond that, for a land narrower than the grid step (which a grid of the
// step passes by), the specks are merged further, at twice the debris size and on:
// the places where the land touches those covers are free of the specks too, since a cover holds
// them. The first size whose regions can be afforded answers; the covers come back to the land's
// own size after.
bool placedAmongSpecks(request& r, const searchSettings& s, const std::vector<turned>& turns, crew& team)
{
    if (!fixedHoldsSpecks(r)) return false;
    const double allowance = speckAllowance(turns.size());
    // A land at least as wide as the grid step has its debris size at the step, and the grid
    // finds the rooms it fits in; merging wider would close some of them.
    const int merges = r.debris < s.nxnDel ? speckMerges(turns.size()) : 0;
    if (allowance <= 1 && merges == 0) return false;  // nothing beyond the search already made
    // A land or an outline of many edges keeps its pieces however the specks merge.
    const double largest = std::ldexp(r.debris, merges) * kScale;
    for (const turned& t : turns)
        if (!mergesCanAfford(r, t.green, t.red, largest, allowance)) return false;
    const double own = r.debris;
    bool found = false;
    for (int k = 0; k <= merges; ++k) {
        r.debris = std::ldexp(own, k);
        coverFixedSet(r);
        std::vector<candidate> cands;
        size_t open = 0;
        if (!touchingCandidates(r, s, turns, cands, open, allowance)) continue;
        found = open > 0 && chooseAmong(r, turns, cands, team, false);
        break;
    }
    r.debris = own;
    coverFixedSet(r);
    return found;
}

constexpr int kFinerTries = 2;  // debris sizes tried below the land's own, each a half octave finer

// A cover fills what no octagon as wide as the debris size reaches between specks: the corners
// of a room, and the corners a hull of a cell's specks cuts across. A land with sharp corners
// that fits such a room is shut out by them, though no piece of it passes between specks. When
// no turn of the land is left open, the covers are made finer twice, then the specks are taken
// as they are: the first of these whose regions are affordable and leave a free place answers,
// and its covers stay for the land's later measures (they hold the specks all the same). At
// most three more unions per turn, each within the pieces allowed, and none once one costs too
// much.
bool placedAtFinerDebris(request& r, const searchSettings& s, const std::vector<turned>& turns, crew& team)
{
    const double own = r.debris;
    for (int k = 1; k <= kFinerTries + 1; ++k) {
        r.debris = k <= kFinerTries ? own * std::exp2(-0.5 * k) : 0;
        coverFixedSet(r);
        std::vector<candidate> cands;
        size_t open = 0;
        if (!touchingCandidates(r, s, turns, cands, open)) break;
        if (open > 0 && chooseAmong(r, turns, cands, team, false)) return true;
    }
    r.debris = own;
    coverFixedSet(r);
    return false;
}

// A cover fills the corners of a room that a land with sharp corners reaches, and the gaps its
// corners reach into (see above), so the first place the covers leave can lie beyond a nearer one
// they shut. Where one was found, the search is made again among the specks as they are, for a
// place ranked before it, when their regions are affordable; such a place wins, and the land's
// later measures keep the specks so. Covers of a finer size would be built anew for each size,
// which among dense specks costs more than the search, whose pieces are then too many anyway;
// the specks as they are need no cover, and counting refuses them when too many. Over all turns
// the pieces are bounded as those of two: a land of few turns is searched so, one of many only
// among few specks. It is not made where it cannot win: where no cover comes within reach of the
// places ranked before the found one, or where the specks are more than their pieces allow.
constexpr double kNearerTurns = 2;  // the pieces allowed one turn, spread over all turns of that search

// The distance from the first anchor within which the land lies at every place ranked before c:
// the place's cell corner lies key1 away, the place within the cell's diagonal, and the land
// within its radius (its farthest point from the pivot at any turn); a hair more for roundings.
double rankReach(const request& r, const searchSettings& s, const std::vector<turned>& turns, const candidate& c)
{
    double radius = 0;
    for (const turned& t : turns)
        for (const movingRegion* m : {&t.green, &t.red}) {
            const box& b = m->shape.bounds;
            if (b.empty()) continue;
            const double dx = std::max(std::fabs(b.x0 - r.px), std::fabs(b.x1 - r.px));
            const double dy = std::max(std::fabs(b.y0 - r.py), std::fabs(b.y1 - r.py));
            radius = std::max(radius, std::hypot(dx, dy));
        }
    return (c.key1 + std::sqrt(2.0) * s.nxnDel + radius) * (1 + 1e-9) + 1e-6;
}

// Whether a covered contour of a region that holds specks comes within reach of the first anchor:
// the specks lie inside their covers, and where no cover reaches, the covers shut nothing.
bool coverWithin(const request& r, const searchSettings& s, double reach)
{
    const double cx = s.coX * kScale, cy = s.coY * kScale, d = reach * kScale;
    auto within = [&](const std::vector<fixedItem>& items, const std::vector<fixedSource>& sources) {
        for (size_t k = 0; k < items.size(); ++k) {
            if (!sources[k].specks) continue;
            for (const IntRect& b : items[k]->ringBox) {
                const double dx = std::max({0.0, static_cast<double>(b.left) - cx, cx - static_cast<double>(b.right)});
                const double dy = std::max({0.0, static_cast<double>(b.top) - cy, cy - static_cast<double>(b.bottom)});
                if (dx * dx + dy * dy <= d * d) return true;
            }
        }
        return false;
    };
    return within(r.fixedReds, r.fixedRedSources) || within(r.fixedGreens, r.fixedGreenSources);
}

// The outer contours of the fixed set's red regions as given, counted once for each region; a
// land with no green region meets none of them.
size_t givenOuters(request& r, const std::vector<turned>& turns)
{
    for (; r.givenOutersOf < r.fixedRedSources.size(); ++r.givenOutersOf)
        for (const Path& p : r.fixedRedSources[r.givenOutersOf].given->paths)
            if (p.size() >= 3 && Orientation(p)) ++r.givenOuters;
    return turns.empty() || turns[0].green.shape.empty() ? 0 : r.givenOuters;
}

// Whether counting surely refuses the fixed set as given for a turn: each outer contour gives at
// least three pieces, and the count takes every region where no union of them is kept for that
// turn (else only those added since).
bool surelyRefused(request& r, const std::vector<turned>& turns, double allowance)
{
    if (!surelyOverAllowance(givenOuters(r, turns), allowance)) return false;
    return std::any_of(turns.begin(), turns.end(), [&](const turned& t) {
        return std::none_of(r.nofits.begin(), r.nofits.end(), [&](const nofitUnion& u) {
            return u.built && u.debris == 0 && u.green == t.green.shape.paths && u.red == t.red.shape.paths;
        });
    });
}

void nearerAmongSpecksAsTheyAre(request& r, const searchSettings& s, const std::vector<turned>& turns, crew& team,
                                const candidate& found, double allowance)
{
    const double perTurn = std::min(allowance, kNearerTurns / static_cast<double>(std::max<size_t>(1, turns.size())));
    if (!coverWithin(r, s, rankReach(r, s, turns, found))) return;
    if (surelyRefused(r, turns, perTurn)) return;
    const placement kept = r.place;
    const double own = r.debris;
    r.debris = 0;
    coverFixedSet(r);
    std::vector<candidate> cands;
    size_t open = 0;
    if (touchingCandidates(r, s, turns, cands, open, perTurn)) {
        std::erase_if(cands, [&](const candidate& c) { return !rankedBefore(c, found); });
        if (chooseAmong(r, turns, cands, team, false)) return;
    }
    r.place = kept;
    r.debris = own;
    coverFixedSet(r);
}

struct score {
    double overlap, d1, d2;
    bool measured = true;
    // Nearer to the first, then to the second reference point.
    bool closerThan(const score& o) const
    {
        if (d1 < o.d1 - 1e-12) return true;
        if (d1 > o.d1 + 1e-12) return false;
        return d2 < o.d2 - 1e-12;
    }
    // Less overlap first, then nearer.
    bool betterThan(const score& o) const
    {
        const double tol = kZero + 1e-9 * std::max(overlap, o.overlap);
        if (overlap < o.overlap - tol) return true;
        if (overlap > o.overlap + tol) return false;
        return closerThan(o);
    }
    // Against o with (almost) no overlap only a nearer place can win, whatever its overlap.
    bool cannotBeat(const score& o) const { return o.overlap <= kZero && !closerThan(o); }
};

// The distances of p; its overlap only when measure is set.
score scoreOf(const request& r, const searchSettings& s, const placement& p, bool distances, bool measure = true)
{
    const double cx = r.px + p.tx, cy = r.py + p.ty;
    score sc{measure ? overlapAt(r, p) : DBL_MAX, 0, 0, measure};
    if (distances) {
        sc.d1 = std::hypot(cx - s.coX, cy - s.coY);
        sc.d2 = std::hypot(cx - s.ciX, cy - s.ciY);
    }
    return sc;
}

bool withinLimit(const request& r, const placement& p)
{
    return r.localLimit < 0 || std::hypot(p.tx, p.ty) <= r.localLimit + 1e-12;
}

// The largest overlap that can still count as equal to ref's (see score::betterThan): a place
// whose floor lies above it cannot win against ref.
double equalLimit(const score& ref) { return (ref.overlap * (1 + 1e-9) + kZero) / (1 - 1e-9); }

// Moves in eight directions, step halved when none helps. A neighbour is measured only when it
// could decide the move: from a place without overlap, only nearer ones can win, and only
// when their overlap's floor lets them.
void descend(request& r, const searchSettings& s, double step, double eps, int maxSteps, bool distances, int threads)
{
    static const int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    score cur = scoreOf(r, s, r.place, distances);
    crew team(threads);
    for (int it = 0; it < maxSteps && step >= eps; ++it) {
        if (!distances && cur.overlap <= kZero) return;
        std::vector<placement> next(8);
        std::vector<score> scores(8, score{DBL_MAX, DBL_MAX, DBL_MAX});
        std::vector<double> floors(8, -1);
        std::vector<size_t> ahead;
        for (int k = 0; k < 8; ++k) {
            next[k] = {r.place.angle, r.place.tx + dirs[k][0] * step, r.place.ty + dirs[k][1] * step};
            if (!withinLimit(r, next[k]) || !reachable(next[k].tx, next[k].ty)) continue;
            scores[k] = scoreOf(r, s, next[k], distances, false);
            if (!scores[k].cannotBeat(cur)) ahead.push_back(static_cast<size_t>(k));
        }
        auto measureOne = [&](size_t k, const score& ref) {
            const movedLand l = landAt(r, next[k]);
            const double o = measureAbove(r, l.green, l.red, 0, 0, equalLimit(ref), floors[k]);
            if (o < 0) return;
            scores[k].overlap = o;
            scores[k].measured = true;
        };
        team.run(ahead.size(), [&](size_t j) { measureOne(ahead[j], cur); });
        int best = -1;
        for (int k = 0; k < 8; ++k) {
            const score& ref = best < 0 ? cur : scores[best];
            if (scores[k].d1 == DBL_MAX || scores[k].cannotBeat(ref)) continue;
            if (!scores[k].measured) {
                if (floors[k] > equalLimit(ref)) continue;
                measureOne(static_cast<size_t>(k), ref);
                if (!scores[k].measured) continue;
            }
            if (scores[k].betterThan(ref)) best = k;
        }
        if (best >= 0) {
            r.place = next[best];
            cur = scores[best];
        } else {
            step /= 2;
        }
    }
}

} // namespace

searchSettings searchSettings::of(const nestParameters* p)
{
    searchSettings s{};
    s.nxnDel = guarded(p->nxn_del, 6.5);
    s.amoDel = guarded(p->amo_del, 3.5);
    s.amoEps = guarded(p->amo_eps, 0.05);
    s.freDel = guarded(p->fre_del, 0.05);
    s.freEps = guarded(p->fre_eps, 0.01);
    s.locDel = guarded(p->loc_del, 0.5);
    s.locLen = std::isfinite(p->loc_len) && p->loc_len > 0 ? p->loc_len : 0;
    s.rotDwi = guarded(p->rot_dwi, 10);
    s.amoCount = guardedCount(p->amo_cnt, 80, 100000);
    s.freCount = guardedCount(p->fre_cnt, 5, 1000);
    s.nxnThreads = guardedThreads(p->nxn_thr);
    s.amoThreads = guardedThreads(p->amo_thr);
    auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    s.coX = finite(p->err_CoX);
    s.coY = finite(p->err_CoY);
    s.ciX = finite(p->err_CiX);
    s.ciY = finite(p->err_CiY);
    s.overlapAccepted = p->fre_max > 0;
    s.bx0 = p->nxn_bx0;
    s.by0 = p->nxn_by0;
    s.bx1 = p->nxn_bx1;
    s.by1 = p->nxn_by1;
    return s;
}

std::vector<double> modeAngles(const request& r, const searchSettings& s)
{
    std::vector<double> out;
    auto add = [&](double a) {
        if (!std::isfinite(a) || out.size() >= kMaxAngles) return;
        for (double b : out)
            if (std::fabs(std::remainder(a - b, 360.0)) < 1e-9) return;
        out.push_back(a);
    };
    switch (r.mode) {
    case 1:
        add(r.startAngle);
        add(r.startAngle + 180);
        break;
    case 4: {
        bool startInside = r.intervals.empty();
        for (const auto& [lo, hi] : r.intervals) startInside = startInside || (r.startAngle >= lo && r.startAngle <= hi);
        if (startInside) add(r.startAngle);
        // Each angle is the start plus whole steps: a running sum drifts by a rounding each step
        // (895 steps of 0.1 from 0.5 end at 89.99999999999916). Steps are counted too: a step lost
        // in a large angle's precision would not move on, and an interval of many turns repeats
        // the same angles.
        for (const auto& [lo, hi] : r.intervals)
            for (size_t steps = 0; out.size() < kMaxAngles && steps < kMaxAngles; ++steps) {
                const double a = lo + static_cast<double>(steps) * s.rotDwi;
                if (!(a <= hi + 1e-9)) break;
                add(a);
            }
        if (out.empty()) add(r.startAngle);
        break;
    }
    default:
        add(r.place.angle);
    }
    return out;
}

namespace {

// The grid of the step over the search box, every angle at each point, ranked by the point's
// distances to the anchors.
class gridCandidates {
public:
    gridCandidates(const request& r, const searchSettings& s, size_t angles, double step)
        : mR(r), mS(s), mAngles(angles), mStep(step), mCols(count(s.bx1 - s.bx0)), mRows(count(s.by1 - s.by0))
    {
    }
    size_t cols() const { return mCols; }
    size_t rows() const { return mRows; }
    void add(size_t i, size_t j, std::vector<candidate>& out) const
    {
        const double gx = mS.bx0 + static_cast<double>(i) * mStep, gy = mS.by0 + static_cast<double>(j) * mStep;
        const double k1 = std::hypot(gx - mS.coX, gy - mS.coY), k2 = std::hypot(gx - mS.ciX, gy - mS.ciY);
        for (size_t a = 0; a < mAngles; ++a) out.push_back({a, gx - mR.px, gy - mR.py, k1, k2});
    }
    // The cells i0..i1 x j0..j1 that lie around a place, up to reach steps away.
    std::pair<size_t, size_t> around(double t, double p0, size_t n, size_t reach) const
    {
        const double k = std::round((t - p0) / mStep), d = static_cast<double>(reach);
        return {static_cast<size_t>(std::max(0.0, k - d)), static_cast<size_t>(std::min(static_cast<double>(n - 1), k + d))};
    }

private:
    size_t count(double length) const { return static_cast<size_t>(std::floor(length / mStep) + 1); }
    const request& mR;
    const searchSettings& mS;
    size_t mAngles;
    double mStep;
    size_t mCols, mRows;
};

// Where no place is known to touch, the grid decides alone. Among specks the room a land fits
// in can be narrower than the step, and a coarse grid passes it by: the grid there is no coarser
// than the debris size, the narrowest such room, as far as its bound allows. Its places are
// tested alone, with nothing to unite, for the least overlap; when even that place overlaps, a
// grid as fine as the bound of a search for a free place allows is searched for one, and the
// least overlapping place stays when there is none. The fixed set is covered at half the debris
// size, which leaves more places free, and stays so for the land's later measures.
bool gridDecides(request& r, const searchSettings& s, const std::vector<turned>& turns, crew& team)
{
    double step = s.nxnDel, fine = s.nxnDel;
    if (fixedHoldsSpecks(r) && r.landDebris > 0) {
        if (r.landDebris < s.nxnDel) {
            step = finerStep(s, r.landDebris, turns.size(), kFineCandidates);
            fine = finerStep(s, r.landDebris * kFreeFinest, turns.size(), kFreeCandidates);
        }
        r.debris = r.landDebris / 2;
        coverFixedSet(r);
    }
    auto grid = [&](double at) {
        const gridCandidates g(r, s, turns.size(), at);
        std::vector<candidate> cands;
        cands.reserve(g.cols() * g.rows() * turns.size());
        for (size_t i = 0; i < g.cols(); ++i)
            for (size_t j = 0; j < g.rows(); ++j) g.add(i, j, cands);
        return cands;
    };
    std::vector<candidate> cands = grid(step);
    if (!chooseAmong(r, turns, cands, team, true)) return false;
    if (!(fine < step) || overlapAt(r, r.place) <= kZero) return true;
    const placement least = r.place;
    cands = grid(fine);
    if (!chooseAmong(r, turns, cands, team, false)) r.place = least;
    return true;
}

// Nothing is free among the places that touch: the least overlap, on every few grid points
// first, then on those around the best of them.
bool leastOverlapOnGrid(request& r, const searchSettings& s, const std::vector<turned>& turns, crew& team)
{
    const gridCandidates grid(r, s, turns.size(), s.nxnDel);
    std::vector<candidate> cands;
    for (size_t i = 0; i < grid.cols(); i += kCoarse)
        for (size_t j = 0; j < grid.rows(); j += kCoarse) grid.add(i, j, cands);
    if (!chooseAmong(r, turns, cands, team, true)) return false;
    const auto [i0, i1] = grid.around(r.px + r.place.tx, s.bx0, grid.cols(), kCoarse - 1);
    const auto [j0, j1] = grid.around(r.py + r.place.ty, s.by0, grid.rows(), kCoarse - 1);
    cands.clear();
    for (size_t i = i0; i <= i1; ++i)
        for (size_t j = j0; j <= j1; ++j) grid.add(i, j, cands);
    return chooseAmong(r, turns, cands, team, true);
}

} // namespace

bool gridSearch(request& r, const searchSettings& s)
{
    r.placed = false;
    if (!r.haveLand || !whole(r)) return false;
    if (!std::isfinite(s.bx0) || !std::isfinite(s.by0) || !std::isfinite(s.bx1) || !std::isfinite(s.by1) ||
        s.bx1 < s.bx0 || s.by1 < s.by0)
        return false;
    const double nx = std::floor((s.bx1 - s.bx0) / s.nxnDel) + 1, ny = std::floor((s.by1 - s.by0) / s.nxnDel) + 1;
    const std::vector<double> angles = modeAngles(r, s);
    if (!(nx * ny <= static_cast<double>(kMaxCells)) || nx * ny * static_cast<double>(angles.size()) > 4.0 * kMaxCells)
        return false;
    if (r.debris != r.landDebris) {  // a grid deciding alone covered finer
        r.debris = r.landDebris;
        coverFixedSet(r);
    }
    const std::vector<turned> turns = turnsOf(r, angles);
    crew team(s.nxnThreads);
    // The nearest place that touches without covering, when the regions are affordable.
    std::vector<candidate> cands;
    size_t open = 0;
    // Among specks the unions of all angles are bounded together.
    const bool specks = fixedHoldsSpecks(r);
    const double allowance = specks ? std::min(1.0, speckAllowance(turns.size())) : 1;
    const bool complete = touchingCandidates(r, s, turns, cands, open, allowance);
    // No turn can lie free: when no overlap is accepted either, there is nothing to search,
    // unless the covers shut it out.
    if (complete && open == 0 && !s.overlapAccepted)
        return r.placed = specks && !discShutOut(r) && placedAtFinerDebris(r, s, turns, team);
    candidate found{};
    if (complete && chooseAmong(r, turns, cands, team, false, &found)) {
        if (specks) nearerAmongSpecksAsTheyAre(r, s, turns, team, found, allowance);
        return r.placed = true;
    }
    if (!complete && placedAmongSpecks(r, s, turns, team)) return r.placed = true;
    return r.placed = complete ? leastOverlapOnGrid(r, s, turns, team) : gridDecides(r, s, turns, team);
}

bool localSearch(request& r, const searchSettings& s)
{
    r.place = placement{};
    r.placed = r.haveLand && whole(r);
    r.localLimit = s.locLen;
    if (!r.placed) return false;
    double steps = std::floor(s.locLen / s.locDel);
    // A length of a whole number of steps can divide to just below that number (0.3 / 0.1 gives
    // 2.9999999999999996): the last ring of the grid lies within the length all the same.
    if ((steps + 1) * s.locDel <= s.locLen + 1e-12) steps += 1;
    if ((2 * steps + 1) * (2 * steps + 1) > static_cast<double>(kMaxCells)) return true;  // stays where it is
    const std::vector<double> angles = modeAngles(r, s);
    std::vector<candidate> cands;
    const int m = static_cast<int>(steps);
    for (int i = -m; i <= m; ++i)
        for (int j = -m; j <= m; ++j) {
            const double tx = i * s.locDel, ty = j * s.locDel, d = std::hypot(tx, ty);
            if (d > s.locLen + 1e-12) continue;
            for (size_t a = 0; a < angles.size(); ++a) cands.push_back({a, tx, ty, d, 0});
        }
    crew team(s.nxnThreads);
    chooseAmong(r, turnsOf(r, angles), cands, team, true);
    return true;
}

void patternSearch(request& r, const searchSettings& s)
{
    if (!r.haveLand || !r.placed) return;
    descend(r, s, s.amoDel, s.amoEps, s.amoCount, true, s.amoThreads);
}

void overlapReduction(request& r, const searchSettings& s)
{
    if (!r.haveLand || !r.placed) return;
    for (int round = 0; round < s.freCount; ++round) {
        descend(r, s, s.freDel, s.freEps, 200, false, s.amoThreads);
        if (overlapAt(r, r.place) <= kZero) return;
    }
}

bool smallestBoxAngle(const request& r, const searchSettings& s, double& angle)
{
    if (!r.haveLand) return false;
    const region& shape = r.green.empty() ? r.red : r.green;
    double bestArea = DBL_MAX;
    for (double a : modeAngles(r, s)) {
        const region t = moved(shape, motion::of({a, 0, 0}, r.px, r.py));
        if (t.bounds.empty()) continue;
        const double area = (t.bounds.x1 - t.bounds.x0) * (t.bounds.y1 - t.bounds.y0);
        if (area < bestArea - 1e-12) { bestArea = area; angle = a; }
    }
    return bestArea < DBL_MAX;
}

} // namespace anc
