/*
 * Checks the allocation and release helpers of the flat records, the conversion of contours to a
 * point and segment graph, and exact coordinate comparison. Contours builds the malloc'ed input,
 * contoursToGraph fills a T2DPSLG that the test must hand to releaseGraph, and pairsOf turns its
 * flat index array into pairs that can be compared. Several records are released twice or while
 * empty, which relies on release resetting the pointers. The last case compares sizes and offsets
 * with those compiled as C.
 */
#include "geokernel/gkRecords.h"
#include "stl_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <vector>

namespace {

// Owns malloc'ed contours for contoursToGraph.
struct Contours
{
    T2DPOLYLIST list{};
    explicit Contours(const std::vector<std::vector<T2DVECF>>& cs)
    {
        list.count = static_cast<uint32_t>(cs.size());
        // At least one entry is requested because calloc of zero bytes may return null. The zero
        // fill gives each polygon a null pointer and a zero count until the loop sets them.
        list.items = static_cast<T2DPOLY*>(std::calloc(cs.size() ? cs.size() : 1, sizeof(T2DPOLY)));
        for (size_t i = 0; i < cs.size(); ++i) {
            // The extra element in the allocation keeps the request above zero bytes for a contour
            // without points.
            list.items[i].count = static_cast<uint32_t>(cs[i].size());
            list.items[i].points =
                static_cast<T2DVECF*>(std::malloc((cs[i].size() + 1) * sizeof(T2DVECF)));
            for (size_t j = 0; j < cs[i].size(); ++j)
                list.items[i].points[j] = cs[i][j];
        }
    }
    ~Contours() { releasePolyList(list); }
};

// Segment s runs from pairs[2 * s] to pairs[2 * s + 1], so the array holds twice segmentCount
// indices.
std::vector<std::pair<uint32_t, uint32_t>> pairsOf(const T2DPSLG& g)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t s = 0; s < g.segmentCount; ++s)
        out.emplace_back(g.pairs[2 * s], g.pairs[2 * s + 1]);
    return out;
}

using P = std::vector<std::pair<uint32_t, uint32_t>>;

// Packed members must be copied before gtest binds a reference to them.
template <class T>
T val(T v)
{
    return v;
}

}  // namespace

TEST(Records, ContourClosedTriangleOfThreePointsBecomesTwoPointRing)
{
    // The last point repeats the first and is dropped. Two points remain, joined there and back by
    // 0-1 and 1-0; the minimum of three is counted before the drop.
    Contours c({{{0, 0}, {1, 0}, {0, 0}}});
    T2DPSLG g;
    ASSERT_TRUE(contoursToGraph(c.list, g));
    EXPECT_EQ(g.pointCount, 2u);
    EXPECT_EQ(pairsOf(g), (P{{0, 1}, {1, 0}}));
    releaseGraph(g);
}

TEST(Records, ContourEndsOneUlpApartStayOpenAndGetClosingSegment)
{
    // This is the smallest positive double. Closure is tested by exact equality, so the fourth
    // point is kept and segment 3-0 is added.
    const double nx = std::nextafter(0.0, 1.0);
    Contours c({{{0, 0}, {1, 0}, {1, 1}, {nx, 0}}});
    T2DPSLG g;
    ASSERT_TRUE(contoursToGraph(c.list, g));
    EXPECT_EQ(g.pointCount, 4u);
    EXPECT_EQ(pairsOf(g), (P{{0, 1}, {1, 2}, {2, 3}, {3, 0}}));
    EXPECT_EQ(g.points[3].x, nx);
    releaseGraph(g);
}

TEST(Records, TwoContoursMakeTwoRingsAndShortOnesAreSkipped)
{
    // The closed contour gives 3 points, the two-point one is skipped and the open one gives 4, so
    // 7 in all. Indices of the second ring start at 3, which makes its closing pair 6-3.
    Contours c({{{0, 0}, {1, 0}, {1, 1}, {0, 0}},
                {{5, 5}, {6, 6}},
                {{2, 2}, {3, 2}, {3, 3}, {2, 3}}});
    T2DPSLG g;
    ASSERT_TRUE(contoursToGraph(c.list, g));
    EXPECT_EQ(g.pointCount, 7u);
    EXPECT_EQ(g.segmentCount, 7u);
    EXPECT_EQ(pairsOf(g), (P{{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 6}, {6, 3}}));
    EXPECT_EQ(g.points[3].x, 2.0);
    EXPECT_EQ(g.points[6].y, 3.0);
    releaseGraph(g);
}

TEST(Records, ContoursToGraphFailsWithoutUsableContour)
{
    Contours shortOnes({{{0, 0}, {1, 1}}, {{2, 2}}, {}});
    T2DPSLG g;
    // No contour here reaches three points. The failed call leaves both pointers null, so there is
    // nothing to release.
    EXPECT_FALSE(contoursToGraph(shortOnes.list, g));
    EXPECT_EQ(val(g.points), nullptr);
    EXPECT_EQ(val(g.pairs), nullptr);

    Contours none({});
    EXPECT_FALSE(contoursToGraph(none.list, g));

    // Counted items or points without their arrays are refused, not read.
    T2DPOLYLIST broken{nullptr, 3};
    EXPECT_FALSE(contoursToGraph(broken, g));
    T2DPOLY noPoints{nullptr, 5};
    T2DPOLYLIST l{&noPoints, 1};
    EXPECT_FALSE(contoursToGraph(l, g));
    EXPECT_EQ(val(g.points), nullptr);
}

TEST(Records, AllocGraphZeroCountLeavesOtherArrayForRelease)
{
    T2DPSLG g;
    // A zero count makes the call fail, yet the array for the other count is allocated while its
    // count reads 0. The caller must therefore call releaseGraph after a failure too.
    EXPECT_FALSE(allocGraph(g, 4, 0));
    EXPECT_NE(val(g.points), nullptr);
    EXPECT_EQ(g.pointCount, 0u);
    releaseGraph(g);
    EXPECT_EQ(val(g.points), nullptr);

    EXPECT_FALSE(allocGraph(g, 0, 3));
    EXPECT_NE(val(g.pairs), nullptr);
    EXPECT_EQ(g.segmentCount, 0u);
    releaseGraph(g);

    ASSERT_TRUE(allocGraph(g, 2, 3));
    EXPECT_EQ(g.pointCount, 2u);
    EXPECT_EQ(g.segmentCount, 3u);
    g.pairs[5] = 1;  // the pair array holds 2 * segmentCount indices
    releaseGraph(g);
    releaseGraph(g);  // twice is harmless
}

TEST(Records, AllocSgmArrayAndIdxList)
{
    T3DSGMLIST a;
    // Unlike allocGraph, a zero count succeeds here and leaves items null.
    EXPECT_TRUE(allocSgmArray(a, 0));
    EXPECT_EQ(val(a.items), nullptr);
    EXPECT_TRUE(allocSgmArray(a, 3));
    EXPECT_EQ(a.count, 3u);
    a.items[2].b.z = 1.0;
    releaseArray(a);
    EXPECT_EQ(val(a.items), nullptr);
    EXPECT_EQ(a.count, 0u);

    TIDXLIST l;
    EXPECT_TRUE(allocIdxList(l, 8));
    // The argument sets the capacity only; the list starts with no entries in use.
    EXPECT_EQ(l.count, 0u);
    EXPECT_EQ(l.capacity, 8u);
    l.items[7] = 1;
    releaseIdxList(l);
    releaseIdxList(l);
    EXPECT_EQ(l.capacity, 0u);
}

TEST(Records, ReleaseNestedListsAndIncidence)
{
    TIDXLISTS ls;
    initIdxList(ls);
    releaseIdxLists(ls);  // empty record
    // The outer record is filled by hand. The zeroed items[1] has a null array, so releaseIdxLists
    // has to cope with empty inner lists between filled ones.
    ls.count = ls.capacity = 3;
    ls.items = static_cast<TIDXLIST*>(std::calloc(3, sizeof(TIDXLIST)));
    allocIdxList(ls.items[0], 4);
    allocIdxList(ls.items[2], 1);  // items[1] stays empty
    releaseIdxLists(ls);
    EXPECT_EQ(val(ls.items), nullptr);
    EXPECT_EQ(ls.count, 0u);
    EXPECT_EQ(ls.capacity, 0u);

    TINCIDENCE inc;
    initIdxList(inc);
    releaseIncidence(inc);
    inc.counts = static_cast<uint32_t*>(std::malloc(2 * sizeof(uint32_t)));
    inc.lists = static_cast<uint32_t**>(std::malloc(2 * sizeof(uint32_t*)));
    uint32_t* buffer = static_cast<uint32_t*>(std::malloc(3 * sizeof(uint32_t)));
    // Both lists share one block of 1 + 2 = 3 indices. Only lists[0] holds the address malloc
    // returned; lists[1] points inside the block and must not be freed by itself.
    inc.lists[0] = buffer;
    inc.lists[1] = buffer + 1;
    inc.counts[0] = 1;
    inc.counts[1] = 2;
    releaseIncidence(inc);
    EXPECT_EQ(val(inc.lists), nullptr);
    EXPECT_EQ(val(inc.counts), nullptr);

    T3DPOLYLIST pl;
    initArray(pl);
    pl.count = 2;
    pl.items = static_cast<T3DPOLY*>(std::calloc(2, sizeof(T3DPOLY)));
    // Polygon 0 keeps its zeroed, null point array, so the release meets both an empty and a
    // filled polygon.
    pl.items[1].points = static_cast<T3DVECF*>(std::malloc(sizeof(T3DVECF)));
    pl.items[1].count = 1;
    releasePolyList(pl);
    releasePolyList(pl);
    EXPECT_EQ(val(pl.items), nullptr);
}

TEST(Records, ExactEqualityAndLexicographicOrder)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double up = std::nextafter(1.0, 2.0);
    struct Case
    {
        T3DVECF a, b;
        bool less, greater, equal;
    };
    // The flags stand for a < b, b < a and a == b. Comparison has no tolerance: one step above 1
    // in x decides the order although y and z are smaller. Zero and negative zero are equal. A NaN
    // in the deciding coordinate makes all three false, even for a point against itself, so such
    // points have no usable sort order.
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}, false, false, true},
        {{1, 2, 3}, {up, 0, 0}, true, false, false},
        {{1, 2, 3}, {1, 3, 0}, true, false, false},
        {{1, 2, 3}, {1, 2, 4}, true, false, false},
        {{0.0, 0, 0}, {-0.0, 0, 0}, false, false, true},
        {{nan, 0, 0}, {1, 0, 0}, false, false, false},
        {{1, nan, 0}, {1, 0, 0}, false, false, false},
        {{1, 1, nan}, {1, 1, nan}, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lessXYZ(c.a, c.b), c.less);
        EXPECT_EQ(lessXYZ(c.b, c.a), c.greater);
        EXPECT_EQ(equal3d(c.a, c.b), c.equal);
        const T2DVECF a2{c.a.x, c.a.y}, b2{c.b.x, c.b.y};
        // The 2D result is worked out again because dropping z can change it: (1,2,3) and (1,2,4)
        // differ in 3D but are equal in 2D.
        const bool eq2 = a2.x == b2.x && a2.y == b2.y;
        EXPECT_EQ(equal2d(a2, b2), eq2);
        EXPECT_EQ(lessXY(a2, b2), a2.x < b2.x || (a2.x == b2.x && a2.y < b2.y));
    }
}

TEST(Records, RealMeshContoursRoundTrip)
{
    const auto files = stlfx::realDataStlFiles();
    if (files.empty())
        GTEST_SKIP() << "CALVORA_REALDATA stl meshes not available";
    T3DMESH mesh;
    ASSERT_TRUE(stlfx::readStl(files.front(), mesh));
    ASSERT_GT(mesh.triangleCount, 0u);
    // Each triangle's xy projection as a closed contour: rings of 3 points.
    const uint32_t n = std::min<uint32_t>(mesh.triangleCount, 500);
    std::vector<std::vector<T2DVECF>> cs;
    for (uint32_t t = 0; t < n; ++t) {
        std::vector<T2DVECF> c;
        for (int k = 0; k < 3; ++k) {
            const T3DVECF& v = mesh.vertices[mesh.triangles[3 * t + k]];
            c.push_back({v.x, v.y});
        }
        // Repeating the first vertex closes the contour; contoursToGraph drops the copy, which
        // leaves the 3 * n points expected below.
        c.push_back(c.front());
        cs.push_back(c);
    }
    Contours list(cs);
    T2DPSLG g;
    ASSERT_TRUE(contoursToGraph(list.list, g));
    EXPECT_EQ(g.pointCount, 3 * n);
    for (uint32_t s = 0; s < g.segmentCount; ++s) {
        EXPECT_EQ(g.pairs[2 * s], s);
        // The third segment of each ring returns to its start: s = 5 gives 5 % 3 == 2, so it ends
        // at 3, while s = 4 ends at 5.
        EXPECT_EQ(g.pairs[2 * s + 1], s % 3 == 2 ? s - 2 : s + 1);
    }
    releaseGraph(g);
    releaseMesh(mesh);
}

// The array is declared without a length, so sizeof can't be used on it and the count comes as a
// separate symbol.
extern "C" const size_t kFlatRecordSizesC[];
extern "C" const size_t kFlatRecordCountC;

// The records header compiles as C with the layout C++ sees.
TEST(FlatRecords, SameLayoutInC)
{
    // Entries are matched by position with the C array, so both must keep the same order: sizes
    // first, then three offsets.
    const size_t cxx[] = {
        sizeof(T2DVECF),    sizeof(T3DVECF),    sizeof(T3DMESH),   sizeof(T2DPOLY), sizeof(T3DPOLY),
        sizeof(T2DPOLYSET), sizeof(T3DPOLYSET), sizeof(T2DPSLG),   sizeof(T3DPSLG), sizeof(T3DSGM),
        sizeof(T3DSGMLIST), sizeof(TIDXLIST),   sizeof(TIDXLISTS), sizeof(TSECTOR),
        offsetof(T3DMESH, triangleCount), offsetof(T2DPSLG, segmentCount), offsetof(TSECTOR, length),
    };
    // The count is asserted first, since the loop would read past the C array if it were shorter.
    ASSERT_EQ(kFlatRecordCountC, std::size(cxx));
    for (size_t k = 0; k < std::size(cxx); ++k)
        EXPECT_EQ(kFlatRecordSizesC[k], cxx[k]) << k;
}
