#include "insideIndex.h"
#include <algorithm>
#include <cmath>

namespace anc {

using namespace ClipperLib;

namespace {

constexpr size_t kMaxBands = 4096;
constexpr size_t kEntriesPerEdge = 8;  // a finer split once tall edges fill many bands costs more than it saves

enum class seen { nothing, crossing, boundary };

// What edge ab of a contour tells PointInPolygon about q, step for step as Clipper reckons it
// (in doubles where it does), so that the answers are the same to the last bit.
seen look(const IntPoint& a, const IntPoint& b, const IntPoint& q)
{
    if (b.Y == q.Y && (b.X == q.X || (a.Y == q.Y && ((b.X > q.X) == (a.X < q.X))))) return seen::boundary;
    if ((a.Y < q.Y) == (b.Y < q.Y)) return seen::nothing;
    if (a.X >= q.X && b.X > q.X) return seen::crossing;
    if (a.X < q.X && b.X <= q.X) return seen::nothing;
    const double d = static_cast<double>(a.X - q.X) * static_cast<double>(b.Y - q.Y) -
                     static_cast<double>(b.X - q.X) * static_cast<double>(a.Y - q.Y);
    if (d == 0) return seen::boundary;
    return (d > 0) == (b.Y > a.Y) ? seen::crossing : seen::nothing;
}

// Bands of a height that keeps the copies of tall edges within kEntriesPerEdge each.
struct banding {
    cInt y0, height;
    size_t count;
    size_t band(cInt y) const { return static_cast<size_t>((y - y0) / height); }
};

banding bandsFor(const Paths& paths, cInt lo, cInt hi, size_t edgeCount)
{
    const cInt span = hi - lo + 1;
    for (size_t want = std::clamp<size_t>(edgeCount / 2, 1, kMaxBands);; want /= 2) {
        const banding b{lo, std::max<cInt>(1, span / static_cast<cInt>(want) + 1), 0};
        const size_t count = b.band(hi) + 1;
        size_t entries = 0;
        for (const Path& p : paths)
            for (size_t k = 0, n = p.size(); k < n && n >= 3; ++k) {
                const IntPoint& u = p[k];
                const IntPoint& v = p[k + 1 == n ? 0 : k + 1];
                entries += b.band(std::max(u.Y, v.Y)) - b.band(std::min(u.Y, v.Y)) + 1;
            }
        if (want == 1 || entries <= kEntriesPerEdge * edgeCount) return {b.y0, b.height, count};
    }
}

} // namespace

insideIndex::insideIndex(const Paths& paths)
{
    cInt lo = 0, hi = -1;
    size_t edgeCount = 0;
    for (const Path& p : paths) {
        sign.push_back(Orientation(p) ? 1 : -1);
        if (p.size() < 3) continue;  // PointInPolygon finds nothing in such a contour
        for (const IntPoint& q : p) {
            if (hi < lo) lo = hi = q.Y;
            lo = std::min(lo, q.Y);
            hi = std::max(hi, q.Y);
        }
        edgeCount += p.size();
    }
    if (edgeCount == 0) return;
    const banding b = bandsFor(paths, lo, hi, edgeCount);
    y0 = b.y0;
    height = b.height;
    std::vector<uint32_t> count(b.count + 1, 0);
    auto eachEdge = [&](auto visit) {
        for (size_t r = 0; r < paths.size(); ++r) {
            const Path& p = paths[r];
            for (size_t k = 0, n = p.size(); k < n && n >= 3; ++k) {
                const IntPoint& u = p[k];
                const IntPoint& v = p[k + 1 == n ? 0 : k + 1];
                for (size_t c = b.band(std::min(u.Y, v.Y)), last = b.band(std::max(u.Y, v.Y)); c <= last; ++c)
                    visit(c, edge{u, v, static_cast<uint32_t>(r)});
            }
        }
    };
    eachEdge([&](size_t c, const edge&) { ++count[c + 1]; });
    for (size_t c = 0; c < b.count; ++c) count[c + 1] += count[c];
    start = count;
    edges.resize(start.back());
    eachEdge([&](size_t c, const edge& e) { edges[count[c]++] = e; });
}

std::pair<uint32_t, uint32_t> insideIndex::bandOf(const IntPoint& q) const
{
    if (start.empty() || q.Y < y0) return {0, 0};
    const size_t c = static_cast<size_t>((q.Y - y0) / height);
    if (c + 1 >= start.size()) return {0, 0};
    return {start[c], start[c + 1]};
}

namespace {

// An edge wholly above, below or to the left of q neither crosses the ray to its right nor
// holds q.
bool passesBy(const IntPoint& a, const IntPoint& b, const IntPoint& q)
{
    return std::max(a.X, b.X) < q.X || std::min(a.Y, b.Y) > q.Y || std::max(a.Y, b.Y) < q.Y;
}

// What edge ab adds to the winding number around q, which lies on no edge.
int windingStep(const IntPoint& a, const IntPoint& b, const IntPoint& q)
{
    if (a.Y <= q.Y) return b.Y > q.Y && orient(a, b, q) > 0 ? 1 : 0;
    return b.Y <= q.Y && orient(a, b, q) < 0 ? -1 : 0;
}

} // namespace

int insideIndex::windingAround(const IntPoint& q) const
{
    int winding = 0;
    for (auto [k, end] = bandOf(q); k < end; ++k)
        if (!passesBy(edges[k].a, edges[k].b, q)) winding += windingStep(edges[k].a, edges[k].b, q);
    return winding;
}

bool insideIndex::strictlyInside(const IntPoint& q) const
{
    int winding = 0;
    uint32_t ring = UINT32_MAX;
    bool odd = false;
    for (auto [k, end] = bandOf(q); k < end; ++k) {
        const edge& e = edges[k];
        if (e.ring != ring) {
            if (odd) winding += sign[ring];
            ring = e.ring;
            odd = false;
        }
        if (passesBy(e.a, e.b, q)) continue;
        const seen s = look(e.a, e.b, q);
        if (s == seen::boundary) return false;
        if (s == seen::crossing) odd = !odd;
    }
    if (odd) winding += sign[ring];
    return winding != 0;
}

} // namespace anc
