// The region operations against Clipper on random star-shaped pairs.
#include "region2d.h"
#include "shapes.h"

#include <gtest/gtest.h>

#include <clipper.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kScale = 1e6;
constexpr double kCell = 0.04;

std::vector<T2DVECF> starPolygon(std::mt19937& rng, T2DVECF centre, double radius)
{
    std::uniform_int_distribution<int> count(6, 24);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> angles(size_t(count(rng)));
    for (double& a : angles)
        a = unit(rng) * 2 * M_PI;
    std::sort(angles.begin(), angles.end());
    std::vector<T2DVECF> pts;
    for (const double a : angles) {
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
    double best = DBL_MAX;
    for (const auto& poly : polys)
        for (size_t i = 0; i < poly.size(); ++i) {
            const T2DVECF& a = poly[i];
            const T2DVECF& b = poly[(i + 1) % poly.size()];
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double len2 = dx * dx + dy * dy;
            double t = len2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(q.x - a.x - t * dx, q.y - a.y - t * dy));
        }
    return best;
}


}  // namespace

TEST(Region2DOracle, AgreesWithClipper)
{
    const struct
    {
        const char* mode;
        ClipperLib::ClipType type;
    } modes[] = {{"int", ClipperLib::ctIntersection},
                 {"sum", ClipperLib::ctUnion},
                 {"min", ClipperLib::ctDifference},
                 {"sym", ClipperLib::ctXor}};
    std::mt19937 rng(20261213);
    std::uniform_real_distribution<double> offset(-3.2, 3.2);
    const double diagonal = kCell * std::sqrt(2.0) + 1e-5;
    const double away = (1.5 + 2.0) * kCell;
    int compared = 0, emptyIntersections = 0;
    for (int pair = 0; pair < 40; ++pair) {
        const auto a = starPolygon(rng, {0, 0}, 1.6);
        const auto b = starPolygon(rng, {offset(rng), offset(rng)}, 1.6);
        const std::vector<std::vector<T2DVECF>> inputs[2] = {{a}, {b}};
        for (const auto& m : modes) {
            SCOPED_TRACE("pair " + std::to_string(pair) + " " + m.mode);
            ClipperLib::Clipper clipper;
            clipper.AddPath(toPath(a), ClipperLib::ptSubject, true);
            clipper.AddPath(toPath(b), ClipperLib::ptClip, true);
            ClipperLib::Paths solution;
            ASSERT_TRUE(clipper.Execute(m.type, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero));
            double area = 0.0;
            std::vector<std::vector<T2DVECF>> boundary;
            for (const auto& path : solution) {
                area += ClipperLib::Area(path) / (kScale * kScale);
                boundary.emplace_back();
                for (const auto& p : path)
                    boundary.back().push_back({double(p.X) / kScale, double(p.Y) / kScale});
            }

            EdgePolyHolder ea(closedEdges(a)), eb(closedEdges(b));
            const int32_t one = 1, two = 2;
            setEdgeLabels(ea.e, &one);
            setEdgeLabels(eb.e, &two);
            CRegion2D region;
            region.setParams(regionGrid(m.mode, ea.e, eb.e, kCell));
            ASSERT_TRUE(region.build(ea.e, eb.e));
            const bool empty = region.isEmpty();
            if (std::fabs(area) == 0.0 || std::fabs(area) > 4 * kCell * kCell) {
                EXPECT_EQ(empty, area == 0.0) << "area " << area;
                ++compared;
            }
            emptyIntersections += m.type == ClipperLib::ctIntersection && area == 0.0;

            EdgePolyHolder out;
            ASSERT_TRUE(region.contour(out.e));
            if (boundary.empty()) {
                EXPECT_EQ(out.e.edgeCount, 0u);
                continue;
            }
            for (uint32_t i = 0; i < out.e.pointCount; ++i)
                ASSERT_LE(distanceToPolygons(out.e.points[i], boundary), diagonal)
                    << out.e.points[i].x << "," << out.e.points[i].y;
            for (uint32_t k = 0; k < out.e.edgeCount; ++k) {
                const T2DVECF& p = out.e.points[out.e.edges[2 * k]];
                const T2DVECF& q = out.e.points[out.e.edges[2 * k + 1]];
                const T2DVECF mid{(p.x + q.x) / 2, (p.y + q.y) / 2};
                if (distanceToPolygons(mid, inputs[1]) > away) {
                    ASSERT_EQ(out.e.edgeLabels[k], 1);
                } else if (distanceToPolygons(mid, inputs[0]) > away) {
                    ASSERT_EQ(out.e.edgeLabels[k], 2);
                }
            }
        }
    }
    EXPECT_GT(compared, 120);
    EXPECT_GT(emptyIntersections, 2);  // the pairs include disjoint ones
}
