// The embedded depth kernels on the OpenCL device against CPU references.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include "clFixture.h"
#include "clSupport.h"

namespace {

using namespace qxCompute;

// Indexed by corner, then by axis: x and y are in pixels, z is the depth.
struct tri { float v[3][3]; };

// Builds the depth program once per test and gives the tests helpers to fill buffers and start
// kernels. Arguments are bound by position, so the numbers in the set calls have to follow each
// kernel's parameter list.
struct kernels : cltest::clFixture {
    void SetUp() override {
        clFixture::SetUp();
        // GTEST_SKIP in the base only leaves the base's SetUp, so without this check the code
        // below would go on with a back end that is not ready.
        if (IsSkipped()) return;
        b->registerProgramBuildInfo("depth", depthRasterizationProgram, "");
        for (const char* k : {"clearBuffer", "resetFloatBuffer", "rasterizeTriDepth", "rasterizeOccludedBoundaries",
                              "findOccludedFaces", "findOccludedFacesIter", "sortPointListIntoBuckets"})
            b->registerKernelBuildInfo(k, "depth", k);
        ASSERT_TRUE(b->prepareAllRegisteredKernels());
    }
    // The range is n by 1, and at least one work item is started even for n = 0. The ASSERT only
    // leaves this helper; the calling test goes on after a failure.
    void run(const char* k, uint64_t n) {
        const uint64_t global[] = {std::max<uint64_t>(n, 1), 1};
        ASSERT_TRUE(b->runKernel(k, 2, global, nullptr, nullptr));
    }
    // Vertices and indices of triangles, three vertices each.
    void meshBuffers(const std::vector<tri>& tris, uint64_t& verts, uint64_t& faces) {
        std::vector<float> v;
        std::vector<uint32_t> f;
        for (const auto& t : tris)
            for (int c = 0; c < 3; ++c) {
                // Taken before the corner's coordinates are added, so it is the number of the
                // vertex about to be stored: with 9 floats present, the next corner is vertex 3.
                // Corners are not shared between triangles.
                f.push_back(static_cast<uint32_t>(v.size() / 3));
                v.insert(v.end(), t.v[c], t.v[c] + 3);
            }
        verts = upload(v);
        faces = upload(f);
    }
    std::vector<int> rasterize(const std::vector<tri>& tris, uint32_t w, uint32_t h) {
        uint64_t verts, faces;
        meshBuffers(tris, verts, faces);
        // INT_MAX marks a pixel that nothing has covered, and any nearer depth replaces it because
        // the smallest value is kept.
        const uint64_t z = upload(std::vector<int>(w * h, INT_MAX));
        b->setKernelValueArg("rasterizeTriDepth", 0, w);
        b->setKernelValueArg("rasterizeTriDepth", 1, h);
        b->setKernelDeviceBufferArg("rasterizeTriDepth", 2, z);
        b->setKernelDeviceBufferArg("rasterizeTriDepth", 3, faces);
        b->setKernelValueArg("rasterizeTriDepth", 4, uint64_t(tris.size()));
        b->setKernelDeviceBufferArg("rasterizeTriDepth", 5, verts);
        run("rasterizeTriDepth", tris.size());
        return download<int>(z, w * h);
    }
};

// Row by row from the edges' equations: rows at integer y from the first at or above the lowest
// vertex while below the highest, pixels from the first integer at or right of the left edge
// while left of the right edge, depth linear along the row, truncated, the smallest kept.
std::vector<int> referenceRaster(const std::vector<tri>& tris, uint32_t w, uint32_t h) {
    std::vector<int> z(w * h, INT_MAX);
    for (const auto& t : tris) {
        std::array<std::array<float, 3>, 3> q;
        for (int c = 0; c < 3; ++c) q[c] = {t.v[c][0], t.v[c][1], t.v[c][2]};
        // After sorting by y, the edge from p[0] to p[2] spans all rows and bounds each of them on
        // one side; the other side is one of the two shorter edges.
        std::sort(q.begin(), q.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
        const float* p[3] = {q[0].data(), q[1].data(), q[2].data()};
        // A triangle less than 0.01 high is dropped as a whole, which also keeps the long edge's
        // division by its height away from zero.
        if (p[2][1] - p[0][1] < 0.01f) continue;
        // Component k of the edge a-b at row y: k = 0 gives the x where the row crosses the edge,
        // k = 2 the depth there.
        auto at = [](const float* a, const float* b, float y, int k) { return a[k] + (b[k] - a[k]) * (y - a[1]) / (b[1] - a[1]); };
        for (float y = std::ceil(p[0][1]); y < p[2][1]; y += 1) {
            // Rows below the middle vertex use the edge p[0]-p[1], rows from it on use p[1]-p[2].
            // With a flat start, as in the upright case, the first row already takes the second
            // edge.
            const float* s0 = y < p[1][1] ? p[0] : p[1];
            const float* s1 = y < p[1][1] ? p[1] : p[2];
            if (s1[1] - s0[1] <= 0) continue;
            float xa = at(p[0], p[2], y, 0), za = at(p[0], p[2], y, 2);
            float xb = at(s0, s1, y, 0), zb = at(s0, s1, y, 2);
            // The long edge may lie on either side, so the ends are ordered here; the depths must
            // move with their x or the slope along the row would be reversed.
            if (xb < xa) { std::swap(xa, xb); std::swap(za, zb); }
            if (xb - xa <= 0.01f) continue;
            for (float x = std::ceil(xa); x < xb; x += 1) {
                // Clipping is done per pixel and not on the corners, so the edges and depth slopes
                // of a triangle partly outside stay unchanged.
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                int& cell = z[size_t(x) + size_t(y) * w];
                cell = std::min(cell, int(za + (zb - za) / (xb - xa) * (x - xa)));
            }
        }
    }
    return z;
}

TEST_F(kernels, ClearBuffers) {
    const uint64_t ints = upload(std::vector<int>(10, 5));
    b->setKernelDeviceBufferArg("clearBuffer", 0, ints);
    b->setKernelValueArg("clearBuffer", 1, 4u);
    b->setKernelValueArg("clearBuffer", 2, -3);
    b->setKernelValueArg("clearBuffer", 3, 8u);
    // Ten work items run against a limit of 8 in the last argument, so the two final elements must
    // keep their 5.
    run("clearBuffer", 10);
    std::vector<int> expect(8, -3);
    expect.insert(expect.end(), {5, 5});
    EXPECT_EQ(download<int>(ints, 10), expect);

    const uint64_t floats = upload(std::vector<float>(6, 1.0f));
    b->setKernelDeviceBufferArg("resetFloatBuffer", 0, floats);
    b->setKernelValueArg("resetFloatBuffer", 1, 3u);
    b->setKernelValueArg("resetFloatBuffer", 2, 2.5f);
    b->setKernelValueArg("resetFloatBuffer", 3, 6u);
    run("resetFloatBuffer", 6);
    EXPECT_EQ(download<float>(floats, 6), std::vector<float>(6, 2.5f));
}

TEST_F(kernels, RasterizeTriangles) {
    // Corners and slopes are exact binary fractions, so stepping row by row and evaluating each
    // row afresh give the same floats.
    struct { const char* what; std::vector<tri> tris; } cases[] = {
        {"flat in y", {{{{1, 2, 5}, {9, 2.005f, 5}, {5, 2, 5}}}}},
        {"upright", {{{{2, 1, 100}, {12, 1, 200}, {2, 11, 300}}}}},
        {"fractional corners", {{{{1.5f, 0.5f, 10}, {13.5f, 4.5f, 50}, {5.5f, 12.5f, 90}}}}},
        {"flat top and flat bottom", {{{{4, 2, 7}, {12, 2, 7}, {8, 10, 70}}}, {{{2, 12, 1000}, {8, 15, 20}, {14, 12, 40}}}}},
        {"overlap keeps the nearer", {{{{0, 0, 500}, {16, 0, 500}, {0, 16, 500}}}, {{{2, 2, 100}, {14, 6, 900}, {2, 10, 100}}}}},
        {"partly outside the buffer", {{{{-6, -4, 30}, {22, 3, 30}, {5, 25, 30}}}}},
    };
    for (const auto& c : cases) {
        // Both sides start from the same INT_MAX buffer, so pixels that must stay untouched are
        // compared as well as the covered ones.
        const std::vector<int> got = rasterize(c.tris, 16, 16), expect = referenceRaster(c.tris, 16, 16);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], expect[i]) << c.what << " at x " << i % 16 << " y " << i / 16;
    }
    EXPECT_EQ(rasterize({{{{1, 2, 5}, {9, 2.005f, 5}, {5, 2, 5}}}}, 16, 16), std::vector<int>(256, INT_MAX))
        << "a flat triangle writes nothing";
    // Reaching far beyond the buffer (where a float row counter no longer moves by 1): the walk
    // is clipped to the buffer, and every pixel is covered.
    EXPECT_EQ(rasterize({{{{-1e8f, -1e8f, 50}, {1e8f, -1e8f, 50}, {0, 1e8f, 50}}}}, 16, 16), std::vector<int>(256, 50));
    // Depths beyond the buffer's range end at its ends: one far behind stays behind the others.
    const std::vector<tri> near = {{{{2, 2, 100}, {14, 2, 100}, {2, 14, 100}}}};
    // 3e9 is above INT_MAX (2147483647), so the large triangle ends at INT_MAX, the same value as
    // an empty pixel. The result must therefore equal the near triangle drawn alone. The reference
    // gets only that one, since its plain cast to int has no defined result for 3e9.
    EXPECT_EQ(rasterize({{{{-1e8f, -1e8f, 3e9f}, {1e8f, -1e8f, 3e9f}, {0, 1e8f, 3e9f}}}, near[0]}, 16, 16),
              referenceRaster(near, 16, 16));
    // -3e9 ends at INT_MIN, below the near triangle's 100, so the large triangle wins at all 256
    // pixels.
    EXPECT_EQ(rasterize({{{{-1e8f, -1e8f, -3e9f}, {1e8f, -1e8f, -3e9f}, {0, 1e8f, -3e9f}}}, near[0]}, 16, 16),
              std::vector<int>(256, INT_MIN));
    std::vector<int> upright = rasterize({{{{2, 1, 100}, {12, 1, 200}, {2, 11, 300}}}}, 16, 16);
    EXPECT_EQ(upright[2 + 1 * 16], 100);
    // Row 1 runs from x 2 at depth 100 to x 12 at depth 200, a slope of 10 per pixel: 100 + 10 *
    // (11 - 2) = 190.
    EXPECT_EQ(upright[11 + 1 * 16], 190);
    EXPECT_EQ(upright[12 + 1 * 16], INT_MAX) << "the right edge itself is outside";
}

// The test point of a face and whether the reference counts it hidden.
bool referenceOccluded(const tri& t, const std::vector<int>& z, uint32_t w, uint32_t h, float e0, float e1) {
    auto sub = [](const float* a, const float* b, float* o) { for (int k = 0; k < 3; ++k) o[k] = a[k] - b[k]; };
    float a[3], c[3], n[3];
    sub(t.v[2], t.v[0], a);
    sub(t.v[1], t.v[0], c);
    n[0] = a[1] * c[2] - a[2] * c[1];
    n[1] = a[2] * c[0] - a[0] * c[2];
    n[2] = a[0] * c[1] - a[1] * c[0];
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& k : n) k /= len;
    // The normal is turned towards smaller depth, so the shift below moves the point towards the
    // viewer's side whatever the winding of the face.
    if (n[2] > 0) for (float& k : n) k = -k;
    // Here n[2] lies between -1 and 0, which blends the two offsets: a face square to the view
    // (-1) moves by e1, one seen edge-on (0) by e0. With e1 = 0.25, a flat face at depth 100 is
    // tested at about 99.75.
    const float off = e0 * (1 + n[2]) - e1 * n[2];
    float p[3];
    for (int k = 0; k < 3; ++k) p[k] = (t.v[0][k] + t.v[1][k] + t.v[2][k]) * 0.333333f + n[k] * off;
    // Written as a negated test so that NaN also ends here: a face without area divides its normal
    // by a length of zero, and comparisons with NaN are false. Such a face counts as visible.
    if (!(p[0] >= 0 && p[1] >= 0 && p[0] < w && p[1] < h)) return false;
    const uint32_t ix = uint32_t(p[0]), iy = uint32_t(p[1]);
    float stored;
    // The blend below reads the next column and the next row, which do not exist for the last
    // ones.
    if (ix + 1 >= w || iy + 1 >= h) {
        stored = float(z[ix + iy * w]);
    } else {
        // Blends the four pixels around the point. The test's face across the step lands just
        // under x = 4: pixel 3 alone holds 50 and would hide its depth of about 233, while the
        // blend gives nearly 500 and leaves it visible.
        const float fx = p[0] - ix, fy = p[1] - iy;
        const float top = z[ix + iy * w] + (z[ix + 1 + iy * w] - z[ix + iy * w]) * fx;
        const float bottom = z[ix + (iy + 1) * w] + (z[ix + 1 + (iy + 1) * w] - z[ix + (iy + 1) * w]) * fx;
        stored = top + (bottom - top) * fy;
    }
    // Strictly nearer: a stored depth equal to the point's own does not hide the face.
    return stored < p[2];
}

TEST_F(kernels, OccludedFaces) {
    const uint32_t w = 8, h = 8;
    // Depth 50 on the left half, 500 on the right.
    std::vector<int> depth(w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) depth[x + y * w] = x < 4 ? 50 : 500;
    const std::vector<tri> tris = {
        {{{0, 0, 100}, {3, 0, 100}, {0, 3, 100}}},    // behind the left half: hidden
        {{{5, 0, 100}, {7, 0, 100}, {5, 3, 100}}},    // in front of the right half
        {{{0, 4, 10}, {3, 4, 10}, {0, 7, 10}}},       // in front of everything
        {{{6.5f, 6.5f, 900}, {7.9f, 6.6f, 900}, {7.5f, 7.9f, 900}}},  // last column and row: own pixel
        {{{-9, -9, 900}, {-8, -9, 900}, {-9, -8, 900}}},               // outside: visible
        {{{3, 1, 200}, {5, 1, 200}, {4, 3, 300}}},    // across the step: interpolated
    };
    uint64_t verts, faces;
    meshBuffers(tris, verts, faces);
    const uint64_t z = upload(depth);
    // Slot 0 holds the number of faces found and the list follows it, hence one slot more than
    // there are faces and the start at zero.
    const uint64_t out = upload(std::vector<uint32_t>(tris.size() + 1, 0));
    const float e0 = 0.5f, e1 = 0.25f;
    // Binds arguments 0 to 7, which both kernels take in the same order. Later positions differ,
    // because the iterating kernel has its input list and that list's length at 8 and 9, ahead of
    // the vertices.
    auto args = [&](const char* k, unsigned first) {
        b->setKernelDeviceBufferArg(k, 0, out);
        b->setKernelValueArg(k, 1, w);
        b->setKernelValueArg(k, 2, h);
        b->setKernelValueArg(k, 3, e0);
        b->setKernelValueArg(k, 4, e1);
        b->setKernelDeviceBufferArg(k, 5, z);
        b->setKernelDeviceBufferArg(k, 6, faces);
        b->setKernelValueArg(k, 7, uint64_t(tris.size()));
        (void)first;
    };
    args("findOccludedFaces", 0);
    b->setKernelDeviceBufferArg("findOccludedFaces", 8, verts);
    b->setKernelValueArg("findOccludedFaces", 9, uint64_t(tris.size() * 3));
    run("findOccludedFaces", tris.size());
    std::vector<uint32_t> list = download<uint32_t>(out, tris.size() + 1);
    std::vector<uint32_t> got(list.begin() + 1, list.begin() + 1 + list[0]);
    // Work items append in no fixed order, so the list is sorted before it is compared; the
    // expected list is ascending by construction.
    std::sort(got.begin(), got.end());
    std::vector<uint32_t> expect;
    for (uint32_t i = 0; i < tris.size(); ++i)
        if (referenceOccluded(tris[i], depth, w, h, e0, e1)) expect.push_back(i);
    EXPECT_EQ(got, expect);
    // Faces 0 and 3 must be in the reference's answer itself, so that the comparison cannot pass
    // with two empty lists.
    EXPECT_EQ(std::count(expect.begin(), expect.end(), 0u), 1);
    EXPECT_EQ(std::count(expect.begin(), expect.end(), 3u), 1);

    // The iterating form tests only the faces of an input list.
    const uint64_t in = upload(std::vector<uint32_t>{2, 0, 1});
    // The first kernel left its count and faces in this buffer, so it is zeroed before it is used
    // again.
    b->uploadDataToDeviceBuffer(out, std::vector<uint32_t>(tris.size() + 1, 0).data(), (tris.size() + 1) * 4, 0);
    args("findOccludedFacesIter", 0);
    b->setKernelDeviceBufferArg("findOccludedFacesIter", 8, in);
    b->setKernelValueArg("findOccludedFacesIter", 9, uint64_t(2));
    b->setKernelDeviceBufferArg("findOccludedFacesIter", 10, verts);
    b->setKernelValueArg("findOccludedFacesIter", 11, uint64_t(tris.size() * 3));
    run("findOccludedFacesIter", 2);
    list = download<uint32_t>(out, 3);
    // Of faces 0 and 1 only face 0 is hidden. The count has to be checked too, since slot 1 was
    // zeroed and would read 0 even if nothing had been written.
    EXPECT_EQ(list[0], 1u);
    EXPECT_EQ(list[1], 0u);
}

// Integer midpoint walk from the description: one entry per pixel.
std::vector<uint64_t> referenceLine(float ax, float ay, float az, float bx, float by, float bz, uint32_t subset) {
    // The walk takes one step per pixel along the axis with the larger extent; a tie goes to y.
    const bool alongX = std::fabs(bx - ax) > std::fabs(by - ay);
    // The ends are swapped so that the main axis always rises; only the minor axis may then fall,
    // through step. The depths are swapped along with the points.
    if ((alongX && bx < ax) || (!alongX && by < ay)) { std::swap(ax, bx); std::swap(ay, by); std::swap(az, bz); }
    long x0 = long(std::floor(ax)), y0 = long(std::floor(ay)), x1 = long(std::floor(bx)), y1 = long(std::floor(by));
    long maj0 = alongX ? x0 : y0, maj1 = alongX ? x1 : y1, minor = alongX ? y0 : x0, minorEnd = alongX ? y1 : x1;
    long dMaj = maj1 - maj0, dMin = std::labs(minorEnd - minor), step = minorEnd >= minor ? 1 : -1;
    // The decision value of the midpoint walk. For (1, 1) to (11, 4) it starts at 2 * 3 - 10 = -4,
    // becomes 2 after the first pixel, and so y first moves on after the pixel at x = 2.
    long d = 2 * dMin - dMaj;
    long depth = long(std::floor(az)) << 8;
    // Depth is kept with 8 fraction bits. From 100 to 300 over 10 pixels the step is (200 << 8) /
    // 10 = 5120, which is 20 per pixel. A segment within one pixel has dMaj 0; it must not divide,
    // and the loop still writes its single entry.
    const long inc = dMaj ? ((long(std::floor(bz)) - long(std::floor(az))) << 8) / dMaj : 0;
    std::vector<uint64_t> out;
    for (long m = maj0; m <= maj1; ++m) {
        const long x = alongX ? m : minor, y = alongX ? minor : m;
        // Depth fills the upper 32 bits, x starts at bit 20, y at bit 8, and the subset takes the
        // low byte. Pixel (1, 1) at depth 100 in subset 1 gives 0x6400100101. A y of 4096 or more
        // would run into x.
        out.push_back((uint64_t(uint32_t(int32_t(depth >> 8))) << 32) | (uint64_t(x) << 20) | (uint64_t(y) << 8) | subset);
        if (d > 0) { minor += step; d += 2 * (dMin - dMaj); } else d += 2 * dMin;
        depth += inc;
    }
    return out;
}

TEST_F(kernels, OccludedBoundaries) {
    struct seg { float a[3], b[3]; uint32_t subset; };
    const std::vector<seg> segs = {
        {{3.2f, 4.7f, 10}, {3.9f, 4.1f, 12}, 7},   // one pixel
        {{1, 1, 100}, {11, 4, 300}, 1},            // along x
        {{20, 2, 50}, {17, 15, 10}, 2},            // along y, falling x
        {{5, 9, 0}, {0, 9, 0}, 3},                 // reversed horizontal
    };
    std::vector<float> v;
    std::vector<uint32_t> lines, subsets;
    for (const auto& s : segs) {
        lines.push_back(uint32_t(v.size() / 3));
        v.insert(v.end(), s.a, s.a + 3);
        lines.push_back(uint32_t(v.size() / 3));
        v.insert(v.end(), s.b, s.b + 3);
        subsets.push_back(s.subset);
    }
    const uint64_t verts = upload(v), lineBuf = upload(lines), subsetBuf = upload(subsets);
    // The four segments give 1 + 11 + 14 + 6 = 32 entries, which with the count in slot 0 fit into
    // 64.
    const uint64_t out = upload(std::vector<uint64_t>(64, 0));
    const uint64_t image = upload(std::vector<int>(1, 0));
    const char* k = "rasterizeOccludedBoundaries";
    b->setKernelValueArg(k, 0, 32u);
    b->setKernelValueArg(k, 1, uint32_t(segs.size()));
    b->setKernelDeviceBufferArg(k, 2, image);
    b->setKernelDeviceBufferArg(k, 3, out);
    b->setKernelDeviceBufferArg(k, 4, lineBuf);
    b->setKernelDeviceBufferArg(k, 5, subsetBuf);
    b->setKernelDeviceBufferArg(k, 6, verts);
    run(k, segs.size());
    std::vector<uint64_t> list = download<uint64_t>(out, 64);
    // The count is taken from the low 32 bits of the 64-bit slot 0.
    std::vector<uint64_t> got(list.begin() + 1, list.begin() + 1 + uint32_t(list[0]));
    std::vector<uint64_t> expect;
    for (const auto& s : segs) {
        auto r = referenceLine(s.a[0], s.a[1], s.a[2], s.b[0], s.b[1], s.b[2], s.subset);
        expect.insert(expect.end(), r.begin(), r.end());
    }
    std::sort(got.begin(), got.end());
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(got, expect);
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](uint64_t e) { return (e & 0xFF) == 7; }), 1) << "one pixel, one entry";
}

TEST_F(kernels, PointBuckets) {
    auto entry = [](uint64_t x, uint64_t y, uint64_t depth) { return (depth << 32) | (x << 20) | (y << 8) | 1; };
    // The tile follows from x / 8 + 2 * (y / 8): (8, 0) goes to bucket 1, (3, 9) to 2 and (15, 15)
    // to 3. The point (16, 0) would come out as bucket 2 by that sum, so x has to be checked
    // against the image width on its own.
    const std::vector<uint64_t> points = {entry(0, 0, 5), entry(7, 3, 6), entry(8, 0, 7), entry(15, 15, 8), entry(3, 9, 9),
                                          entry(1000, 1000, 10), entry(16, 0, 11)};  // the last two lie beyond the tiles
    std::vector<uint64_t> list = {points.size()};
    list.insert(list.end(), points.begin(), points.end());
    const uint32_t tile = 8, tilesX = 2, tilesY = 2, n = uint32_t(points.size());
    const uint64_t in = upload(list);
    // Each bucket has a count and room for all n points, so none can overflow even if every point
    // falls into one tile.
    const uint64_t out = upload(std::vector<uint64_t>(tilesX * tilesY * (n + 1), 0));
    const char* k = "sortPointListIntoBuckets";
    b->setKernelDeviceBufferArg(k, 0, out);
    b->setKernelValueArg(k, 1, tile);
    b->setKernelDeviceBufferArg(k, 2, in);
    b->setKernelValueArg(k, 3, n);
    b->setKernelValueArg(k, 4, 16u);
    b->setKernelValueArg(k, 5, 16u);
    b->setKernelValueArg(k, 6, tilesX);
    b->setKernelValueArg(k, 7, tilesY);
    run(k, n);
    const std::vector<uint64_t> got = download<uint64_t>(out, tilesX * tilesY * (n + 1));
    const std::vector<std::vector<uint64_t>> expect = {
        {points[0], points[1]}, {points[2]}, {points[4]}, {points[3]}};
    for (uint32_t bucket = 0; bucket < 4; ++bucket) {
        // Buckets lie n + 1 slots apart, 8 here, whatever their fill; only the first start[0]
        // entries after the count are meaningful.
        const uint64_t* start = got.data() + bucket * (n + 1);
        std::vector<uint64_t> entries(start + 1, start + 1 + uint32_t(start[0]));
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, expect[bucket]) << "bucket " << bucket;
    }
}

} // namespace
