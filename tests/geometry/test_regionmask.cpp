// qxClipXYRegionFromMesh: filters, the grid, boundary cells and the codes;
// the mesh clipping as the oracle away from the contour.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../geokernel/meshes.h"
#include "qxClipXYRegionFromMesh/clipMsh.h"
#include "qxClipping3dMesh/clpMsh.h"
#include "regionRaster.h"

namespace {

struct maskRun
{
    int32_t status;
    std::vector<uint8_t> mask;
    size_t kept() const
    {
        size_t n = 0;
        for (uint8_t b : mask)
            n += b;
        return n;
    }
};

maskRun mask2d(gkb::MeshBuf& m, std::vector<T2DVECF> region, double cell, const char* rf, double h, const char* hf)
{
    const T3DMESH mesh = m.view();
    const T2DPOLY poly{region.data(), uint32_t(region.size())};
    uint8_t* out = nullptr;
    maskRun r{clipMsh2d(&mesh, &poly, &cell, rf, &h, hf, &out), {}};
    if (r.status == 0)
        r.mask.assign(out, out + mesh.triangleCount);
    EXPECT_EQ(clrMem(&out), 0);
    EXPECT_EQ(out, nullptr);
    return r;
}

std::vector<T2DVECF> rect(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

}  // namespace

TEST(RegionMask, Filters)
{
    // 10 x 10 unit squares at height 0..: the square (2.5, 2.5)-(7.5, 7.5) at cell 0.5
    // (cells fall on the contour: 32 inside, 40 across, 128 outside as in the clipping).
    gkb::MeshBuf grid = gkb::squareGrid(10, 10);
    for (size_t k = 0; k < grid.v.size(); ++k)
        grid.v[k].z = grid.v[k].x < 5 ? 1.0 : -1.0;  // left half above 0, right half below
    const auto sq = rect(2.5, 2.5, 7.5, 7.5);
    const struct { const char* rf; const char* hf; size_t kept; } cases[] = {
        {"i-", "u-", 200}, {"-x", "--", 200}, {"i", "--", 32}, {"r", "--", 40}, {"o", "--", 128},
        {"io", "--", 160}, {"ir", "--", 72}, {"ir", "x", 0}, {"", "--", 0}, {"-", "", 0},
        {"--", "u", 80}, {"--", "l", 100}, {"--", "r", 20}, {"i", "u", 8},
    };
    for (const auto& c : cases) {
        const maskRun r = mask2d(grid, sq, 0.5, c.rf, 0.0, c.hf);
        ASSERT_EQ(r.status, 0) << c.rf << " " << c.hf;
        EXPECT_EQ(r.kept(), c.kept) << c.rf << " " << c.hf;
    }
}

TEST(RegionMask, BoundaryCellsCountAsInside)
{
    // A tiny triangle inside one boundary cell of a large region: 'i'.
    gkb::MeshBuf m;
    m.v = {{0.01, 0.01, 0}, {0.02, 0.01, 0}, {0.01, 0.02, 0}};
    m.tri(0, 1, 2);
    EXPECT_EQ(mask2d(m, rect(0, 0, 5, 5), 1.0, "i", 0, "--").kept(), 1u);
    // A triangle repeating a vertex has no height class: only '-' takes it.
    gkb::MeshBuf rep;
    rep.v = {{1, 1, 0}, {2, 1, 0}};
    rep.tri(0, 1, 1);
    const struct { const char* hf; size_t kept; } cases[] = {{"ulr", 0}, {"?", 0}, {"-", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(mask2d(rep, rect(0, 0, 5, 5), 1.0, "--", 0, c.hf).kept(), c.kept) << c.hf;
    // A corner exactly at the height is mixed.
    gkb::MeshBuf flat;
    flat.v = {{1, 1, 0}, {2, 1, 1}, {1, 2, 1}};
    flat.tri(0, 1, 2);
    EXPECT_EQ(mask2d(flat, rect(0, 0, 5, 5), 1.0, "--", 0, "r").kept(), 1u);
}

TEST(RegionMask, Grid)
{
    const struct { double box[4]; double cell; int32_t size, depth; } cases[] = {
        {{0, 0, 10.14, 3}, 0.07, 256, 8},  // 145 cells
        {{0, 0, 1, 1}, 1.0, 1, 0},
        {{0, 0, 4, 2}, 1.0, 4, 2},
        {{0, 0, 4.5, 2}, 1.0, 8, 3},
    };
    for (const auto& c : cases) {
        TRegionGrid g;
        ASSERT_TRUE(setUpRegionGrid(c.box, c.cell, g));
        EXPECT_EQ(g.size, c.size);
        EXPECT_EQ(g.depth, c.depth);
        EXPECT_NEAR(g.xmax - g.xmin, c.size * c.cell, 1e-9);
        EXPECT_NEAR((g.xmin + g.xmax) / 2, (c.box[0] + c.box[2]) / 2, 1e-9);
        EXPECT_NEAR((g.ymin + g.ymax) / 2, (c.box[1] + c.box[3]) / 2, 1e-9);
    }
    const double box[4] = {0, 0, 10, 10};
    TRegionGrid g;
    for (double cell : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        1e-6})
        EXPECT_FALSE(setUpRegionGrid(box, cell, g)) << cell;
}

TEST(RegionMask, Codes)
{
    gkb::MeshBuf grid = gkb::squareGrid(2, 2);
    const auto sq = rect(0.5, 0.5, 1.5, 1.5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(mask2d(grid, sq, 0.0, "i", 0, "--").status, -6);
    EXPECT_EQ(mask2d(grid, sq, nan, "i", 0, "--").status, -6);
    EXPECT_EQ(mask2d(grid, sq, 1e-7, "i", 0, "--").status, -6);
    EXPECT_EQ(mask2d(grid, {}, 0.1, "i", 0, "--").status, -7);
    gkb::MeshBuf bad = grid;
    bad.t[2] = 99;
    EXPECT_EQ(mask2d(bad, sq, 0.1, "i", 0, "--").status, -12);

    T3DMESH m = grid.view();
    const T2DPOLY poly{const_cast<T2DVECF*>(sq.data()), 4};
    const double cell = 0.1, h = 0;
    uint8_t* out = nullptr;
    const struct { T3DMESH mesh; int32_t code; } cases[] = {
        {{nullptr, m.vertexCount, m.triangles, m.triangleCount}, -1},
        {{m.vertices, m.vertexCount, nullptr, m.triangleCount}, -2},
        {{m.vertices, 0, m.triangles, m.triangleCount}, -3},
        {{m.vertices, m.vertexCount, m.triangles, 0}, -4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clipMsh2d(&c.mesh, &poly, &cell, "i", &h, "--", &out), c.code);
        EXPECT_EQ(out, nullptr);
    }
    // After the mask is handed over, a failure leaves it with the caller.
    EXPECT_EQ(clipMsh2d(&m, &poly, &nan, "i", &h, "--", &out), -6);
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(clrMem(&out), 0);
    EXPECT_EQ(clrMem(&out), 0);

    // The 3D form ignores z.
    std::vector<T3DVECF> sq3 = {{0.5, 0.5, 9}, {1.5, 0.5, -9}, {1.5, 1.5, 0}, {0.5, 1.5, 3}};
    const T3DPOLY poly3{sq3.data(), 4};
    ASSERT_EQ(clipMsh3d(&m, &poly3, &cell, "ir", &h, "--", &out), 0);
    const maskRun flat = mask2d(grid, sq, 0.1, "ir", 0, "--");
    EXPECT_EQ(std::vector<uint8_t>(out, out + m.triangleCount), flat.mask);
    clrMem(&out);
}

// At a fine cell the raster agrees with the exact clipping wherever a triangle stays more than a
// cell away from the contour.
TEST(RegionMask, AgreesWithTheExactClippingAwayFromTheContour)
{
    gkb::MeshBuf grid = gkb::squareGrid(40, 40, 0.25);
    std::vector<T2DVECF> star;
    for (int k = 0; k < 14; ++k) {
        const double r = k % 2 ? 2.0 : 4.5, a = 2 * M_PI * k / 14 + 0.1;
        star.push_back({5 + r * std::cos(a), 5 + r * std::sin(a)});
    }
    const double cell = 0.02;
    const maskRun inside = mask2d(grid, star, cell, "i", 0, "--");
    const maskRun outside = mask2d(grid, star, cell, "o", 0, "--");
    ASSERT_EQ(inside.status, 0);

    std::vector<T3DVECF> ring;
    for (const T2DVECF& p : star)
        ring.push_back({p.x, p.y, 0});
    const T3DPOLY item{ring.data(), uint32_t(ring.size())};
    const T3DPOLYSET set{const_cast<T3DPOLY*>(&item), 1};
    const T3DMESH mesh = grid.view();
    std::vector<char> exact(mesh.triangleCount, 'r');
    for (const char* c : {"i", "o"}) {
        TIDXSET res{};
        ASSERT_EQ(clp_msh(&mesh, &set, c, "a", &res), 0);
        for (uint32_t k = 0; k < res.count; ++k)
            exact[res.items[k]] = c[0];
        clr_set(&res);
    }
    size_t compared = 0;
    for (uint32_t t = 0; t < mesh.triangleCount; ++t) {
        if (exact[t] == 'r')
            continue;  // across the contour: the raster may see a boundary cell only
        // A triangle within a cell of the contour may touch its boundary cells.
        double gap = 1e300;
        for (size_t k = 0; k < star.size(); ++k) {
            const T2DVECF a = star[k], b = star[(k + 1) % star.size()];
            for (int e = 0; e < 3; ++e) {
                const T3DVECF& p = grid.v[grid.t[3 * t + e]];
                const double dx = b.x - a.x, dy = b.y - a.y;
                const double u = std::fmax(0, std::fmin(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy)));
                gap = std::fmin(gap, std::hypot(p.x - a.x - u * dx, p.y - a.y - u * dy));
            }
        }
        if (gap < 2 * cell * std::sqrt(2.0))
            continue;
        EXPECT_EQ(exact[t] == 'i' ? inside.mask[t] : outside.mask[t], 1) << "triangle " << t << " " << exact[t];
        ++compared;
    }
    EXPECT_GT(compared, 2500u);
}


// A raster block answers for all its cells: every cell up to the last column it names gives the
// same answer, so a triangle over 10^11 fine cells is classed in one question per block and row.
TEST(RegionMask, BlocksAnswerForTheirCells)
{
    const std::vector<T2DVECF> region = {{1, 1}, {9, 1}, {9, 9}, {5, 4}, {1, 9}};
    const double box[4] = {0, 0, 10, 10};
    TRegionGrid g;
    ASSERT_TRUE(setUpRegionGrid(box, 0.125, g));
    CRegionQuadtree tree(g);
    ASSERT_TRUE(tree.rasterise(region));
    size_t blocks = 0;
    for (int64_t y = 0; y < g.size; ++y)
        for (int64_t x = -1, last = 0; x <= g.size; x = last + 1, ++blocks) {
            const bool in = tree.cellInside(x, y, last);
            ASSERT_GE(last, x);
            for (int64_t k = x + 1; k <= last; ++k) {
                int64_t unused = 0;
                ASSERT_EQ(tree.cellInside(k, y, unused), in) << x << " " << k << " " << y;
            }
        }
    EXPECT_LT(blocks, size_t(g.size) * g.size / 2);

    // 2^14 cells a side; a triangle inside, one outside and one across the region's edge.
    gkb::MeshBuf m;
    m.v = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {30, 0, 0}, {40, 0, 0}, {30, 10, 0}, {5, 5, 0}, {15, 5, 0}, {5, 15, 0}};
    m.tri(0, 1, 2);
    m.tri(3, 4, 5);
    m.tri(6, 7, 8);
    const maskRun r = mask2d(m, rect(-1, -1, 11, 11), 1e-3, "i", 0, "--");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.mask, (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_EQ(mask2d(m, rect(-1, -1, 11, 11), 1e-3, "r", 0, "--").mask, (std::vector<uint8_t>{0, 0, 1}));
}
