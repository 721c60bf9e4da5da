// qxClipping3dMesh: triangle classes against contours, the class and piece
// choices, the codes, and Clipper as the oracle of the classes.
#include <gtest/gtest.h>

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../geokernel/meshes.h"
#include "../geokernel/stl_fixture.h"
#include "qxClipping3dMesh/clpMsh.h"

namespace {

struct contourSet
{
    std::vector<std::vector<T3DVECF>> rings;
    std::vector<T3DPOLY> items;
    T3DPOLYSET view()
    {
        items.clear();
        for (auto& r : rings)
            items.push_back({r.data(), uint32_t(r.size())});
        return {items.data(), uint32_t(items.size())};
    }
};

contourSet square(double x0, double y0, double x1, double y1)
{
    return {{{{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}}, {}};
}

// The result's indices, released.
struct clipRun
{
    int32_t status;
    std::vector<uint32_t> items;
};

clipRun clip(gkb::MeshBuf& m, contourSet& c, const std::string& classes, const std::string& choice)
{
    const T3DMESH mesh = m.view();
    const T3DPOLYSET set = c.view();
    TIDXSET res{};
    clipRun r{clp_msh(&mesh, &set, classes.c_str(), choice.c_str(), &res), {}};
    if (res.items)
        r.items.assign(res.items, res.items + res.count);
    EXPECT_EQ(clr_set(&res), 0);
    EXPECT_EQ(res.items, nullptr);
    return r;
}

// Three separate squares (two triangles each) at heights 0, 2 and 1.
gkb::MeshBuf threePatches()
{
    gkb::MeshBuf m;
    const double z[3] = {0, 2, 1};
    for (int p = 0; p < 3; ++p) {
        const uint32_t b = uint32_t(m.v.size());
        const double x = 3.0 * p;
        m.v.insert(m.v.end(), {{x, 0, z[p]}, {x + 1, 0, z[p]}, {x + 1, 1, z[p]}, {x, 1, z[p]}});
        m.tri(b, b + 1, b + 2);
        m.tri(b, b + 2, b + 3);
    }
    return m;
}

double segDist(T2DVECF p, T2DVECF a, T2DVECF b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The least xy distance between the triangle's sides and the rings' sides.
double gapToRings(const T3DVECF* const v[3], const std::vector<std::vector<T3DVECF>>& rings)
{
    double gap = 1e300;
    for (const auto& ring : rings)
        for (size_t k = 0; k < ring.size(); ++k) {
            const T2DVECF a{ring[k].x, ring[k].y}, b{ring[(k + 1) % ring.size()].x, ring[(k + 1) % ring.size()].y};
            for (int e = 0; e < 3; ++e) {
                const T2DVECF p{v[e]->x, v[e]->y}, q{v[(e + 1) % 3]->x, v[(e + 1) % 3]->y};
                gap = std::min({gap, segDist(p, a, b), segDist(a, p, q)});
            }
        }
    return gap;
}

ClipperLib::Path scaledPath(const T3DVECF* const* p, size_t n, double scale)
{
    ClipperLib::Path out;
    for (size_t k = 0; k < n; ++k)
        out.push_back({ClipperLib::cInt(std::llround(p[k]->x * scale)), ClipperLib::cInt(std::llround(p[k]->y * scale))});
    return out;
}

// Clipper's class of a triangle against the rings (even-odd). Clipper rounds its crossing
// points to the integer grid: the class goes by the share of the triangle's area inside.
char clipperClass(const ClipperLib::Path& tri, const ClipperLib::Paths& rings)
{
    ClipperLib::Clipper c;
    c.AddPath(tri, ClipperLib::ptSubject, true);
    c.AddPaths(rings, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftNonZero, ClipperLib::pftEvenOdd);
    double inter = 0;
    for (const auto& p : out)
        inter += std::fabs(ClipperLib::Area(p));
    const double area = std::fabs(ClipperLib::Area(tri));
    return inter < 1e-6 * area ? 'o' : inter > (1 - 1e-6) * area ? 'i' : 'r';
}

}  // namespace

TEST(ClpMsh, GridAgainstSquare)
{
    gkb::MeshBuf grid = gkb::squareGrid(10, 10);
    contourSet sq = square(2.5, 2.5, 7.5, 7.5);
    const struct { const char* classes; size_t count; } cases[] = {
        {"i", 32}, {"r", 40}, {"o", 128}, {"ir", 72}, {"ri", 72}, {"xxoxx", 128}, {"ior", 200},
    };
    for (const auto& c : cases) {
        const clipRun r = clip(grid, sq, c.classes, "a");
        EXPECT_EQ(r.status, 0) << c.classes;
        EXPECT_EQ(r.items.size(), c.count) << c.classes;
        EXPECT_TRUE(std::is_sorted(r.items.begin(), r.items.end())) << c.classes;
    }
    // The ring outside is one piece: no piece choice applies.
    for (const char* choice : {"t", "l", "0", "1", "2"}) {
        const clipRun r = clip(grid, sq, "o", choice);
        EXPECT_EQ(r.status, 0) << choice;
        EXPECT_TRUE(r.items.empty()) << choice;
    }
    // A closing point equal to the first is dropped; option strings of any length are read.
    contourSet closed = square(2.5, 2.5, 7.5, 7.5);
    closed.rings[0].push_back(closed.rings[0][0]);
    EXPECT_EQ(clip(grid, closed, std::string(2000, 'x') + "i", std::string(3000, 'y') + "a").items.size(), 32u);
}

TEST(ClpMsh, PieceChoices)
{
    gkb::MeshBuf m = threePatches();
    contourSet around = square(-1, -1, 10, 2);
    // Pieces by highest centroid: z 2 (triangles 2, 3), z 1 (4, 5), z 0 (0, 1); each listed
    // in reverse discovery order.
    const struct { const char* choice; std::vector<uint32_t> items; } cases[] = {
        {"t", {3, 2}}, {"0", {3, 2}}, {"1", {5, 4}}, {"2", {1, 0}}, {"l", {1, 0}},
        {"t2", {1, 0}},  // "2" comes after "t"
        {"2t", {1, 0}},  // order of the letters in the string does not matter
        {"l1", {5, 4}}, {"3", {}}, {"6", {}}, {"", {}}, {"at", {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        const clipRun r = clip(m, around, "i", c.choice);
        EXPECT_EQ(r.status, 0) << c.choice;
        EXPECT_EQ(r.items, c.items) << c.choice;
    }
    // Triangles that share only a corner are pieces of their own.
    gkb::MeshBuf bow;
    bow.v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 1, 1}, {1, 2, 1}};
    bow.tri(0, 1, 2);
    bow.tri(1, 3, 4);
    contourSet big = square(-5, -5, 5, 5);
    EXPECT_EQ(clip(bow, big, "i", "t").items, std::vector<uint32_t>{1});
    EXPECT_EQ(clip(bow, big, "i", "l").items, std::vector<uint32_t>{0});
}

// A fan of 100,000 triangles round one vertex, and one triangle beside it:
// the pieces are found from each edge's end with fewer triangles, so the fan
// does not walk its centre's whole list for each of its triangles (minutes).
TEST(ClpMsh, PiecesOfAFanRoundOneVertex)
{
    const uint32_t n = 100000;
    gkb::MeshBuf m;
    m.v.push_back({0, 0, 1});
    for (uint32_t i = 0; i <= n; ++i) {
        const double a = 6.0 * i / n;
        m.v.push_back({std::cos(a), std::sin(a), 1});
    }
    for (uint32_t i = 1; i <= n; ++i) m.tri(0, i, i + 1);
    const uint32_t b = uint32_t(m.v.size());
    m.v.insert(m.v.end(), {{1.5, 1.5, 0}, {1.8, 1.5, 0}, {1.5, 1.8, 0}});
    m.tri(b, b + 1, b + 2);
    contourSet around = square(-2, -2, 2, 2);
    // Found in fan order, listed last found first.
    std::vector<uint32_t> fan(n);
    for (uint32_t i = 0; i < n; ++i) fan[i] = n - 1 - i;
    EXPECT_EQ(clip(m, around, "i", "t").items, fan);
    EXPECT_EQ(clip(m, around, "i", "l").items, std::vector<uint32_t>{n});
}

TEST(ClpMsh, TouchingIsAcross)
{
    contourSet sq = square(0, 0, 4, 4);
    // A contour corner on the line of a triangle's edge, boxes overlapping: across, though apart.
    contourSet wedge{{{{3, 0, 0}, {1.5, -5, 0}, {6, -5, 0}}}, {}};
    const struct { T3DVECF a, b, c; contourSet* contour; const char* why; } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, &sq, "a corner on the contour's corner"},
        {{0.5, 0, 0}, {1, 0.5, 0}, {0.5, 0.5, 0}, &sq, "an edge along the contour"},
        {{0, 1, 0}, {2, 1, 0}, {1, 2, 0}, &sq, "inside, a corner on the contour"},
        {{0, 0, 0}, {2, 0, 0}, {1, -3, 0}, &wedge, "a contour corner on an edge's extension"},
    };
    for (const auto& c : cases) {
        gkb::MeshBuf m;
        m.v = {c.a, c.b, c.c};
        m.tri(0, 1, 2);
        EXPECT_EQ(clip(m, *c.contour, "r", "a").items.size(), 1u) << c.why;
    }
}

// Wall triangles standing on a vertical edge (two corners with one x and y)
// level with a contour side whose box they overlap: apart unless the side
// reaches the edge.
TEST(ClpMsh, WallEdgeLevelWithAContourSide)
{
    contourSet below = square(2, -5, 8, 0), reaching = square(5, -5, 30, 0);
    const struct { T3DVECF a, b, c; contourSet* contour; const char* cls; const char* why; } cases[] = {
        {{10, 0, 0}, {10, 0, 5}, {0, 10, 0}, &below, "o", "the edge right of the side"},
        {{0, 0, 0}, {0, 0, 5}, {10, 10, 0}, &below, "o", "the edge left of the side"},
        {{10, 0, 0}, {10, 0, 5}, {0, 10, 0}, &reaching, "r", "the side through the edge"},
    };
    for (const auto& c : cases) {
        gkb::MeshBuf m;
        m.v = {c.a, c.b, c.c};
        m.tri(0, 1, 2);
        EXPECT_EQ(clip(m, *c.contour, c.cls, "a").items.size(), 1u) << c.why;
    }
}

// Far from the usual sizes, scaled by powers of two: the triangle inside the
// contour stays inside and the one beside it outside.
TEST(ClpMsh, ClassesHoldAtFarAndTinyScales)
{
    for (int e : {-540, 0, 900}) {
        auto s = [e](double v) { return std::ldexp(v, e); };
        contourSet corner{{{{0, 0, 0}, {s(8), 0, 0}, {0, s(8), 0}}}, {}};
        gkb::MeshBuf m;
        m.v = {{s(1), s(1), 0}, {s(2), s(1), 0}, {s(1), s(2), 0}, {s(10), s(1), 0}, {s(12), s(1), 0}, {s(11), s(3), 0}};
        m.tri(0, 1, 2);
        m.tri(3, 4, 5);
        EXPECT_EQ(clip(m, corner, "i", "a").items, std::vector<uint32_t>{0}) << "2^" << e;
        EXPECT_EQ(clip(m, corner, "o", "a").items, std::vector<uint32_t>{1}) << "2^" << e;
    }
}

TEST(ClpMsh, Codes)
{
    gkb::MeshBuf grid = gkb::squareGrid(2, 2);
    contourSet sq = square(0.5, 0.5, 1.5, 1.5);
    contourSet twoPoints{{{{0, 0, 0}, {1, 1, 0}}}, {}};
    contourSet none;
    EXPECT_EQ(clip(grid, twoPoints, "i", "a").status, -3);
    EXPECT_EQ(clip(grid, none, "i", "a").status, -7);
    EXPECT_EQ(clip(grid, sq, "", "a").status, -11);
    EXPECT_EQ(clip(grid, sq, "I", "a").status, -11);  // case matters
    gkb::MeshBuf bad = grid;
    bad.t[4] = uint32_t(bad.v.size());
    EXPECT_EQ(clip(bad, sq, "i", "a").status, -14);

    const T3DPOLYSET set = sq.view();
    TIDXSET res{reinterpret_cast<uint32_t*>(8), 5};  // held before: reset, not freed
    T3DMESH m = grid.view();
    m.vertices = nullptr;
    EXPECT_EQ(clp_msh(&m, &set, "i", "a", &res), -4);
    EXPECT_EQ(res.items, nullptr);
    EXPECT_EQ(res.count, 0u);
    m = grid.view();
    m.triangles = nullptr;
    EXPECT_EQ(clp_msh(&m, &set, "i", "a", &res), -5);
    m = grid.view();
    m.triangleCount = 0;
    EXPECT_EQ(clp_msh(&m, &set, "i", "a", &res), -6);
    TIDXSET empty{};
    EXPECT_EQ(clr_set(&empty), 0);
}

// Clipper's intersection area decides inside (the whole triangle), outside (nothing) or
// across; cases within a small distance of touching are left out. Clipper works on integers:
// the coordinates are scaled up so that its rounding stays far below the triangles' size.
TEST(ClpMsh, ClassesAgreeWithClipper)
{
    constexpr double kScale = 65536;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(0, 1000);
    int checked = 0;
    for (int round = 0; round < 20; ++round) {
        // A star-shaped contour of 12 points around the middle.
        contourSet star;
        star.rings.emplace_back();
        ClipperLib::Path clipPath;
        for (int k = 0; k < 12; ++k) {
            const double r = 150 + coord(rng) % 300, a = 2 * M_PI * k / 12;
            const T3DVECF p{std::round(500 + r * std::cos(a)), std::round(500 + r * std::sin(a)), 0};
            star.rings[0].push_back(p);
            clipPath.push_back({ClipperLib::cInt(p.x * kScale), ClipperLib::cInt(p.y * kScale)});
        }
        gkb::MeshBuf soup;
        for (int t = 0; t < 200; ++t) {
            const T3DVECF a{double(coord(rng)), double(coord(rng)), 0};
            const uint32_t b = uint32_t(soup.v.size());
            soup.v.push_back(a);
            soup.v.push_back({a.x + coord(rng) % 120 - 60, a.y + coord(rng) % 120 - 60, 0});
            soup.v.push_back({a.x + coord(rng) % 120 - 60, a.y + coord(rng) % 120 - 60, 0});
            soup.tri(b, b + 1, b + 2);
        }
        std::vector<char> cls(200, 'o');
        for (const char* c : {"i", "r"})
            for (uint32_t t : clip(soup, star, c, "a").items)
                cls[t] = c[0];
        for (uint32_t t = 0; t < 200; ++t) {
            const T3DVECF* v[3] = {&soup.v[3 * t], &soup.v[3 * t + 1], &soup.v[3 * t + 2]};
            const ClipperLib::Path tri = scaledPath(v, 3, kScale);
            const double area = std::fabs(ClipperLib::Area(tri));
            if (area < kScale * kScale)
                continue;
            if (gapToRings(v, star.rings) < 0.5)
                continue;  // touching or nearly: the two sides may call it differently
            EXPECT_EQ(cls[t], clipperClass(tri, {clipPath}))
                << "round " << round << " triangle " << t << " area " << area << " (" << v[0]->x << "," << v[0]->y
                << ") (" << v[1]->x << "," << v[1]->y << ") (" << v[2]->x << "," << v[2]->y << ")";
            ++checked;
        }
    }
    EXPECT_GT(checked, 3000);
}

// The real crowns and preparations as read, and the first of them turned a quarter about x (seen
// from the side, many triangles nearly edge-on), against a ring with a hole round the middle.
TEST(ClpMsh, RealMeshesAgreeWithClipper)
{
    REALDATA_OR_SKIP("stl");
    constexpr double kScale = 1 << 20;
    const std::vector<std::string> files = stlfx::realDataStlFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files)
        for (const bool side : {false, true}) {
            if (side && f != files.front())
                continue;
            const std::string name = f.substr(f.rfind('/') + 1) + (side ? " on its side" : "");
            T3DMESH m{};
            ASSERT_TRUE(stlfx::readStl(f, m)) << name;
            double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
            for (uint32_t k = 0; k < m.vertexCount; ++k) {
                T3DVECF& p = m.vertices[k];
                if (side)
                    p = {p.x, -p.z, p.y};
                lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
                lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
            }
            const double cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2;
            const double r = 0.35 * std::min(hi[0] - lo[0], hi[1] - lo[1]);
            contourSet rings;
            ClipperLib::Paths clipPaths;
            for (const auto& [n, rr] : {std::pair{48, r}, std::pair{7, r / 3}}) {
                rings.rings.emplace_back();
                for (int k = 0; k < n; ++k)
                    rings.rings.back().push_back(
                        {cx + rr * std::cos(2 * M_PI * k / n), cy + rr * std::sin(2 * M_PI * k / n), 0});
                std::vector<const T3DVECF*> at;
                for (const T3DVECF& p : rings.rings.back())
                    at.push_back(&p);
                clipPaths.push_back(scaledPath(at.data(), at.size(), kScale));
            }
            const T3DMESH view = m;
            const T3DPOLYSET set = rings.view();
            std::vector<char> cls(m.triangleCount, 'o');
            for (const char* c : {"i", "r"}) {
                TIDXSET res{};
                ASSERT_EQ(clp_msh(&view, &set, c, "a", &res), 0) << name << " " << c;
                for (uint32_t k = 0; k < res.count; ++k)
                    cls[res.items[k]] = c[0];
                clr_set(&res);
            }
            int checked = 0, counts[3] = {0, 0, 0};
            for (uint32_t t = 0; t < m.triangleCount; ++t) {
                const T3DVECF* v[3] = {&m.vertices[m.triangles[3 * t]], &m.vertices[m.triangles[3 * t + 1]],
                                       &m.vertices[m.triangles[3 * t + 2]]};
                const ClipperLib::Path tri = scaledPath(v, 3, kScale);
                // Far from the rings a triangle is decided by its box (outside the outer ring's
                // box, or inside its inner square and outside the hole's box); edge-on ones and
                // those that nearly touch a ring have no reliable share on Clipper's grid.
                double tlo[2] = {1e300, 1e300}, thi[2] = {-1e300, -1e300};
                for (const T3DVECF* p : v) {
                    tlo[0] = std::min(tlo[0], p->x), thi[0] = std::max(thi[0], p->x);
                    tlo[1] = std::min(tlo[1], p->y), thi[1] = std::max(thi[1], p->y);
                }
                auto boxApart = [&](double h) {
                    return thi[0] < cx - h || tlo[0] > cx + h || thi[1] < cy - h || tlo[1] > cy + h;
                };
                const double square = 0.7 * r;
                const bool inSquare = tlo[0] > cx - square && thi[0] < cx + square && tlo[1] > cy - square &&
                                      thi[1] < cy + square;
                char expected = boxApart(r) ? 'o' : inSquare && boxApart(r / 3) ? 'i' : '?';
                if (expected == '?') {
                    if (std::fabs(ClipperLib::Area(tri)) < 1e-6 * kScale * kScale || gapToRings(v, rings.rings) < 1e-3)
                        continue;
                    expected = clipperClass(tri, clipPaths);
                }
                EXPECT_EQ(cls[t], expected) << name << " triangle " << t;
                ++checked;
                ++counts[expected == 'i' ? 0 : expected == 'r' ? 1 : 2];
            }
            EXPECT_GT(checked, int(m.triangleCount) * 9 / 10) << name;
            EXPECT_GT(counts[0], 0) << name;
            EXPECT_GT(counts[1], 0) << name;
            releaseMesh(m);
        }
}
