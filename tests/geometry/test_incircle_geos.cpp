// The inscribed circles against GEOS's maximum inscribed circle at the same
// tolerance (0.002).
#include "qxMaxInner2dCircle/maxCir.h"
#include "qxMaxInner2dCircleMacro/insMac.h"
#include "outlines.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using outlines::Ring;

// Owns one GEOS context for its lifetime. Every geometry made through it has to be destroyed
// before the object goes.
struct Geos
{
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }

    GEOSGeometry* ring(const Ring& r) const
    {
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, unsigned(r.size() + 1), 2);
        // GEOS wants a closed ring, so the index wraps once: with 4 points, i = 4 writes point 0
        // again. The input must therefore come without its closing point.
        for (size_t i = 0; i <= r.size(); ++i) {
            const T2DVECF& p = r[i % r.size()];
            GEOSCoordSeq_setXY_r(h, s, unsigned(i), p.x, p.y);
        }
        return GEOSGeom_createLinearRing_r(h, s);
    }
    // Outer ring first, holes after.
    GEOSGeometry* polygon(const std::vector<Ring>& rings) const
    {
        std::vector<GEOSGeometry*> holes;
        for (size_t k = 1; k < rings.size(); ++k)
            holes.push_back(ring(rings[k]));
        // The polygon takes over the shell and the holes, so destroying it frees them too. The
        // holes vector itself remains ours.
        return GEOSGeom_createPolygon_r(h, ring(rings[0]), holes.data(), unsigned(holes.size()));
    }
    double inscribedRadius(const std::vector<Ring>& rings) const
    {
        GEOSGeometry* g = polygon(rings);
        // The result is a line from the circle's centre to a boundary point, so its length is the
        // radius.
        GEOSGeometry* line = GEOSMaximumInscribedCircle_r(h, g, 0.002);
        // If no length is written, the NaN stays and makes the comparisons in the tests fail.
        double len = NAN;
        GEOSLength_r(h, line, &len);
        GEOSGeom_destroy_r(h, line);
        GEOSGeom_destroy_r(h, g);
        return len;
    }
};

// A ring with a repeated closing point dropped.
Ring open(Ring r)
{
    // The size check comes first so that a single point is not compared with itself and dropped.
    if (r.size() > 1 && r.front().x == r.back().x && r.front().y == r.back().y)
        r.pop_back();
    return r;
}

// The items hold mutable pointers into the rings, hence the copy, which has to live until the call
// returns. A nonzero status becomes NaN, which no expectation accepts.
double insMacRadius(const std::vector<Ring>& rings)
{
    std::vector<Ring> copy = rings;
    std::vector<T2DPOLY> items;
    for (Ring& r : copy)
        items.push_back({r.data(), uint32_t(r.size())});
    const T2DPOLYSET set{items.data(), uint32_t(items.size())};
    double c[3];
    T2DVECF contact;
    return ins_mac(&set, c, &contact) == 0 ? c[2] : NAN;
}

double maxCirRadius(const std::vector<Ring>& rings)
{
    std::vector<std::vector<T3DVECF>> pts;
    for (const Ring& r : rings) {
        pts.emplace_back();
        for (const T2DVECF& p : r)
            pts.back().push_back({p.x, p.y, 0.5});
    }
    std::vector<T3DPOLY> items;
    // Pointers are taken only after all points are in place, since growing a vector would move
    // them.
    for (auto& p : pts)
        items.push_back({p.data(), uint32_t(p.size())});
    const T3DPOLYSET set{items.data(), uint32_t(items.size())};
    double c[3];
    return max_cir(&set, c) == 0 ? c[2] : NAN;
}

}  // namespace

// Inside a convex shape the distance to the boundary has no separate local maxima, so the radius
// is checked from both sides. Centres are not compared: in the 30 x 4 rectangle many circles of
// radius 2 are equally good.
TEST(InCircleOracle, ConvexShapesMatchGeos)
{
    const Geos geos;
    const std::vector<std::pair<const char*, Ring>> shapes = {
        {"square 10", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"rectangle 30 x 4", {{-5, 1}, {25, 1}, {25, 5}, {-5, 5}}},
        {"triangle", {{0, 0}, {12, 0}, {3, 9}}},
        {"hexagon", outlines::regular(6, 7, 2, -3)},
        {"heptagon", outlines::regular(7, 3, 0, 0, 0.3)},
        {"64-gon", outlines::regular(64, 11)},
    };
    for (const auto& [name, ring] : shapes) {
        const double want = geos.inscribedRadius({ring});
        // Two results that are each within 0.002 of the true radius differ by at most 0.004, which
        // 0.005 covers.
        EXPECT_NEAR(insMacRadius({ring}), want, 0.005) << name;
        EXPECT_NEAR(maxCirRadius({ring}), want, 0.005) << name;
    }
}

// The grid-and-simplex search may stop in a local optimum on these: both
// radii are reported, and ours must never exceed GEOS's by more than the
// tolerances (it is still a circle inside the shape).
TEST(InCircleOracle, CrownOutlinesAndWaterFixtures)
{
    const Geos geos;
    std::vector<std::pair<std::string, std::vector<Ring>>> shapes;
    for (auto& [name, ring] : outlines::crownOutlines())
        shapes.push_back({name, {ring}});
    for (const char* f : {"water1", "water2"}) {
        std::vector<Ring> rings;
        // The first ring read serves as the outer one and the rest as holes. Closing points are
        // dropped because the GEOS ring adds its own.
        for (Ring& r : outlines::readRings(std::string(CALVORA_GEOMETRY_FIXTURES) + "/" + f + ".pol"))
            rings.push_back(open(r));
        shapes.push_back({f, rings});
    }
    for (const auto& [name, rings] : shapes) {
        const double want = geos.inscribedRadius(rings);
        const double got = insMacRadius(rings);
        std::printf("%-22s ours %.4f  GEOS %.4f\n", name.c_str(), got, want);
        RecordProperty(name + " ours", std::to_string(got));
        RecordProperty(name + " GEOS", std::to_string(want));
        // Only the upper side is bounded, so a smaller local optimum passes. A failed solve gives
        // NaN, which fails both this check and the next.
        EXPECT_LE(got, want + 0.005) << name;
        EXPECT_GT(got, 0.0) << name;
    }
}
