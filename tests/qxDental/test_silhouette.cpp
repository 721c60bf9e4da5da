#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include "qx/exception.h"
#include "qxDental/millOutlineCalculator.h"
#include "qxDental/nestedPart.h"
#include "qxGeo/meshfactory.h"
#include "realdata.h"
#include "shellMeshes.h"
#include "triangleUnion.h"

namespace {

using qxGeo::matrix3d;
using qxGeo::mesh3d;
using qxGeo::point3d;
using qxGeo::polyline2d;
using qxGeo::polyline2dList;
using qxdental::millOutlineCalculator;

double areaOf(const polyline2dList& region)
{
    double a = 0;
    for (const polyline2d& p : region) a += p.signedArea();
    return a;
}

// Same region: equal areas and nothing of either outside the other, within rel of the area.
// The outline is taken as the region operations take it (the non-zero rule), the wanted
// rings as one region.
void expectSameRegion(const polyline2d& got, const polyline2dList& want, double rel, const std::string& what)
{
    const double area = qxGeo::polyline_area(want);
    ASSERT_GT(area, 0) << what;
    EXPECT_NEAR(qxGeo::polyline_area({got}), area, rel * area) << what;
    polyline2dList more, less;
    qxGeo::polyline_difference({got}, want, more);
    qxGeo::polyline_difference(want, {got}, less);
    EXPECT_LE(areaOf(more) + areaOf(less), rel * area) << what;
}

// An open shell around the z axis through (cx, cy): a pole at height top, then rings of 12
// points given as (radius, height), open below the last ring; triangles face outward.
mesh3d shell(double top, const std::vector<std::pair<double, double>>& rings, double cx = 0, double cy = 0)
{
    mesh3d mesh;
    mesh.addPoint(point3d(cx, cy, top));
    for (auto [r, z] : rings)
        for (int k = 0; k < 12; ++k)
            mesh.addPoint(point3d(cx + r * std::cos(k * M_PI / 6), cy + r * std::sin(k * M_PI / 6), z));
    auto at = [](size_t ring, int k) { return uint32_t(1 + ring * 12 + (k % 12)); };
    for (int k = 0; k < 12; ++k) mesh.addPatch({{0, at(0, k), at(0, k + 1)}});
    for (size_t ring = 0; ring + 1 < rings.size(); ++ring)
        for (int k = 0; k < 12; ++k) {
            mesh.addPatch({{at(ring, k), at(ring + 1, k), at(ring + 1, k + 1)}});
            mesh.addPatch({{at(ring, k), at(ring + 1, k + 1), at(ring, k + 1)}});
        }
    return mesh;
}

// A sphere of radius r cut at latitude -35 degrees: seen from above its lower band lies under
// the upper one.
mesh3d openCap(double r, double cx = 0, double cy = 0)
{
    std::vector<std::pair<double, double>> rings;
    for (double lat : {60, 30, 0, -35}) rings.emplace_back(r * std::cos(lat * M_PI / 180), r * std::sin(lat * M_PI / 180));
    return shell(r, rings, cx, cy);
}

mesh3d reshaped(const mesh3d& in, const std::function<void(mesh3d&, const qxGeo::indexedTrianglePatch3d&, size_t)>& add)
{
    mesh3d out;
    for (const point3d& p : in.points()) out.addPoint(p);
    for (size_t k = 0; k < in.nrOfPatches(); ++k) add(out, in.patchAt(k), k);
    return out;
}

mesh3d everyOtherTriangleTurned(const mesh3d& in)
{
    return reshaped(in, [](mesh3d& out, const qxGeo::indexedTrianglePatch3d& t, size_t k) {
        out.addPatch(k % 2 ? qxGeo::indexedTrianglePatch3d{{t[0], t[2], t[1]}} : t);
    });
}

// Every triangle with corners of its own, as an unwelded file gives them.
mesh3d unwelded(const mesh3d& in)
{
    mesh3d out;
    for (const qxGeo::indexedTrianglePatch3d& t : in.patches()) {
        const uint32_t a = out.addPoint(in.pointAtTableOffset(t[0]));
        const uint32_t b = out.addPoint(in.pointAtTableOffset(t[1]));
        const uint32_t c = out.addPoint(in.pointAtTableOffset(t[2]));
        out.addPatch({{a, b, c}});
    }
    return out;
}

mesh3d joined(const mesh3d& a, const mesh3d& b)
{
    mesh3d out = reshaped(a, [](mesh3d& o, const qxGeo::indexedTrianglePatch3d& t, size_t) { o.addPatch(t); });
    const auto base = uint32_t(out.nrOfPoints());
    for (const point3d& p : b.points()) out.addPoint(p);
    for (const qxGeo::indexedTrianglePatch3d& t : b.patches()) out.addPatch({{t[0] + base, t[1] + base, t[2] + base}});
    return out;
}

// A flat ring between radii 5 and 10 (12 sides), with a wall standing on its outer edge.
mesh3d flatRingWithAWall()
{
    mesh3d mesh;
    for (double r : {5.0, 10.0})
        for (int k = 0; k < 12; ++k)
            mesh.addPoint(point3d(r * std::cos(k * M_PI / 6), r * std::sin(k * M_PI / 6), 0));
    for (uint32_t k = 0; k < 12; ++k) {
        const uint32_t n = (k + 1) % 12;
        mesh.addPatch({{k, 12 + k, 12 + n}});
        mesh.addPatch({{k, 12 + n, n}});
    }
    const uint32_t top = mesh.addPoint(point3d(10, 0, 3));
    mesh.addPatch({{12, 13, top}});
    return mesh;
}

// A flat triangle of sides 0.01 at (x, y), as scan debris leaves them.
mesh3d speck(double x, double y)
{
    mesh3d mesh;
    for (auto [dx, dy] : {std::pair{0.0, 0.0}, {0.01, 0.0}, {0.0, 0.01}}) mesh.addPoint(point3d(x + dx, y + dy, 0));
    mesh.addPatch({{0, 1, 2}});
    return mesh;
}

// A cap with four small ones around it, each joined on another side.
mesh3d capWithFourAround()
{
    mesh3d all = openCap(10);
    for (auto [x, y] : {std::pair{25.0, 3.0}, {-4.0, 30.0}, {-26.0, -2.0}, {40.0, -20.0}}) all = joined(all, openCap(2, x, y));
    return all;
}

TEST(silhouette, isTheUnionOfAllTrianglesForOpenAndOddMeshes)
{
    matrix3d tilt;
    tilt.setToRotation(20 * M_PI / 180, qxGeo::vector3d(1, 0, 0));
    const double dodecagon = 3 * 10 * 10;  // 12 sides around radius 10
    const mesh3d cap = openCap(10);
    const struct {
        const char* what;
        mesh3d mesh;
        matrix3d m;
        double area;  // known area, 0: the oracle's alone
    } cases[] = {
        {"open cap", cap, matrix3d::kIdent, dodecagon},
        {"open cap tilted", cap, tilt, 0},
        {"bell: a skirt facing down reaches out", shell(10, {{6, 8}, {10, 0}, {14, -5}}), matrix3d::kIdent, 3 * 14 * 14},
        {"every other triangle turned", everyOtherTriangleTurned(cap), matrix3d::kIdent, dodecagon},
        {"unwelded", unwelded(cap), tilt, 0},
        {"two caps: both", joined(openCap(2, 30, 0), cap), matrix3d::kIdent, dodecagon + 12},
        {"a cap far from the main body", joined(cap, openCap(3, 500, -300)), matrix3d::kIdent, dodecagon + 27},
        {"a tiny stray shell", joined(cap, speck(40, 5)), matrix3d::kIdent, dodecagon + 5e-5},
        {"five shells, tilted", capWithFourAround(), tilt, 0},
        {"ring with a wall: the outer boundary", flatRingWithAWall(), matrix3d::kIdent, dodecagon},
        {"a cap inside a ring's hole", joined(flatRingWithAWall(), openCap(2)), matrix3d::kIdent, dodecagon},
    };
    for (const auto& c : cases) {
        const polyline2d got = millOutlineCalculator::silhouette(c.mesh, c.m);
        expectSameRegion(got, triangleUnion::outerRings(c.mesh, c.m), 1e-12, c.what);
        if (c.area > 0) {
            EXPECT_NEAR(got.signedArea(), c.area, 1e-6 * c.area) << c.what;
        }
    }
}

TEST(silhouette, meshesWithoutAreaOrWithAPointThatIsNoNumber)
{
    mesh3d wall;
    for (auto [x, z] : {std::pair{0.0, 0.0}, {4.0, 0.0}, {4.0, 3.0}}) wall.addPoint(point3d(x, 1, z));
    wall.addPatch({{0, 1, 2}});
    EXPECT_TRUE(millOutlineCalculator::silhouette(wall, matrix3d::kIdent).empty());
    EXPECT_TRUE(millOutlineCalculator::silhouette(mesh3d(), matrix3d::kIdent).empty());

    mesh3d odd = openCap(10);
    odd.addPoint(point3d(std::numeric_limits<double>::quiet_NaN(), 0, 0));
    odd.addPatch({{0, 1, uint32_t(odd.nrOfPoints() - 1)}});
    EXPECT_THROW(millOutlineCalculator::silhouette(odd, matrix3d::kIdent), qx::exception);
}

// Grown by its margin, the outline of a part of two shells still covers both, and the bridge
// between them adds no more than a strip as wide as twice the margin.
TEST(silhouette, grownOutlineCoversEveryShell)
{
    const mesh3d mesh = joined(openCap(10), openCap(2, 30, 0));
    qx::refPtr<qxdental::nestedPart> part(new qxdental::nestedPart);
    part->setMesh(qx::makeShared<mesh3d>(mesh));
    part->millOutlineCalculator().setMargin(1);
    polyline2d out;
    ASSERT_TRUE(part->millOutlineCalculator().getMergedMillingOutline(10, 0, polyline2d(), false, out));
    polyline2dList left;
    qxGeo::polyline_difference(triangleUnion::outerRings(mesh, matrix3d::kIdent), {out}, left);
    EXPECT_TRUE(left.empty()) << areaOf(left);
    const double grown = 3 * 11 * 11 + 3 * 3 * 3 + M_PI * 2;  // both grown, near enough
    EXPECT_LT(qxGeo::polyline_area({out}), grown + 2 * 30);
}

polyline2d box(double x0, double y0, double x1, double y1) { return polyline2d({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }

// Clipped, an outline of two shells keeps every shell that the clip reaches into: whole where
// the clip holds it or cuts it into two pieces, the one piece where only one is left. The
// oracle: the region of the outline within the clip equals the shells' within it.
TEST(silhouette, aClipKeepsEveryShellItReaches)
{
    const mesh3d mesh = joined(openCap(10), openCap(2, 30, 0));
    qx::refPtr<qxdental::nestedPart> part(new qxdental::nestedPart);
    part->setMesh(qx::makeShared<mesh3d>(mesh));
    polyline2d whole;
    ASSERT_TRUE(part->millOutlineCalculator().getMergedMillingOutline(10, 0, polyline2d(), false, whole));
    const polyline2dList shells = triangleUnion::outerRings(mesh, matrix3d::kIdent);
    const struct {
        const char* what;
        polyline2d clip;
        bool keepsWhole;
    } rows[] = {
        {"holding both", box(-50, -50, 50, 50), true},
        {"cutting the small one", box(-50, -50, 31, 50), true},
        {"leaving the large one", box(-50, -50, 20, 50), false},
    };
    for (const auto& r : rows) {
        polyline2d out;
        ASSERT_TRUE(part->millOutlineCalculator().getMergedMillingOutline(10, 0, r.clip, false, out)) << r.what;
        EXPECT_EQ(out.points() == whole.points(), r.keepsWhole) << r.what;
        polyline2dList outIn, shellsIn, apart;
        qxGeo::polyline_intersection({out}, {r.clip}, outIn);
        qxGeo::polyline_intersection(shells, {r.clip}, shellsIn);
        qxGeo::polyline_difference(shellsIn, outIn, apart);
        EXPECT_NEAR(areaOf(outIn), areaOf(shellsIn), 1e-6) << r.what;
        EXPECT_TRUE(apart.empty()) << r.what;
    }
    polyline2d none;
    EXPECT_TRUE(part->millOutlineCalculator().getMergedMillingOutline(10, 0, box(100, 100, 110, 110), false, none));
    EXPECT_TRUE(none.empty());
}

double perimeter(const polyline2d& p)
{
    double s = 0;
    for (size_t k = 0; k < p.nrOfPoints(); ++k) s += p.pointAt(k).distanceTo(p.pointAt((k + 1) % p.nrOfPoints()));
    return s;
}

// The length of a shortest tree over the rings, each pair a step as long as their nearest
// corners are apart: Prim's over every pair.
double shortestTreeLength(const polyline2dList& rings)
{
    const size_t n = rings.size();
    auto gap = [&](size_t a, size_t b) {
        double best = std::numeric_limits<double>::infinity();
        for (const qxGeo::point2d& p : rings[a])
            for (const qxGeo::point2d& q : rings[b]) best = std::min(best, p.distanceTo(q));
        return best;
    };
    std::vector<double> reach(n, std::numeric_limits<double>::infinity());
    std::vector<bool> in(n, false);
    double total = 0;
    size_t next = 0;
    reach[0] = 0;
    for (size_t round = 0; round < n; ++round) {
        in[next] = true;
        total += reach[next];
        const size_t added = next;
        next = n;
        for (size_t k = 0; k < n; ++k) {
            if (in[k]) continue;
            reach[k] = std::min(reach[k], gap(added, k));
            if (next == n || reach[k] < reach[next]) next = k;
        }
    }
    return total;
}

// Every shell of a mesh of many stays in the outline, and the bridges between them, each walked
// there and back, are as short as a tree over the shells can be: the outline is as long as the
// shells' boundaries and twice that tree.
TEST(silhouette, manyShellsAreJoinedAlongAShortestTree)
{
    using namespace shellMeshes;
    std::vector<corners> mixed = speckCloud(60, {0, 40, 0, 30}, 0.5, 3);
    for (const rect& b : {rect{5, 9, 32, 35}, rect{20, 26, 33, 34}, rect{31, 33, 32, 45}}) mixed.push_back(b.ring());
    const struct {
        const char* what;
        std::vector<corners> shells;
    } cases[] = {
        {"scattered specks", speckCloud(150, {0, 30, 0, 20}, 0.02, 7)},
        {"specks on a grid", speckGrid(120, 1.0, 0.02, 5)},
        {"specks and boxes", mixed},
    };
    for (const auto& c : cases) {
        const mesh3d mesh = prisms(c.shells);
        const polyline2d got = millOutlineCalculator::silhouette(mesh, matrix3d::kIdent);
        const polyline2dList rings = triangleUnion::outerRings(mesh, matrix3d::kIdent);
        ASSERT_GT(rings.size(), c.shells.size() / 2) << c.what;  // a speck may fall on another
        expectSameRegion(got, rings, 1e-9, c.what);
        double boundaries = 0;
        for (const polyline2d& r : rings) boundaries += perimeter(r);
        const double tree = shortestTreeLength(rings);
        EXPECT_NEAR(perimeter(got) - boundaries, 2 * tree, 1e-9 * perimeter(got)) << c.what;
    }
}

TEST(silhouette, realCrownIsTheUnionOfAllItsTriangles)
{
    REALDATA_OR_SKIP("stl");
    auto crowns = realdata::files("stl", "crown.stl");
    ASSERT_FALSE(crowns.empty());
    // The smallest crown keeps the oracle's one big union cheap.
    const std::string file = *std::min_element(crowns.begin(), crowns.end(), [](const auto& a, const auto& b) {
        return std::filesystem::file_size(a) < std::filesystem::file_size(b);
    });
    const mesh3d crown = qxGeo::meshfactory::readMeshFromFile(qx::file(qx::string::fromUtf8(file)), 1e-6);
    const polyline2d got = millOutlineCalculator::silhouette(crown, matrix3d::kIdent);
    expectSameRegion(got, triangleUnion::outerRings(crown, matrix3d::kIdent), 1e-9, file);
}

} // namespace
