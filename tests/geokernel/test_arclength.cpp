/*
 * Checks arc length tables, the points sampled from them, and nearest point and ray queries on
 * open and closed polylines. The table functions allocate an array that the test frees with
 * delete[], and the samplers take that array together with the polyline it was made for.
 * Out-of-range parameters and unusable tables are reported on standard output, so the two helpers
 * capture what is printed and return it with the point.
 */
#include "geokernel/gkArcLength.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

namespace {

struct Sampled
{
    T2DVECF p;
    std::string printed;
};

Sampled closedAt(const T2DPOLY& poly, const double* table, double t)
{
    // The capture has to be closed by GetCapturedStdout before the next one starts, as only one
    // can be active at a time.
    testing::internal::CaptureStdout();
    T2DVECF p;
    closedPolylinePointAt(p, poly, table, &t);
    return {p, testing::internal::GetCapturedStdout()};
}

Sampled openAt(const T2DPOLY& poly, const double* table, double t)
{
    testing::internal::CaptureStdout();
    T2DVECF p;
    polylinePointAt(p, poly, table, &t);
    return {p, testing::internal::GetCapturedStdout()};
}

}  // namespace

TEST(ArcLength, ClosedSquareTableAndPoints)
{
    T2DVECF sq[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const T2DPOLY poly{sq, 4};
    double* table = nullptr;
    EXPECT_EQ(closedPolylineArcLengths(poly, table), 4.0);
    ASSERT_NE(table, nullptr);
    // The closed table has one entry more than there are points; the last is the full perimeter,
    // including the closing edge.
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(table[i], double(i));
    // Parameters wrap around by one perimeter: -0.5 becomes 3.5, halfway down the closing edge
    // from (0, 1) to (0, 0). At -5.0 one turn is not enough, so the first vertex is returned with
    // messages.
    const struct
    {
        double t;
        T2DVECF want;
        const char* printed;
    } cases[] = {
        {3.5, {0, 0.5}, ""},  {-0.5, {0, 0.5}, ""}, {4.0, {0, 0}, ""},
        {-5.0, {0, 0}, "t<0.0\ni==0\n"}, {2.0, {1, 1}, ""}, {0.25, {0.25, 0}, ""},
    };
    for (const auto& c : cases) {
        const Sampled s = closedAt(poly, table, c.t);
        EXPECT_EQ(s.p.x, c.want.x) << c.t;
        EXPECT_EQ(s.p.y, c.want.y) << c.t;
        EXPECT_EQ(s.printed, c.printed) << c.t;
    }
    delete[] table;
}

TEST(ArcLength, OpenPolylinePoints)
{
    T2DVECF line[] = {{0, 0}, {2, 0}};
    const T2DPOLY poly{line, 2};
    double* table = nullptr;
    EXPECT_EQ(polylineArcLengths(poly, table), 2.0);
    // An open polyline does not wrap: parameters beyond an end give that end and a message, while
    // exactly 2, the full length, prints nothing.
    const struct
    {
        double t;
        T2DVECF want;
        const char* printed;
    } cases[] = {{3, {2, 0}, "t>L  \n"}, {-1, {0, 0}, "t<0.0\n"}, {0.5, {0.5, 0}, ""}, {2, {2, 0}, ""}};
    for (const auto& c : cases) {
        const Sampled s = openAt(poly, table, c.t);
        EXPECT_EQ(s.p.x, c.want.x) << c.t;
        EXPECT_EQ(s.p.y, c.want.y) << c.t;
        EXPECT_EQ(s.printed, c.printed) << c.t;
    }
    delete[] table;
}

TEST(ArcLength, ForeignTableAndDegenerateInput)
{
    T2DVECF pts[] = {{0, 0}, {1, 0}, {1, 0}, {3, 0}};
    const T2DPOLY poly{pts, 4};
    // Zero-length segment: no division by zero.
    double* table = nullptr;
    // The repeated point gives the table 0, 1, 1, 3. At 2.0 the sample lies halfway along the last
    // segment, from x = 1 to x = 3.
    polylineArcLengths(poly, table);
    EXPECT_EQ(openAt(poly, table, 1.0).p.x, 1.0);
    EXPECT_EQ(openAt(poly, table, 2.0).p.x, 2.0);
    // A table of another (longer) polyline that is not ascending.
    const double wrong[] = {5, 6, 7, 8};
    // The parameter 1.0 lies before the first entry, 5, so the first vertex is the answer.
    const Sampled s = openAt(poly, wrong, 1.0);
    EXPECT_EQ(s.printed, "i==0\n");
    EXPECT_EQ(s.p.x, 0.0);
    delete[] table;
    // Missing data.
    double* untouched = reinterpret_cast<double*>(&pts[0]);
    EXPECT_EQ(closedPolylineArcLengths(T2DPOLY{nullptr, 3}, untouched), 0.0);
    EXPECT_EQ(untouched, reinterpret_cast<double*>(&pts[0]));
    // Without points or without a table, the coordinates are set to DBL_MAX as a mark for no
    // result.
    EXPECT_EQ(closedAt(T2DPOLY{pts, 0}, wrong, 1.0).p.x, DBL_MAX);
    EXPECT_EQ(openAt(poly, nullptr, 1.0).p.y, DBL_MAX);
}

TEST(ArcLength, NearestPointsAndRays)
{
    T2DVECF sq[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const T2DPOLY poly{sq, 4};
    T2DVECF p;
    uint32_t edge = 99;
    // Equidistant from edges 0 and 3 (the corner region): the lower index.
    EXPECT_DOUBLE_EQ(closestPointOnClosedPolyline({-1, -1}, poly, p, edge), std::sqrt(2.0));
    EXPECT_EQ(edge, 0u);
    EXPECT_EQ(closestPointOnClosedPolyline({0.5, 1.5}, poly, p, edge), 0.5);
    EXPECT_EQ(edge, 2u);
    EXPECT_EQ(distancePointPolyline({0.5, 1.5}, poly), 0.5);  // open: no closing edge
    // The closing edge would be 0.5 away. Without it the nearest points are the ends (0, 0) and
    // (0, 1), at sqrt(0.25 + 0.25).
    EXPECT_EQ(distancePointPolyline({-0.5, 0.5}, poly), std::sqrt(0.5));
    // A single point forms no segment, so there is nothing to measure against.
    EXPECT_EQ(closestPointOnPolyline({0, 0}, T2DPOLY{sq, 1}, p, edge), DBL_MAX);
    // Distances that overflow: no segment is nearer than DBL_MAX, the first one answers.
    T2DVECF far[] = {{-1e300, 0}, {1e300, 0}, {1e300, 1e300}};
    for (const bool closed : {false, true}) {
        // Neither value is a right answer, so the checks show that both outputs were written.
        p = {7, 7};
        edge = 99;
        const T2DPOLY farPoly{far, 3};
        const double d = closed ? closestPointOnClosedPolyline({1e300, -1e300}, farPoly, p, edge)
                                : closestPointOnPolyline({1e300, -1e300}, farPoly, p, edge);
        EXPECT_EQ(d, DBL_MAX);
        EXPECT_EQ(edge, 0u);
        EXPECT_EQ(p.y, 0.0);
    }

    // A ray is its origin followed by its direction, not two points on it.
    const T2DVECF ray[2] = {{0.5, 0.5}, {1, 0}};
    ASSERT_TRUE(rayPolygonFirstHit(ray, poly, p, edge));
    EXPECT_EQ(p.x, 1.0);
    EXPECT_EQ(p.y, 0.5);
    EXPECT_EQ(edge, 1u);
    // A zero direction reaches nothing, even from inside the polygon.
    const T2DVECF still[2] = {{0.5, 0.5}, {0, 0}};
    EXPECT_FALSE(rayPolygonFirstHit(still, poly, p, edge));
    // Along an edge's line: the nearer end ahead.
    const T2DVECF along[2] = {{-1, 0}, {1, 0}};
    ASSERT_TRUE(rayPolygonFirstHit(along, poly, p, edge));
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 0.0);
}
