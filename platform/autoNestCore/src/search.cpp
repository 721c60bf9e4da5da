// Grid search, local search, pattern search and overlap reduction over the current land.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <thread>
#include "request.h"

namespace anc {

using namespace ClipperLib;

namespace {

constexpr double kZero = 1e-9;          // overlaps at or below this count as none
constexpr size_t kMaxCells = 1000000;
constexpr size_t kMaxAngles = 3600;

double guarded(double v, double def) { return std::isfinite(v) && v > 0 ? v : def; }
int guardedCount(int32_t v, int def, int hi) { return v < 0 ? def : std::min<int>(v, hi); }
int guardedThreads(int32_t v)
{
    const int hw = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp<int>(v, 1, hw);
}

// Winding of a region's contours around a point; 0 outside, and on an edge "boundary".
bool strictlyInside(const region& r, const IntPoint& q)
{
    int winding = 0;
    for (const Path& p : r.paths) {
        const int in = PointInPolygon(q, p);
        if (in < 0) return false;
        if (in > 0) winding += Orientation(p) ? 1 : -1;
    }
    return winding != 0;
}

// Cheap proof of a positive overlap: a vertex outside the blank's box or strictly inside an
// area the land may not cover. False says nothing.
bool surelyOverlaps(const request& r, const region& g, const region& red)
{
    if (!g.empty() && (r.blankGreen.empty() || !g.bounds.within(r.blankGreen.bounds))) return true;
    auto probe = [](const region& land, const std::vector<region>& items, const region* extra) {
        for (const Path& p : land.paths) {
            const size_t step = std::max<size_t>(1, p.size() / 12);
            for (size_t k = 0; k < p.size(); k += step) {
                const double x = p[k].X / kScale, y = p[k].Y / kScale;
                auto hits = [&](const region& it) {
                    return !it.bounds.empty() && x > it.bounds.x0 && x < it.bounds.x1 && y > it.bounds.y0 &&
                           y < it.bounds.y1 && strictlyInside(it, p[k]);
                };
                if (extra && hits(*extra)) return true;
                for (const region& it : items)
                    if (hits(it)) return true;
            }
        }
        return false;
    };
    return probe(g, r.fixedReds, &r.blankRed) || probe(red, r.fixedGreens, nullptr);
}

// The land rotated about its pivot, ready to be shifted to each candidate.
struct turned {
    double angle;
    region green, red;
};

turned turnedBy(const request& r, double angle)
{
    const motion m = motion::of({angle, 0, 0}, r.px, r.py);
    return {angle, moved(r.green, m), moved(r.red, m)};
}

struct candidate {
    size_t turn;
    double tx, ty;
    double key1, key2;
};

// Evaluates candidates in order: the first without overlap wins; when there is none, the least
// overlap (earliest on ties). Returns the index, or npos for an empty list.
size_t firstFree(const request& r, const std::vector<turned>& turns, const std::vector<candidate>& cands, int threads,
                 std::vector<double>& overlaps)
{
    const size_t n = cands.size();
    overlaps.assign(n, -1);  // -1: not measured
    std::atomic<size_t> next{0}, best{n};
    auto shiftedOf = [&](const candidate& c, region& g, region& red) {
        const cInt dx = static_cast<cInt>(std::llround(c.tx * kScale)), dy = static_cast<cInt>(std::llround(c.ty * kScale));
        g = shifted(turns[c.turn].green, dx, dy);
        red = shifted(turns[c.turn].red, dx, dy);
    };
    auto worker = [&](size_t) {
        for (;;) {
            const size_t i = next.fetch_add(1);
            if (i >= n || i > best.load()) return;
            region g, red;
            shiftedOf(cands[i], g, red);
            if (surelyOverlaps(r, g, red)) continue;
            const double o = measure(r, g, red);
            overlaps[i] = o;
            if (o <= kZero) {
                size_t b = best.load();
                while (i < b && !best.compare_exchange_weak(b, i)) {}
            }
        }
    };
    parallelFor(static_cast<size_t>(threads), threads, worker);
    if (best.load() < n) return best.load();
    if (n == 0) return n;
    // No free place: measure the rest and take the least overlap.
    parallelFor(n, threads, [&](size_t i) {
        if (overlaps[i] >= 0) return;
        region g, red;
        shiftedOf(cands[i], g, red);
        overlaps[i] = measure(r, g, red);
    });
    size_t pick = 0;
    for (size_t i = 1; i < n; ++i)
        if (overlaps[i] < overlaps[pick]) pick = i;
    return pick;
}

bool chooseAmong(request& r, const std::vector<double>& angles, std::vector<candidate>& cands, int threads)
{
    std::stable_sort(cands.begin(), cands.end(), [](const candidate& a, const candidate& b) {
        return a.key1 < b.key1 || (a.key1 == b.key1 && a.key2 < b.key2);
    });
    std::vector<turned> turns;
    for (double a : angles) turns.push_back(turnedBy(r, a));
    std::vector<double> overlaps;
    const size_t pick = firstFree(r, turns, cands, threads, overlaps);
    if (pick >= cands.size()) return false;
    r.place = {turns[cands[pick].turn].angle, cands[pick].tx, cands[pick].ty};
    return true;
}

struct score {
    double overlap, d1, d2;
    // Less overlap first, then nearer to the first, then to the second reference point.
    bool betterThan(const score& o) const
    {
        const double tol = kZero + 1e-9 * std::max(overlap, o.overlap);
        if (overlap < o.overlap - tol) return true;
        if (overlap > o.overlap + tol) return false;
        if (d1 < o.d1 - 1e-12) return true;
        if (d1 > o.d1 + 1e-12) return false;
        return d2 < o.d2 - 1e-12;
    }
};

score scoreOf(const request& r, const searchSettings& s, const placement& p, bool distances)
{
    const double cx = r.px + p.tx, cy = r.py + p.ty;
    score sc{overlapAt(r, p), 0, 0};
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

// Moves in eight directions, step halved when none helps.
void descend(request& r, const searchSettings& s, double step, double eps, int maxSteps, bool distances, int threads)
{
    static const int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    score cur = scoreOf(r, s, r.place, distances);
    for (int it = 0; it < maxSteps && step >= eps; ++it) {
        if (!distances && cur.overlap <= kZero) return;
        std::vector<placement> next(8);
        std::vector<score> scores(8, score{DBL_MAX, DBL_MAX, DBL_MAX});
        for (int k = 0; k < 8; ++k) next[k] = {r.place.angle, r.place.tx + dirs[k][0] * step, r.place.ty + dirs[k][1] * step};
        parallelFor(8, threads, [&](size_t k) {
            if (withinLimit(r, next[k])) scores[k] = scoreOf(r, s, next[k], distances);
        });
        int best = -1;
        for (int k = 0; k < 8; ++k)
            if (scores[k].betterThan(best < 0 ? cur : scores[best])) best = k;
        if (best >= 0) {
            r.place = next[best];
            cur = scores[best];
        } else {
            step /= 2;
        }
    }
}

} // namespace

void parallelFor(size_t n, int threads, const std::function<void(size_t)>& fn)
{
    const size_t t = std::min<size_t>(n, static_cast<size_t>(std::max(1, threads)));
    if (t <= 1) {
        for (size_t i = 0; i < n; ++i) fn(i);
        return;
    }
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t i; (i = next.fetch_add(1)) < n;) fn(i);
    };
    std::vector<std::thread> pool;
    pool.reserve(t - 1);
    for (size_t k = 1; k < t; ++k) pool.emplace_back(run);
    run();
    for (std::thread& th : pool) th.join();
}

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
        for (const auto& [lo, hi] : r.intervals)
            for (double a = lo; a <= hi + 1e-9 && out.size() < kMaxAngles; a += s.rotDwi) add(a);
        if (out.empty()) add(r.startAngle);
        break;
    }
    default:
        add(r.place.angle);
    }
    return out;
}

bool gridSearch(request& r, const searchSettings& s)
{
    r.placed = false;
    if (!r.haveLand) return false;
    if (!std::isfinite(s.bx0) || !std::isfinite(s.by0) || !std::isfinite(s.bx1) || !std::isfinite(s.by1) ||
        s.bx1 < s.bx0 || s.by1 < s.by0)
        return false;
    const double nx = std::floor((s.bx1 - s.bx0) / s.nxnDel) + 1, ny = std::floor((s.by1 - s.by0) / s.nxnDel) + 1;
    const std::vector<double> angles = modeAngles(r, s);
    if (!(nx * ny <= static_cast<double>(kMaxCells)) || nx * ny * static_cast<double>(angles.size()) > 4.0 * kMaxCells)
        return false;
    std::vector<candidate> cands;
    cands.reserve(static_cast<size_t>(nx * ny) * angles.size());
    for (size_t i = 0; i < static_cast<size_t>(nx); ++i)
        for (size_t j = 0; j < static_cast<size_t>(ny); ++j) {
            const double gx = s.bx0 + static_cast<double>(i) * s.nxnDel, gy = s.by0 + static_cast<double>(j) * s.nxnDel;
            const double k1 = std::hypot(gx - s.coX, gy - s.coY), k2 = std::hypot(gx - s.ciX, gy - s.ciY);
            for (size_t a = 0; a < angles.size(); ++a) cands.push_back({a, gx - r.px, gy - r.py, k1, k2});
        }
    r.placed = chooseAmong(r, angles, cands, s.nxnThreads);
    return r.placed;
}

bool localSearch(request& r, const searchSettings& s)
{
    r.place = placement{};
    r.placed = r.haveLand;
    r.localLimit = s.locLen;
    if (!r.haveLand) return false;
    const double steps = std::floor(s.locLen / s.locDel);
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
    chooseAmong(r, angles, cands, s.nxnThreads);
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
