// The region operations against Clipper on random star-shaped pairs.
#include "pinRun.h"
#include "region2d.h"
#include "shapes.h"

#include <gtest/gtest.h>

#include <clipper.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Clipper works on integers, so a coordinate is multiplied by this and rounded: 1.6 becomes
// 1600000, off by at most half a millionth. Areas come back scaled by its square.
constexpr double kScale = 1e6;
// Grid cell of the random test. The distance tolerances and the smallest area whose emptiness is
// compared are multiples of it, so they follow if it changes.
constexpr double kCell = 0.04;

std::vector<T2DVECF> starPolygon(std::mt19937& rng, T2DVECF centre, double radius)
{
    // The draws come in a fixed order: count, all angles, then one radius per corner. With a
    // seeded generator, a change to that order gives different polygons from here on.
    std::uniform_int_distribution<int> count(6, 24);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> angles(size_t(count(rng)));
    for (double& a : angles)
        a = unit(rng) * 2 * M_PI;
    // Sorted angles make the corners go round the centre counter-clockwise instead of jumping back
    // and forth.
    std::sort(angles.begin(), angles.end());
    std::vector<T2DVECF> pts;
    for (const double a : angles) {
        // Each corner lies between 0.55 and 1.0 of the radius, so for 1.6 between 0.88 and 1.6. No
        // corner is farther out than the radius.
        const double r = radius * (0.55 + 0.45 * unit(rng));
        pts.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
    return pts;
}

ClipperLib::Path toPath(const std::vector<T2DVECF>& pts)
{
    ClipperLib::Path p;
    for (const T2DVECF& q : pts)
        p.emplace_back(ClipperLib::cInt(std::llround(q.x * kScale)), ClipperLib::cInt(std::llround(q.y * kScale)));
    return p;
}

double distanceToPolygons(const T2DVECF& q, const std::vector<std::vector<T2DVECF>>& polys)
{
    // With no polygons this stays DBL_MAX, which fails any upper bound the callers test.
    double best = DBL_MAX;
    for (const auto& poly : polys)
        for (size_t i = 0; i < poly.size(); ++i) {
            const T2DVECF& a = poly[i];
            // The index wraps, so the closing edge counts too. A two-point polygon is just its
            // segment, measured there and back.
            const T2DVECF& b = poly[(i + 1) % poly.size()];
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double len2 = dx * dx + dy * dy;
            // Foot of the perpendicular as a fraction of the edge, clamped to its ends. For a
            // (0,0), b (4,0) and q (6,1), t is 24 / 16 = 1.5, clamped to 1, and the distance is
            // hypot(2, 1) = 2.24. Coinciding ends give t = 0, the distance to a, instead of a
            // division by zero.
            double t = len2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(q.x - a.x - t * dx, q.y - a.y - t * dy));
        }
    return best;
}


// Pairs a mode string of the region grid with the Clipper operation that must give the same
// result. Note that "min" stands for a minus b, not for a minimum.
struct OracleMode
{
    const char* mode;
    ClipperLib::ClipType type;
};
constexpr OracleMode kOracleModes[] = {{"int", ClipperLib::ctIntersection},
                                       {"sum", ClipperLib::ctUnion},
                                       {"min", ClipperLib::ctDifference},
                                       {"sym", ClipperLib::ctXor}};

// Clipper's result of a op b: its area and its boundary loops.
double clipperResult(const std::vector<T2DVECF>& a, const std::vector<T2DVECF>& b, ClipperLib::ClipType type,
                     std::vector<std::vector<T2DVECF>>& boundary)
{
    ClipperLib::Clipper clipper;
    // The first polygon must be the subject and the second the clip: the difference is subject
    // minus clip, so swapping them would change "min" only.
    clipper.AddPath(toPath(a), ClipperLib::ptSubject, true);
    clipper.AddPath(toPath(b), ClipperLib::ptClip, true);
    ClipperLib::Paths solution;
    // NAN marks a failed run, since 0 is a valid area. The callers assert on it before they use
    // the boundary, which is not cleared in this case.
    if (!clipper.Execute(type, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
        return NAN;
    double area = 0.0;
    boundary.clear();
    for (const auto& path : solution) {
        // Clipper's areas are signed and holes run the other way round, so the sum is the net
        // area: an outer loop of 144 with a hole of 12 gives 132.
        area += ClipperLib::Area(path) / (kScale * kScale);
        boundary.emplace_back();
        for (const auto& p : path)
            boundary.back().push_back({double(p.X) / kScale, double(p.Y) / kScale});
    }
    return area;
}

}  // namespace

TEST(Region2DOracle, AgreesWithClipper)
{
    std::mt19937 rng(20261213);
    // Two shapes of radius 1.6 cannot meet once their centres are over 3.2 apart. Offsets up to
    // 3.2 in both x and y reach 4.5, so the pairs range from overlapping to disjoint.
    std::uniform_real_distribution<double> offset(-3.2, 3.2);
    // One cell diagonal, about 0.0566, plus a little slack: the farthest a contour point may lie
    // from Clipper's boundary.
    const double diagonal = kCell * std::sqrt(2.0) + 1e-5;
    // 3.5 cells, 0.14. An edge farther than this from one input's outline must carry the other
    // input's label.
    const double away = (1.5 + 2.0) * kCell;
    int compared = 0, emptyIntersections = 0;
    for (int pair = 0; pair < 40; ++pair) {
        const auto a = starPolygon(rng, {0, 0}, 1.6);
        const auto b = starPolygon(rng, {offset(rng), offset(rng)}, 1.6);
        const std::vector<std::vector<T2DVECF>> inputs[2] = {{a}, {b}};
        for (const auto& m : kOracleModes) {
            SCOPED_TRACE("pair " + std::to_string(pair) + " " + m.mode);
            std::vector<std::vector<T2DVECF>> boundary;
            const double area = clipperResult(a, b, m.type, boundary);
            ASSERT_FALSE(std::isnan(area));

            EdgePolyHolder ea(closedEdges(a)), eb(closedEdges(b));
            const int32_t one = 1, two = 2;
            setEdgeLabels(ea.e, &one);
            setEdgeLabels(eb.e, &two);
            CRegion2D region;
            region.setParams(regionGrid(m.mode, ea.e, eb.e, kCell));
            ASSERT_TRUE(region.build(ea.e, eb.e));
            const bool empty = region.isEmpty();
            // Emptiness is compared only for an area of exactly 0 or above four cells (0.0064). A
            // thinner sliver may slip between the grid nodes, so either answer is accepted.
            if (std::fabs(area) == 0.0 || std::fabs(area) > 4 * kCell * kCell) {
                EXPECT_EQ(empty, area == 0.0) << "area " << area;
                ++compared;
            }
            emptyIntersections += m.type == ClipperLib::ctIntersection && area == 0.0;

            EdgePolyHolder out;
            ASSERT_TRUE(region.contour(out.e));
            // Without boundary loops every distance would be DBL_MAX, so the checks below make
            // sense only for a non-empty result.
            if (boundary.empty()) {
                EXPECT_EQ(out.e.edgeCount, 0u);
                continue;
            }
            for (uint32_t i = 0; i < out.e.pointCount; ++i)
                ASSERT_LE(distanceToPolygons(out.e.points[i], boundary), diagonal)
                    << out.e.points[i].x << "," << out.e.points[i].y;
            // The edge array holds two point indices per edge, so edge k joins entries 2k and 2k +
            // 1.
            for (uint32_t k = 0; k < out.e.edgeCount; ++k) {
                const T2DVECF& p = out.e.points[out.e.edges[2 * k]];
                const T2DVECF& q = out.e.points[out.e.edges[2 * k + 1]];
                const T2DVECF mid{(p.x + q.x) / 2, (p.y + q.y) / 2};
                // Midpoints near both outlines are left unchecked, because there the edge may
                // belong to either input.
                if (distanceToPolygons(mid, inputs[1]) > away) {
                    ASSERT_EQ(out.e.edgeLabels[k], 1);
                } else if (distanceToPolygons(mid, inputs[0]) > away) {
                    ASSERT_EQ(out.e.edgeLabels[k], 2);
                }
            }
        }
    }
    // 40 pairs in 4 modes give 160 comparisons at most. The bound keeps the sliver exception from
    // quietly skipping most of them.
    EXPECT_GT(compared, 120);
    EXPECT_GT(emptyIntersections, 2);  // the pairs include disjoint ones
}

// Outlines whose corners (and so whole edges) lie on grid nodes, as round CAD coordinates give
// them: every node on an edge must fall to one side, so the outline stays closed and follows
// Clipper's boundary all round, corners included.
TEST(Region2DOracle, OutlinesOnGridNodesAgreeWithClipper)
{
    using Poly = std::vector<T2DVECF>;
    const struct
    {
        const char* what;
        Poly a, b;
    } pairs[] = {
        {"squares overlapping at a corner", rectangle(-1, -1, 11, 11), rectangle(9, 9, 15, 15)},
        {"squares sharing a side stretch", rectangle(-1, -1, 11, 11), rectangle(11, -1, 23, 11)},
        {"square in square", rectangle(-1, -1, 11, 11), rectangle(2, 3, 5, 7)},
        {"triangle with diagonals", {{0, 0}, {8, 0}, {0, 8}}, rectangle(2, -2, 6, 9)},
        {"L shape and bar", {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}}, rectangle(1, 1, 9, 4)},
    };
    // 0.04 is the default resolution; 0.25 puts every integer exactly on a node.
    for (const double cell : {0.04, 0.25}) {
        const double diagonal = cell * std::sqrt(2.0) + 1e-9;
        for (const auto& pr : pairs) {
            for (const auto& m : kOracleModes) {
                SCOPED_TRACE(std::string(pr.what) + " " + m.mode + " cell " + std::to_string(cell));
                std::vector<std::vector<T2DVECF>> boundary;
                const double area = clipperResult(pr.a, pr.b, m.type, boundary);
                ASSERT_FALSE(std::isnan(area));
                EdgePolyHolder ea(closedEdges(pr.a)), eb(closedEdges(pr.b));
                CRegion2D region;
                region.setParams(regionGrid(m.mode, ea.e, eb.e, cell));
                ASSERT_TRUE(region.build(ea.e, eb.e));
                // No area threshold is needed here: the integer corners scale exactly, and squares
                // that share only a side have an intersection of exactly 0.
                EXPECT_EQ(region.isEmpty(), area == 0.0);
                EdgePolyHolder out;
                ASSERT_TRUE(region.contour(out.e));
                // Closed: every welded point ends an even number of edges.
                std::map<uint32_t, int> degree;
                // Counts how many edge ends use each point. A loop passing through adds two, so a
                // point where loops touch may have four, while a loose end leaves an odd count.
                for (uint32_t k = 0; k < 2 * out.e.edgeCount; ++k)
                    ++degree[out.e.edges[k]];
                for (const auto& [point, n] : degree)
                    ASSERT_EQ(n % 2, 0) << "open at " << out.e.points[point].x << "," << out.e.points[point].y;
                // Near Clipper's boundary, and no stretch of it left out.
                for (uint32_t i = 0; i < out.e.pointCount; ++i)
                    ASSERT_LE(distanceToPolygons(out.e.points[i], boundary), diagonal)
                        << out.e.points[i].x << "," << out.e.points[i].y;
                // Each contour edge becomes a two-point polygon, so the distance function can also
                // measure from Clipper's boundary to the contour. The check above would not notice
                // a missing stretch; this direction does.
                std::vector<std::vector<T2DVECF>> traced;
                for (uint32_t k = 0; k < out.e.edgeCount; ++k)
                    traced.push_back({out.e.points[out.e.edges[2 * k]], out.e.points[out.e.edges[2 * k + 1]]});
                for (const auto& loop : boundary)
                    for (size_t i = 0; i < loop.size(); ++i) {
                        const T2DVECF& p = loop[i];
                        const T2DVECF& q = loop[(i + 1) % loop.size()];
                        // Samples the start and the quarter points. The end is left out because it
                        // is the start of the next edge.
                        for (double t = 0; t < 1.0; t += 0.25) {
                            const T2DVECF on{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
                            ASSERT_LE(distanceToPolygons(on, traced), diagonal) << "missed " << on.x << "," << on.y;
                        }
                    }
            }
        }
    }
}
