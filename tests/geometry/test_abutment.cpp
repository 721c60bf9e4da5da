// qxMillMacroAbutment: resampling, runs of turning angles and the chosen point.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "qxMillMacroAbutment/pnt.h"
#include "turningRuns.h"

namespace {

struct pntRun
{
    int32_t status;
    T2DVECF point;
};

pntRun pnt(std::vector<T2DVECF> pts, double threshold, double step = 0)
{
    const T2DPOLY poly{pts.data(), uint32_t(pts.size())};
    pntRun r{0, {-7, -7}};
    r.status = Pnt(&poly, &threshold, &step, &r.point);
    return r;
}

std::vector<T2DVECF> regular(int n, double radius)
{
    std::vector<T2DVECF> out;
    for (int k = 0; k < n; ++k)
        out.push_back({radius * std::cos(2 * M_PI * k / n), radius * std::sin(2 * M_PI * k / n)});
    return out;
}

}  // namespace

TEST(Abutment, EqualAnglesAreOneRunHalfwayRoundFromVertexOne)
{
    // A regular octagon: one run, its points from vertex 1 on; half the perimeter from
    // vertex 1 is vertex 5.
    const std::vector<T2DVECF> octagon = regular(8, 2.0);
    const pntRun r = pnt(octagon, 1.0);
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(r.point.x, octagon[5].x, 1e-9);
    EXPECT_NEAR(r.point.y, octagon[5].y, 1e-9);
}

TEST(Abutment, ThresholdZeroPicksTheSharpestVertex)
{
    // Interior angles 90 (vertex 0), about 36.87 (vertex 1) and 53.13 (vertex 2).
    const pntRun r = pnt({{0, 0}, {4, 0}, {0, 3}}, 0.0);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.point.x, 4.0);
    EXPECT_EQ(r.point.y, 0.0);
    const std::vector<uint32_t> labels = clusterRuns({90, 36.87, 53.13}, 0.0);
    EXPECT_NE(labels[0], labels[1]);
    EXPECT_NE(labels[1], labels[2]);
}

TEST(Abutment, RunOverTheEndStaysOnePiece)
{
    // A 6 x 2 rectangle with extra points along its bottom: the straight run 1..5 (180 degrees)
    // and the corner run 6, 7, 8, 0 (90 degrees), which goes on over the end of the contour.
    // The corners have the smaller mean: their points run 6, 7, 8, 0, length 10, middle (3, 2).
    std::vector<T2DVECF> pts;
    for (int k = 0; k <= 6; ++k)
        pts.push_back({double(k), 0});
    pts.push_back({6, 2});
    pts.push_back({0, 2});
    const std::vector<uint32_t> labels = clusterRuns(turningAnglesDeg(pts), 1.0);
    for (int k : {7, 8, 0})
        EXPECT_EQ(labels[size_t(k)], labels[6]) << k;
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(labels[size_t(k)], labels[1]) << k;
    EXPECT_NE(labels[1], labels[6]);
    const pntRun r = pnt(pts, 1.0);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.point.x, 3.0);
    EXPECT_EQ(r.point.y, 2.0);
}

TEST(Abutment, Resampling)
{
    const T2DVECF square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const struct { double step; size_t points; } cases[] = {
        {1.0, 4},    // exactly step: not divided
        {0.5, 8},    // exactly 2 step: two parts
        {0.499, 16}, // a little more: four parts
        {0.3, 16},
        {0.25, 16},
        {0.24, 32},
    };
    for (const auto& c : cases) {
        std::vector<T2DVECF> out;
        ASSERT_TRUE(resampleClosedPolyline(square, 4, c.step, 1u << 24, out)) << c.step;
        EXPECT_EQ(out.size(), c.points) << c.step;
    }
    std::vector<T2DVECF> out;
    EXPECT_FALSE(resampleClosedPolyline(square, 4, 1e-9, 1u << 24, out));
}

TEST(Abutment, Codes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<T2DVECF> tri = {{0, 0}, {4, 0}, {0, 3}};
    T2DVECF p{};
    double t = 1, s = 0;
    const T2DPOLY none{nullptr, 3}, empty{const_cast<T2DVECF*>(tri.data()), 0};
    EXPECT_EQ(Pnt(&none, &t, &s, &p), -1);
    EXPECT_EQ(Pnt(&empty, &t, &s, &p), -2);
    EXPECT_EQ(pnt(tri, -0.5).status, -3);
    EXPECT_EQ(pnt(tri, nan).status, -3);
    EXPECT_EQ(pnt(tri, 1.0, 1e-9).status, -9);
    // step 0, negative or not a number: the points as they are.
    EXPECT_EQ(pnt(tri, 0.0, -1).point.x, 4.0);
    EXPECT_EQ(pnt(tri, 0.0, nan).point.x, 4.0);
    // Coordinates that are not numbers still end with a status.
    EXPECT_EQ(pnt({{0, 0}, {nan, 1}, {2, nan}}, 1.0).status, 0);
    EXPECT_EQ(pnt({{0, 0}}, 1.0).status, 0);
}
