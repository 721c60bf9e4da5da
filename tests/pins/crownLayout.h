// Real crowns laid out in a blank: each crown's margin loop (its open mesh
// boundary) seen from above, cleaned into one simple polygon with Clipper,
// and an outline 1 mm around it from Clipper's offset; parts placed along a
// row or a ring so that neighbouring outlines overlap.
#pragma once

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pinJob.h"
#include "qx/file.h"
#include "qxGeo/meshfactory.h"

namespace crowns {

// Clipper works on integer coordinates, so lengths are multiplied by this before going in and
// divided by it coming out: 1.5 becomes 1500000. Every length handed to Clipper, tolerances
// included, needs the same factor.
constexpr double kScale = 1e6;

inline ClipperLib::Path toPath(const std::vector<T2DVECF>& pts)
{
    ClipperLib::Path p;
    for (const T2DVECF& q : pts)
        p.emplace_back(ClipperLib::cInt(std::llround(q.x * kScale)), ClipperLib::cInt(std::llround(q.y * kScale)));
    return p;
}

inline std::vector<T2DVECF> fromPath(const ClipperLib::Path& p)
{
    std::vector<T2DVECF> out;
    for (const auto& q : p)
        out.push_back({double(q.X) / kScale, double(q.Y) / kScale});
    return out;
}

// Compares areas by magnitude, so a clockwise path counts as much as a counter-clockwise one, and
// the first wins a tie. The result refers into paths, which must outlive it; if no path has any
// area it refers to a static empty path.
inline const ClipperLib::Path& largest(const ClipperLib::Paths& paths)
{
    static const ClipperLib::Path none;
    const ClipperLib::Path* best = &none;
    for (const auto& p : paths)
        if (std::fabs(ClipperLib::Area(p)) > std::fabs(ClipperLib::Area(*best)))
            best = &p;
    return *best;
}

// The longest boundary loop of the mesh, x and y only.
inline std::vector<T2DVECF> marginLoop(const std::string& stl)
{
    const auto mesh = qxGeo::meshfactory::readMeshFromFile(qx::file(qx::string::fromUtf8(stl)), 0.0);
    // Counts how many triangles use each edge. The smaller index goes first in the key, so two
    // neighbours that run along the edge in opposite directions, 4 to 9 and 9 to 4, hit the same
    // entry. This relies on neighbouring triangles sharing vertex indices.
    std::map<std::pair<uint32_t, uint32_t>, int> uses;
    for (const auto& t : mesh.patches())
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = t[k], b = t[(k + 1) % 3];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    // An edge used once lies on the boundary. It is entered from both ends, so the walk below does
    // not depend on triangle orientation.
    std::multimap<uint32_t, uint32_t> next;
    for (const auto& [e, n] : uses)
        if (n == 1) {
            next.emplace(e.first, e.second);
            next.emplace(e.second, e.first);
        }
    std::vector<uint32_t> best;
    std::map<uint32_t, bool> seen;
    // Walks from each unvisited vertex to the first unvisited neighbour until none is left. For a
    // boundary 0-1-2-3 this gives 0, 1, 2, 3; the closing step back to 0 is implied, not stored.
    for (const auto& [start, unused] : next) {
        if (seen[start])
            continue;
        std::vector<uint32_t> loop{start};
        seen[start] = true;
        uint32_t at = start;
        for (bool moved = true; moved;) {
            moved = false;
            const auto range = next.equal_range(at);
            for (auto it = range.first; it != range.second; ++it)
                if (!seen[it->second]) {
                    at = it->second;
                    seen[at] = true;
                    loop.push_back(at);
                    moved = true;
                    break;
                }
        }
        // Longest means most vertices here, not greatest length.
        if (loop.size() > best.size())
            best = loop;
    }
    std::vector<T2DVECF> out;
    for (const uint32_t i : best)
        out.push_back({mesh.points()[i].x(), mesh.points()[i].y()});
    return out;
}

struct Shape
{
    std::vector<T2DVECF> contour, outline;
    // Smallest x, smallest y, largest x, largest y of the contour; the outline is not included.
    double box[4];
};

inline Shape shapeOf(const std::vector<T2DVECF>& loop, double grow)
{
    ClipperLib::Paths cleaned;
    // A projected loop can cross itself. Simplifying splits it into simple polygons, of which only
    // the largest is kept.
    ClipperLib::SimplifyPolygon(toPath(loop), cleaned, ClipperLib::pftNonZero);
    ClipperLib::Path contour = largest(cleaned);
    // Makes the stored contour counter-clockwise, whichever way the loop was walked.
    if (ClipperLib::Area(contour) < 0)
        std::reverse(contour.begin(), contour.end());
    ClipperLib::ClipperOffset offset;
    offset.AddPath(contour, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    offset.ArcTolerance = 0.02 * kScale;
    ClipperLib::Paths grown;
    offset.Execute(grown, grow * kScale);
    Shape s{fromPath(contour), fromPath(largest(grown)), {1e300, 1e300, -1e300, -1e300}};
    for (const T2DVECF& q : s.contour) {
        s.box[0] = std::min(s.box[0], q.x), s.box[1] = std::min(s.box[1], q.y);
        s.box[2] = std::max(s.box[2], q.x), s.box[3] = std::max(s.box[3], q.y);
    }
    return s;
}

inline std::vector<T2DVECF> moved(const std::vector<T2DVECF>& pts, double dx, double dy)
{
    std::vector<T2DVECF> out;
    for (const T2DVECF& q : pts)
        out.push_back({q.x + dx, q.y + dy});
    return out;
}

// Part i takes shape i % shapes, its contour's box centred at centres[i].
inline calvora::pinJob layout(const std::vector<Shape>& shapes, const std::vector<T2DVECF>& centres)
{
    calvora::pinJob job;
    for (size_t i = 0; i < centres.size(); ++i) {
        const Shape& s = shapes[i % shapes.size()];
        // Contour and outline get the same shift, so the margin between them is kept. shapes must
        // not be empty when there are centres.
        const double dx = centres[i].x - (s.box[0] + s.box[2]) / 2, dy = centres[i].y - (s.box[1] + s.box[3]) / 2;
        calvora::pinPart p;
        p.set.pinCount = 3;
        p.set.pinAngle = 120;
        p.contour = moved(s.contour, dx, dy);
        p.outline = moved(s.outline, dx, dy);
        job.parts.push_back(std::move(p));
    }
    return job;
}

// Measures between vertices only, not edges, so it suits finely sampled contours; an empty input
// gives 1e300.
inline double minDistance(const std::vector<T2DVECF>& a, const std::vector<T2DVECF>& b, double dx, double dy)
{
    double best = 1e300;
    for (const T2DVECF& p : a)
        for (const T2DVECF& q : b)
            best = std::min(best, std::hypot(q.x + dx - p.x, q.y + dy - p.y));
    return best;
}

// Centres along x (contour boxes centred at y = 0) with neighbouring
// contours `gap` apart at their nearest points.
inline std::vector<T2DVECF> row(const std::vector<Shape>& shapes, size_t n, double gap)
{
    std::vector<T2DVECF> centres{{0, 0}};
    const auto centreOf = [](const Shape& s) { return T2DVECF{(s.box[0] + s.box[2]) / 2, (s.box[1] + s.box[3]) / 2}; };
    for (size_t i = 1; i < n; ++i) {
        const Shape& a = shapes[(i - 1) % shapes.size()];
        const Shape& b = shapes[i % shapes.size()];
        const T2DVECF ca = centreOf(a), cb = centreOf(b);
        // b's contour moved so that its box centre sits at (x, 0) beside a's at (centres[i-1].x, 0).
        const auto distanceAt = [&](double x) {
            return minDistance(moved(a.contour, centres[i - 1].x - ca.x, -ca.y), b.contour, x - cb.x, -cb.y);
        };
        // At hi the two boxes are gap + 1 apart, so the contours are too: widths 8 and 10 with gap
        // 2 give hi = lo + 12.
        double lo = centres[i - 1].x, hi = lo + (a.box[2] - a.box[0] + b.box[2] - b.box[0]) / 2 + gap + 1;
        // Bisection in which hi always keeps at least gap between the vertices, which is why hi is
        // the value stored. Forty halvings shrink a range of 12 to about 1e-11.
        for (int k = 0; k < 40; ++k) {
            const double mid = (lo + hi) / 2;
            (distanceAt(mid) < gap ? lo : hi) = mid;
        }
        centres.push_back({hi, 0});
    }
    return centres;
}

// Centres on a ring of n parts, neighbours `pitch` apart.
inline std::vector<T2DVECF> ring(size_t n, double pitch)
{
    // Neighbours are a chord 2 r sin(pi / n) apart; four parts at pitch 10 give r = 7.07. n must
    // be at least 2, as the sine practically vanishes for 1.
    const double r = pitch / (2 * std::sin(M_PI / n));
    std::vector<T2DVECF> c;
    for (size_t i = 0; i < n; ++i)
        c.push_back({r * std::cos(2 * M_PI * i / n), r * std::sin(2 * M_PI * i / n)});
    return c;
}

}  // namespace crowns
