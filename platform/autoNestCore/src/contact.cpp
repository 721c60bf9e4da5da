#include "contact.h"
#include <algorithm>
#include <cmath>

namespace anc {

using namespace ClipperLib;

namespace {

bool within(const IntPoint& a, const IntPoint& b, const IntPoint& q)  // q collinear with a, b
{
    return std::min(a.X, b.X) <= q.X && q.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= q.Y && q.Y <= std::max(a.Y, b.Y);
}

// How the closed segments ab and cd meet: 0 not at all, 1 crossing inside both, 2 touching.
int meeting(const IntPoint& a, const IntPoint& b, const IntPoint& c, const IntPoint& d)
{
    if (std::max(a.X, b.X) < std::min(c.X, d.X) || std::max(c.X, d.X) < std::min(a.X, b.X) ||
        std::max(a.Y, b.Y) < std::min(c.Y, d.Y) || std::max(c.Y, d.Y) < std::min(a.Y, b.Y))
        return 0;
    const int o1 = orient(c, d, a), o2 = orient(c, d, b);
    if (o1 * o2 > 0) return 0;
    const int o3 = orient(a, b, c), o4 = orient(a, b, d);
    if (o3 * o4 > 0) return 0;
    if (o1 * o2 < 0 && o3 * o4 < 0) return 1;
    return (o1 == 0 && within(c, d, a)) || (o2 == 0 && within(c, d, b)) || (o3 == 0 && within(a, b, c)) ||
                   (o4 == 0 && within(a, b, d))
               ? 2
               : 0;
}

bool touch(const IntPoint& a, const IntPoint& b, const IntPoint& c, const IntPoint& d) { return meeting(a, b, c, d) != 0; }

IntRect unionOf(const std::vector<IntRect>& rs)
{
    IntRect u{0, 0, -1, -1};
    for (const IntRect& r : rs) {
        if (r.left > r.right) continue;
        if (u.left > u.right) { u = r; continue; }
        u = {std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right), std::max(u.bottom, r.bottom)};
    }
    return u;
}

IntRect shiftedBox(const IntRect& r, cInt dx, cInt dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// The cell of offset v along a side (v / cell rounded down), by a multiplication set right:
// four divisions for every edge were a tenth of the time of the pieces' areas.
cInt cellAlong(cInt v, const indexedRegion& f)
{
    cInt q = static_cast<cInt>(static_cast<double>(v) * f.perCell);
    while (q * f.cell > v) --q;
    while ((q + 1) * f.cell <= v) ++q;
    return q;
}

// Whether f lists an edge in the cells of its grid that box b covers.
bool edgesNear(const indexedRegion& f, const IntRect& b)
{
    return meets(b, f.box) && f.edgesIn(static_cast<int>(std::max<cInt>(0, cellAlong(b.left - f.gx, f))),
                                        static_cast<int>(std::max<cInt>(0, cellAlong(b.top - f.gy, f))),
                                        static_cast<int>(std::min<cInt>(f.nx - 1, cellAlong(b.right - f.gx, f))),
                                        static_cast<int>(std::min<cInt>(f.ny - 1, cellAlong(b.bottom - f.gy, f))));
}

// Calls visit(a, b, contour of m, edge of m, contour of f, edge of f) for each edge ab of m,
// shifted, and each edge of f in a grid cell that ab's box covers whose box meets ab's, until
// visit returns false; returns false when it did.
template <class Visit> bool eachNearPair(const movingRegion& m, cInt dx, cInt dy, const indexedRegion& f, Visit visit)
{
    const Paths& mp = m.shape.paths;
    for (const movingRegion::edgeRun& run : m.runs) {
        if (!edgesNear(f, shiftedBox(run.box, dx, dy))) continue;
        const size_t r = run.ring;
        const Path& p = mp[r];
        for (size_t k = run.first, n = p.size(); k < run.end; ++k) {
            const IntPoint a{p[k].X + dx, p[k].Y + dy};
            const IntPoint& b0 = p[k + 1 == n ? 0 : k + 1];
            const IntPoint b{b0.X + dx, b0.Y + dy};
            const IntRect e{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
            if (!meets(e, f.box)) continue;
            const int cx0 = static_cast<int>(std::max<cInt>(0, cellAlong(e.left - f.gx, f)));
            const int cx1 = static_cast<int>(std::min<cInt>(f.nx - 1, cellAlong(e.right - f.gx, f)));
            const int cy0 = static_cast<int>(std::max<cInt>(0, cellAlong(e.top - f.gy, f)));
            const int cy1 = static_cast<int>(std::min<cInt>(f.ny - 1, cellAlong(e.bottom - f.gy, f)));
            for (int cy = cy0; cy <= cy1; ++cy)
                for (int cx = cx0; cx <= cx1; ++cx) {
                    const size_t c = static_cast<size_t>(cy) * static_cast<size_t>(f.nx) + static_cast<size_t>(cx);
                    for (uint32_t j = f.start[c]; j < f.start[c + 1]; ++j) {
                        const indexedRegion::gridEdge& g = f.edges[j];
                        // Boxes apart: the edges do not meet, which every visit passes over.
                        if (std::max(g.u.X, g.v.X) < e.left || std::min(g.u.X, g.v.X) > e.right ||
                            std::max(g.u.Y, g.v.Y) < e.top || std::min(g.u.Y, g.v.Y) > e.bottom)
                            continue;
                        if (!visit(a, b, r, k, g.u, g.v, g.ring, g.index)) return false;
                    }
                }
        }
    }
    return true;
}

// True when an edge of m, shifted, touches an edge of f.
bool edgesTouch(const movingRegion& m, cInt dx, cInt dy, const indexedRegion& f)
{
    return !eachNearPair(m, dx, dy, f, [](const IntPoint& a, const IntPoint& b, size_t, size_t, const IntPoint& u,
                                          const IntPoint& v, uint32_t, uint32_t) { return !touch(a, b, u, v); });
}

} // namespace

IntRect boxOf(const Path& p)
{
    IntRect r{0, 0, -1, -1};
    for (size_t k = 0; k < p.size(); ++k) {
        if (k == 0) { r = {p[0].X, p[0].Y, p[0].X, p[0].Y}; continue; }
        r.left = std::min(r.left, p[k].X); r.right = std::max(r.right, p[k].X);
        r.top = std::min(r.top, p[k].Y); r.bottom = std::max(r.bottom, p[k].Y);
    }
    return r;
}

bool meets(const IntRect& a, const IntRect& b)
{
    return a.left <= a.right && b.left <= b.right && a.left <= b.right && b.left <= a.right && a.top <= b.bottom &&
           b.top <= a.bottom;
}

indexedRegion::indexedRegion(region r) : shape(std::move(r)) { build(); }

indexedRegion indexedRegion::unindexed(region r)
{
    indexedRegion f;
    f.shape = std::move(r);
    f.indexed = false;
    return f;
}

void indexedRegion::index()
{
    if (indexed) return;
    indexed = true;
    build();
}

void indexedRegion::build()
{
    inside = insideIndex(shape.paths);
    size_t count = 0;
    for (const Path& p : shape.paths) {
        ringBox.push_back(boxOf(p));
        count += p.size();
    }
    box = unionOf(ringBox);
    if (count == 0) return;
    // About one edge a cell along each side, at most 64 cells a side.
    const cInt w = box.right - box.left + 1, h = box.bottom - box.top + 1;
    const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(count))), 1, 64);
    cell = std::max<cInt>(1, std::max(w, h) / side + 1);
    perCell = 1.0 / static_cast<double>(cell);
    gx = box.left;
    gy = box.top;
    nx = static_cast<int>(w / cell + 1);
    ny = static_cast<int>(h / cell + 1);
    const size_t cells = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    std::vector<std::vector<gridEdge>> lists(cells);
    for (size_t ring = 0; ring < shape.paths.size(); ++ring) {
        const Path& p = shape.paths[ring];
        for (size_t k = 0, n = p.size(); k < n; ++k) {
            const IntPoint& a = p[k];
            const IntPoint& b = p[k + 1 == n ? 0 : k + 1];
            const int cx0 = static_cast<int>((std::min(a.X, b.X) - gx) / cell), cx1 = static_cast<int>((std::max(a.X, b.X) - gx) / cell);
            const int cy0 = static_cast<int>((std::min(a.Y, b.Y) - gy) / cell), cy1 = static_cast<int>((std::max(a.Y, b.Y) - gy) / cell);
            for (int cy = cy0; cy <= cy1; ++cy)
                for (int cx = cx0; cx <= cx1; ++cx)
                    lists[static_cast<size_t>(cy) * static_cast<size_t>(nx) + static_cast<size_t>(cx)].push_back(
                        {a, b, static_cast<uint32_t>(ring), static_cast<uint32_t>(k)});
        }
    }
    start.assign(cells + 1, 0);
    for (size_t c = 0; c < cells; ++c) start[c + 1] = start[c] + static_cast<uint32_t>(lists[c].size());
    edges.reserve(start[cells]);
    for (const auto& l : lists) edges.insert(edges.end(), l.begin(), l.end());
    const size_t row = static_cast<size_t>(nx) + 1;
    filled.assign(row * (static_cast<size_t>(ny) + 1), 0);
    for (size_t y = 0; y < static_cast<size_t>(ny); ++y)
        for (size_t x = 0; x < static_cast<size_t>(nx); ++x) {
            const uint32_t here = static_cast<uint32_t>(lists[y * static_cast<size_t>(nx) + x].size());
            filled[(y + 1) * row + x + 1] = here + filled[y * row + x + 1] + filled[(y + 1) * row + x] - filled[y * row + x];
        }
    firstStart.assign(cells + 1, 0);
    auto cellOf = [&](const IntPoint& q) {
        return static_cast<size_t>((q.Y - gy) / cell) * static_cast<size_t>(nx) + static_cast<size_t>((q.X - gx) / cell);
    };
    for (const Path& p : shape.paths)
        if (!p.empty()) ++firstStart[cellOf(p[0]) + 1];
    for (size_t c = 0; c < cells; ++c) firstStart[c + 1] += firstStart[c];
    firsts.resize(firstStart[cells]);
    std::vector<uint32_t> at(firstStart.begin(), firstStart.end() - 1);
    for (size_t ring = 0; ring < shape.paths.size(); ++ring) {
        const Path& p = shape.paths[ring];
        if (!p.empty()) firsts[at[cellOf(p[0])]++] = {p[0], static_cast<uint32_t>(ring)};
    }
    markSolid();
}

void indexedRegion::markSolid()
{
    solid.assign(shape.paths.size(), 0);
    for (size_t ring = 0; ring < shape.paths.size(); ++ring) {
        const Path& p = shape.paths[ring];
        if (p.size() < 3 || Area(p) < kSolidArea) continue;  // an outer contour winds positive
        // No other contour lists an edge in the cells of its box: none lies inside it or crosses it.
        const IntRect& b = ringBox[ring];
        bool alone = true;
        for (cInt cy = (b.top - gy) / cell; alone && cy <= (b.bottom - gy) / cell; ++cy)
            for (cInt cx = (b.left - gx) / cell; alone && cx <= (b.right - gx) / cell; ++cx) {
                const size_t c = static_cast<size_t>(cy) * static_cast<size_t>(nx) + static_cast<size_t>(cx);
                for (uint32_t j = start[c]; alone && j < start[c + 1]; ++j) alone = edges[j].ring == ring;
            }
        solid[ring] = alone;
    }
}

void indexedRegion::ringsStartingIn(const IntRect& b, std::vector<uint32_t>& out) const
{
    const size_t from = out.size();
    anyRingStartingIn(b, [&](uint32_t ring) {
        out.push_back(ring);
        return false;
    });
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(from), out.end());
}

bool indexedRegion::edgesIn(int x0, int y0, int x1, int y1) const
{
    if (x1 < x0 || y1 < y0) return false;
    const size_t row = static_cast<size_t>(nx) + 1;
    auto at = [&](int x, int y) { return static_cast<int64_t>(filled[static_cast<size_t>(y) * row + static_cast<size_t>(x)]); };
    return at(x1 + 1, y1 + 1) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0) > 0;
}

movingRegion::movingRegion(region r) : shape(std::move(r)), inside(shape.paths)
{
    constexpr size_t kRun = 16;
    for (size_t ring = 0; ring < shape.paths.size(); ++ring) {
        const Path& p = shape.paths[ring];
        ringBox.push_back(boxOf(p));
        area += Area(p);
        for (size_t k = 0, n = p.size(); k < n; k += kRun) {
            edgeRun run{static_cast<uint32_t>(ring), static_cast<uint32_t>(k), static_cast<uint32_t>(std::min(n, k + kRun)),
                        {p[k].X, p[k].Y, p[k].X, p[k].Y}};
            for (size_t j = k + 1; j <= run.end; ++j) {
                const IntPoint& q = p[j == n ? 0 : j];
                run.box = {std::min(run.box.left, q.X), std::min(run.box.top, q.Y), std::max(run.box.right, q.X),
                           std::max(run.box.bottom, q.Y)};
            }
            runs.push_back(run);
        }
    }
    box = unionOf(ringBox);
}

namespace {

// Whether m, shifted, winds around the first point of a contour of f. A point outside m's box
// has none of m's contours around it, so only the contours that start in that box are asked.
bool fWoundByM(const movingRegion& m, cInt dx, cInt dy, const indexedRegion& f, const IntRect& mb)
{
    thread_local std::vector<uint32_t> rings;
    rings.clear();
    f.ringsStartingIn(mb, rings);
    for (uint32_t r : rings) {
        const IntPoint& q = f.shape.paths[r][0];
        if (m.inside.windingAround({q.X - dx, q.Y - dy}) != 0) return true;
    }
    return false;
}

// Whether the box of an edge of m, shifted, meets b.
bool edgeOfMNear(const movingRegion& m, cInt dx, cInt dy, const IntRect& b)
{
    for (const movingRegion::edgeRun& run : m.runs) {
        if (!meets(shiftedBox(run.box, dx, dy), b)) continue;
        const Path& p = m.shape.paths[run.ring];
        for (size_t k = run.first, n = p.size(); k < run.end; ++k) {
            const IntPoint& u = p[k];
            const IntPoint& v = p[k + 1 == n ? 0 : k + 1];
            const IntRect e{std::min(u.X, v.X) + dx, std::min(u.Y, v.Y) + dy, std::max(u.X, v.X) + dx, std::max(u.Y, v.Y) + dy};
            if (meets(e, b)) return true;
        }
    }
    return false;
}

} // namespace

bool solidContourInside(const movingRegion& m, cInt dx, cInt dy, const indexedRegion& f,
                        const std::vector<const indexedRegion*>& others)
{
    if (m.shape.empty() || f.empty() || !f.indexed) return false;
    const IntRect mb = shiftedBox(m.box, dx, dy);
    if (!meets(mb, f.box)) return false;
    return f.anyRingStartingIn(mb, [&](uint32_t r) {
        const IntRect& b = f.ringBox[r];
        if (!f.solid[r] || b.left <= mb.left || b.right >= mb.right || b.top <= mb.top || b.bottom >= mb.bottom) return false;
        // No edge comes into the box and a corner lies strictly inside m: so does the whole box.
        if (edgeOfMNear(m, dx, dy, b) || !m.inside.strictlyInside({b.left - dx, b.top - dy})) return false;
        return std::none_of(others.begin(), others.end(), [&](const indexedRegion* o) { return o != &f && edgesNear(*o, b); });
    });
}

bool provenApart(const movingRegion& m, cInt dx, cInt dy, const indexedRegion& f)
{
    if (m.shape.empty() || f.empty()) return true;
    const IntRect mb = shiftedBox(m.box, dx, dy);
    if (!meets(mb, f.box)) return true;
    if (edgesTouch(m, dx, dy, f)) return false;
    // No boundary meets the other: each contour lies wholly inside or outside the other region.
    const Paths& mp = m.shape.paths;
    for (size_t r = 0; r < mp.size(); ++r)
        if (meets(shiftedBox(m.ringBox[r], dx, dy), f.box) &&
            f.inside.windingAround({mp[r][0].X + dx, mp[r][0].Y + dy}) != 0)
            return false;
    return !fWoundByM(m, dx, dy, f, mb);
}

bool provenInside(const movingRegion& m, cInt dx, cInt dy, const indexedRegion& f)
{
    if (m.shape.empty()) return true;
    if (f.empty()) return false;
    const IntRect mb = shiftedBox(m.box, dx, dy);
    if (mb.left < f.box.left || mb.right > f.box.right || mb.top < f.box.top || mb.bottom > f.box.bottom) return false;
    if (edgesTouch(m, dx, dy, f)) return false;
    const Paths& mp = m.shape.paths;
    for (const Path& p : mp)
        if (f.inside.windingAround({p[0].X + dx, p[0].Y + dy}) == 0) return false;
    return !fWoundByM(m, dx, dy, f, mb);
}


namespace {

struct crossing {
    uint64_t edge;  // contour << 32 | index of its first point
    double at;      // where along the edge, 0 at its first point
};

uint64_t edgeKey(size_t ring, size_t k) { return static_cast<uint64_t>(ring) << 32 | static_cast<uint64_t>(k); }

// Sums the pieces of the contours' edges that lie inside the other region: each contour
// starts inside or outside (inside(ring)) and changes side at each of its crossings.
// Only the contours in rings (ascending) are visited when it is given: the others must add
// nothing (neither crossed nor inside).
template <class Inside>
void insidePieces(const Paths& paths, cInt dx, cInt dy, std::vector<crossing>& cs, Inside inside, double& area, double& length,
                  const std::vector<uint32_t>* rings = nullptr)
{
    std::sort(cs.begin(), cs.end(), [](const crossing& a, const crossing& b) { return a.edge < b.edge || (a.edge == b.edge && a.at < b.at); });
    size_t next = 0;
    for (size_t i = 0, count = rings ? rings->size() : paths.size(); i < count; ++i) {
        const size_t r = rings ? (*rings)[i] : i;
        const Path& p = paths[r];
        while (next < cs.size() && (cs[next].edge >> 32) < r) ++next;
        const bool crossed = next < cs.size() && (cs[next].edge >> 32) == r;
        int state = -1;  // unknown until needed
        if (!crossed) {
            if (!inside(r)) continue;  // wholly outside
            state = 1;
        }
        for (size_t k = 0, n = p.size(); k < n; ++k) {
            const uint64_t key = edgeKey(r, k);
            while (next < cs.size() && cs[next].edge < key) ++next;
            const size_t first = next;
            while (next < cs.size() && cs[next].edge == key) ++next;
            if (state < 0) state = inside(r) ? 1 : 0;
            if (first == next && state == 0) continue;
            const double ax = static_cast<double>(p[k].X + dx), ay = static_cast<double>(p[k].Y + dy);
            const IntPoint& b = p[k + 1 == n ? 0 : k + 1];
            const double ex = static_cast<double>(b.X + dx) - ax, ey = static_cast<double>(b.Y + dy) - ay;
            double from = 0;
            for (size_t j = first; j <= next; ++j) {
                const double to = j < next ? cs[j].at : 1.0;
                if (state) {
                    const double x0 = ax + from * ex, y0 = ay + from * ey, x1 = ax + to * ex, y1 = ay + to * ey;
                    area += 0.5 * (x0 * y1 - x1 * y0);
                    length += (to - from) * (std::fabs(ex) + std::fabs(ey));  // at least the length
                }
                if (j < next) state ^= 1;
                from = to;
            }
        }
    }
}

} // namespace

bool crossArea(const movingRegion& m, cInt dx, cInt dy, const indexedRegion& f, double& area, double& slack)
{
    area = slack = 0;
    if (m.shape.empty() || f.empty()) return true;
    const IntRect mb = shiftedBox(m.box, dx, dy);
    if (!meets(mb, f.box)) return true;
    thread_local std::vector<crossing> onM, onF;
    thread_local std::vector<std::pair<uint64_t, uint64_t>> seen;
    onM.clear();
    onF.clear();
    seen.clear();
    const Paths& mp = m.shape.paths;
    const bool clean = eachNearPair(m, dx, dy, f, [&](const IntPoint& a, const IntPoint& b, size_t r, size_t k, const IntPoint& u,
                                                      const IntPoint& v, uint32_t fr, uint32_t fi) {
        const int how = meeting(a, b, u, v);
        if (how == 1) seen.emplace_back(edgeKey(r, k), edgeKey(fr, fi));
        return how != 2;  // touching: no clean pieces
    });
    if (!clean) return false;
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (const auto& [mk, fk] : seen) {
        const Path& p = mp[mk >> 32];
        const size_t k = mk & 0xffffffffu;
        const Path& q = f.shape.paths[fk >> 32];
        const size_t i = fk & 0xffffffffu;
        const double ax = static_cast<double>(p[k].X + dx), ay = static_cast<double>(p[k].Y + dy);
        const IntPoint& b0 = p[k + 1 == p.size() ? 0 : k + 1];
        const double rx = static_cast<double>(b0.X + dx) - ax, ry = static_cast<double>(b0.Y + dy) - ay;
        const double cx = static_cast<double>(q[i].X), cy = static_cast<double>(q[i].Y);
        const IntPoint& d0 = q[i + 1 == q.size() ? 0 : i + 1];
        const double sx = static_cast<double>(d0.X) - cx, sy = static_cast<double>(d0.Y) - cy;
        const double den = rx * sy - ry * sx;
        onM.push_back({mk, ((cx - ax) * sy - (cy - ay) * sx) / den});
        onF.push_back({fk, ((cx - ax) * ry - (cy - ay) * rx) / den});
    }
    double length = 0;
    // Contours whose box misses the other region lie outside it; others are asked once.
    insidePieces(mp, dx, dy, onM, [&](size_t r) {
        if (!meets(shiftedBox(m.ringBox[r], dx, dy), f.box)) return false;
        return f.inside.windingAround({mp[r][0].X + dx, mp[r][0].Y + dy}) != 0;
    }, area, length);
    // Of f, only the contours crossed and those that start in m's box can add anything.
    thread_local std::vector<uint32_t> rings;
    rings.clear();
    for (const crossing& c : onF) rings.push_back(static_cast<uint32_t>(c.edge >> 32));
    f.ringsStartingIn(mb, rings);
    std::sort(rings.begin(), rings.end());
    rings.erase(std::unique(rings.begin(), rings.end()), rings.end());
    insidePieces(f.shape.paths, 0, 0, onF, [&](size_t r) {
        if (!meets(f.ringBox[r], mb)) return false;
        const IntPoint& q = f.shape.paths[r][0];
        return m.inside.windingAround({q.X - dx, q.Y - dy}) != 0;
    }, area, length, &rings);
    // Clipper rounds each crossing to the grid (under 0.71 of a step): the area it finds may
    // differ by up to 0.71 x the pieces' length, plus its own rounding in the sum.
    slack = 2 * length + 1e-9 * std::fabs(area) + 1e4;
    return true;
}

bool boxWithin(const movingRegion& m, cInt dx, cInt dy, const indexedRegion& f)
{
    const IntRect b = shiftedBox(m.box, dx, dy);
    return b.left <= b.right && f.box.left <= f.box.right && b.left >= f.box.left && b.right <= f.box.right &&
           b.top >= f.box.top && b.bottom <= f.box.bottom;
}

} // namespace anc
