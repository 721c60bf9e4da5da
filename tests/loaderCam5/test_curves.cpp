// The tooth scheme, the job's curves and their texts.
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <string>
#include <vector>
#include "createdPart.h"
#include "curveTexts.h"

using namespace qxdental;
using qxGeo::point3d;
using qxGeo::vector3d;

namespace {

// An empty argument leaves its element out altogether, so a row with "" tests a missing element
// and not one without content. Nothing is escaped: the texts go into the XML as they stand.
std::string curve(const std::string& name, const std::string& type, const std::string& direction,
                  const std::string& points) {
    std::string s = "<" + name + ">";
    if (!type.empty()) s += "<Type>" + type + "</Type>";
    if (!direction.empty()) s += "<Direction>" + direction + "</Direction>";
    if (!points.empty()) s += "<Points>" + points + "</Points>";
    return s + "</" + name + ">";
}

// kOpen has three different points. kClosed ends on its first point again, so it counts four
// points and repeats one, which some curve types accept and others refuse.
const std::string kOpen = "0 0 0\r\n1 0 0\r\n1 1 0";
const std::string kClosed = "0 0 0\r\n1 0 0\r\n1 1 0\r\n0 0 0";

// Lines and curves of a part, one "p32 3" (preparation type, points) or "f3 3" a piece.
std::string summary(const part& p) {
    // Preparation lines are written before feature curves, whatever order they were added in. The
    // text therefore shows the order within each group, but not how the two groups were mixed in
    // the job.
    std::string s;
    for (const auto& l : p.prepLines()) s += "p" + std::to_string(l->preparationType()) + " " + std::to_string(l->poly()->nrOfPoints()) + ";";
    for (const auto& c : p.featureCurves()) s += "f" + std::to_string(c->featureCurveType()) + " " + std::to_string(c->poly()->nrOfPoints()) + ";";
    return s;
}

// The plain quadratic answer that repeatsAPoint is measured against. It compares each point with
// all later ones, so the first and last point of a closed curve count as a repeat, and an empty or
// single-point line gives false.
bool allPairsRepeat(const qxGeo::polyline3d& poly, double tol) {
    for (size_t i = 0; i < poly.nrOfPoints(); ++i)
        for (size_t j = i + 1; j < poly.nrOfPoints(); ++j)
            if (poly.pointAt(i).isEqualTo(poly.pointAt(j), tol)) return true;
    return false;
}

} // namespace

TEST(DentalScheme, JawAndTeeth) {
    struct row {
        const char* text;
        bool upper, lower;
        std::vector<int> teeth;
    };
    // The jaw can't follow from the tooth numbers alone: "" and "-" both give no teeth, yet only
    // "-" sets a jaw. A piece that is no number still takes a place in the list, as -1 in "x-3".
    const row rows[] = {
        {"11-12-13", true, false, {11, 12, 13}},
        {"16-17", false, true, {16, 17}},
        {"07-08", false, true, {7, 8}},
        {"x-3", false, true, {-1, 3}},
        {"", false, false, {}},
        {"0", true, false, {0}},
        {"15-16", true, false, {15, 16}},
        {"3--4", true, false, {3, 4}},  // empty pieces dropped
        {"-", true, false, {}},         // no piece at all
        {"+1", false, true, {1}},
        {" 1", false, true, {1}},
    };
    for (const row& r : rows) {
        const toothScheme s = readDentalScheme(u16(r.text));
        EXPECT_EQ(s.upperJaw, r.upper) << r.text;
        EXPECT_EQ(s.lowerJaw, r.lower) << r.text;
        std::vector<int> numbers;
        for (const toothMarginRecord& t : s.teeth) {
            numbers.push_back(t.toothNumber);
            EXPECT_EQ(t.kind, 5);
        }
        EXPECT_EQ(numbers, r.teeth) << r.text;
    }
}

TEST(DentalScheme, SetsTheJawOfTheLoad) {
    struct row {
        const char* rest;
        bool upper, lower;
    };
    const row rows[] = {
        {"<DentalScheme>11-12-13</DentalScheme>", true, false},
        {"<DentalScheme>16-17</DentalScheme>", false, true},
        {"<DentalScheme></DentalScheme>", false, false},
        {"", false, false},
    };
    for (const row& r : rows) {
        createdPart c(r.rest);
        // Both flags start as true so that a row expecting false proves addCurves clears them,
        // even when the job has no DentalScheme element at all.
        c.state.upperJaw = c.state.lowerJaw = true;  // the stage sets both
        c.addCurves();
        EXPECT_EQ(c.state.upperJaw, r.upper) << r.rest;
        EXPECT_EQ(c.state.lowerJaw, r.lower) << r.rest;
    }
}

TEST(CurveTexts, PointsAndDirections) {
    // Four of these twelve lines survive. Blanks and a tab before the first number are skipped,
    // and a bare \n ends a line as \r\n does, but a tab between numbers does not separate them. A
    // wrong count of numbers, nan, inf or an overflow such as 1e400 drops that line only, not the
    // whole text.
    const auto poly = readCurvePoints(u"1 2 3\r\n\t 4 5 6\n7  8   9\r\n1 2\r\n1 2 3 4\r\na b c\r\n1 2 nan\r\n"
                                      u"1 2 inf\r\n1e400 0 0\r\n1\t2 3\r\n\r\n-1.5 +2 1e-3");
    ASSERT_EQ(poly->nrOfPoints(), 4u);
    EXPECT_EQ(poly->pointAt(1), point3d(4, 5, 6));
    EXPECT_EQ(poly->pointAt(2), point3d(7, 8, 9));  // several blanks still give three pieces
    EXPECT_EQ(poly->pointAt(3), point3d(-1.5, 2, 0.001));
    EXPECT_TRUE(readCurvePoints(u"")->empty());

    struct row {
        const char16_t* text;
        vector3d v;
    };
    // A direction is taken whole or not at all: one bad number, or one too few or too many, gives
    // the default vector, never a partly filled one.
    const row rows[] = {
        {u"0 0 1", {0, 0, 1}},   {u" 1  2 3 ", {1, 2, 3}}, {u"1 2", {}},      {u"1 2 3 4", {}},
        {u"1 x 3", {}},          {u"1 2 nan", {}},         {u"inf 0 0", {}}, {u"", {}},
        {u"1\t2 3", {}},
    };
    for (const row& r : rows) EXPECT_EQ(readDirection(r.text), r.v) << u8(r.text);
}

TEST(CurveTexts, RepeatTestAgreesWithAllPairs) {
    // The fixed seed gives the same points on each run with the same standard library, so the
    // round number in a failure message is enough to find the case again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-5, 5);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int round = 0; round < 300; ++round) {
        std::vector<point3d> pts;
        // Sizes run from 1 to 40 points and then start over: round 39 has 40 points, round 40 has
        // one.
        const int n = 1 + round % 40;
        for (int k = 0; k < n; ++k) {
            const int kind = pick(rng);
            if (kind == 0 && !pts.empty()) {
                // Near an earlier point: within the tolerance or just beyond it.
                const point3d& q = pts[std::uniform_int_distribution<size_t>(0, pts.size() - 1)(rng)];
                // With the tolerance at 1e-12 the answer is clear even when z moves too: 0.6e-12
                // on two axes is about 0.85e-12 in distance, still within, while 1.5e-12 on one
                // axis is already beyond.
                const double d = (pick(rng) % 2) ? 0.6e-12 : 1.5e-12;
                pts.emplace_back(q.x() + d, q.y(), q.z() - (pick(rng) % 2 ? d : 0));
            } else if (kind == 1) {
                pts.emplace_back(0.25, coord(rng), coord(rng));  // a plane x = c
            } else {
                // In every third round these points share z = 1, so flat curves are covered as
                // well.
                pts.emplace_back(coord(rng), coord(rng), round % 3 ? coord(rng) : 1.0);
            }
        }
        const qxGeo::polyline3d poly(pts);
        EXPECT_EQ(repeatsAPoint(poly, 1e-12), allPairsRepeat(poly, 1e-12)) << "round " << round;
    }
    EXPECT_FALSE(repeatsAPoint(qxGeo::polyline3d(), 1e-12));
    EXPECT_TRUE(repeatsAPoint(qxGeo::polyline3d({{1, 1, 1}, {2, 2, 2}, {1, 1, 1}}), 1e-12));
    // Not neighbours along x: a point between them in x but far away in y.
    EXPECT_TRUE(repeatsAPoint(qxGeo::polyline3d({{0, 0, 0}, {0.5e-12, 9, 0}, {1e-12, 0, 0}, {3, 0, 0}}), 1e-12));

    // Pairs just within and just beyond the tolerance across cell borders, at every magnitude
    // up to coordinates whose quotient by the tolerance overflows.
    for (const double at : {0.0, -3e-12, 1e-3, 1.0, 1000.0, 4095.9, -8192.0, 1e7, 1e15, 1e300, -1.7e308}) {
        for (const double d : {0.0, 0.4e-12, 1e-12, 1.6e-12, 3e-12}) {
            // At large magnitudes the step vanishes: doubles near 1e7 are about 1.9e-9 apart, so b
            // equals at and the points coincide. The expected answer therefore comes from
            // allPairsRepeat and not from d.
            const double b = at + d;  // as near as the doubles there allow
            for (int axis = 0; axis < 3; ++axis) {
                double p[3] = {1, 2, 3}, q[3] = {1, 2, 3};
                p[axis] = at;
                q[axis] = b;
                // The point between keeps the pair from being neighbours in the line, so comparing
                // consecutive points would not find it.
                const qxGeo::polyline3d poly({{p[0], p[1], p[2]}, {5, 5, 5}, {q[0], q[1], q[2]}});
                EXPECT_EQ(repeatsAPoint(poly, 1e-12), allPairsRepeat(poly, 1e-12)) << at << " + " << d;
            }
        }
    }
    // Points that share the widest axis's coordinate, and a dense cluster of points apart.
    std::vector<point3d> line{{-50, 0, 0}, {50, 0, 0}};
    for (int k = 0; k < 2000; ++k) line.emplace_back(0, k * 0.0495, 0);
    EXPECT_FALSE(repeatsAPoint(qxGeo::polyline3d(line), 1e-12));
    line.emplace_back(0, 1000 * 0.0495 + 0.5e-12, 0);
    EXPECT_TRUE(repeatsAPoint(qxGeo::polyline3d(line), 1e-12));
    std::vector<point3d> cluster;
    // The index k is split into base 7 digits, one an axis, so all 300 points are different grid
    // places. The spacing of 1.1e-12 is just over the tolerance: many points crowd together, yet
    // none repeats another.
    for (int k = 0; k < 300; ++k) cluster.emplace_back(k % 7 * 1.1e-12, k / 7 % 7 * 1.1e-12, k / 49 * 1.1e-12);
    const qxGeo::polyline3d dense(cluster);
    EXPECT_EQ(repeatsAPoint(dense, 1e-12), allPairsRepeat(dense, 1e-12));
    EXPECT_FALSE(repeatsAPoint(dense, 1e-12));
}

TEST(Curves, KindsByElementAndType) {
    struct row {
        const char* list;   // "Curves" or "AdditionalCurves"
        const char* child;  // the curve element's name
        const char* type;
        std::string points;
        const char* expect;
    };
    const char* C = "Curves";
    const char* A = "AdditionalCurves";
    // The element name may differ in case, the type may not. Each list knows its own types: C1
    // gives nothing under "AdditionalCurves", nor MC_Q under "Curves". MC_D refuses any repeated
    // point, be it the closing one or a doubled neighbour, while MC_Q and MC_K accept a closed
    // curve.
    const row rows[] = {
        {C, "Curve", "C1", kOpen, "p32 3;"},
        {C, "curve", "C1", kOpen, "p32 3;"},
        {C, "Curve", "c1", kOpen, ""},
        {C, "Line", "C1", kOpen, ""},
        {C, "Curve", "MC_Q", kOpen, ""},
        {C, "Curve", "", kOpen, ""},
        {C, "Curve", "C1", "", ""},
        {C, "Curve", "C1", "1 2 3\r\n1 2\r\nx y z", ""},  // one good point
        {A, "curve", "MC_D", kOpen, "f3 3;"},
        {A, "curve", "MC_D", kClosed, ""},
        {A, "curve", "MC_D", "0 0 0\n1 0 0\n1 0 0\n2 0 0", ""},
        {A, "curve", "MC_Q", kClosed, "p1 4;"},
        {A, "Curve", "MC_K", kClosed, "f1 4;"},
        {A, "curve", "MC_2", kOpen, ""},
        {A, "curve", "MC_X", kOpen, ""},
        {A, "curve", "mc_q", kOpen, ""},
        {A, "curve", "C1", kOpen, ""},
        {A, "curve", "MC_K", "1 2\r\nx y z", ""},  // all lines fail
    };
    for (const row& r : rows) {
        createdPart c("<" + std::string(r.list) + ">" + curve(r.child, r.type, "0 0 1", r.points) + "</" + r.list + ">");
        c.addCurves();
        EXPECT_EQ(summary(*c.part), r.expect) << r.list << " " << r.child << " " << r.type << " " << r.points;
    }
    // "Curves" before "AdditionalCurves", each in document order.
    createdPart c("<AdditionalCurves>" + curve("curve", "MC_K", "", kOpen) + curve("curve", "MC_Q", "", kClosed) +
                  "</AdditionalCurves><Curves>" + curve("Curve", "C1", "", kOpen) + "</Curves>");
    c.addCurves();
    // The p32 before p1 shows that "Curves" is read first although it stands last in the document.
    // The f1 at the end comes from summary, which lists feature curves after the lines.
    EXPECT_EQ(summary(*c.part), "p32 3;p1 4;f1 3;");
}

TEST(Curves, InsertionDirectionIsMinusTheDirection) {
    struct row {
        const char* direction;
        vector3d expect;
    };
    const row rows[] = {{"1 2 -3", {-1, -2, 3}}, {"1 2", {}}, {"1 2 x", {}}, {"", {}}, {"0 0 1e999", {}}};
    for (const row& r : rows) {
        createdPart c("<Curves>" + curve("Curve", "C1", r.direction, kOpen) + "</Curves><AdditionalCurves>" +
                      curve("curve", "MC_Q", r.direction, kOpen) + "</AdditionalCurves>");
        c.addCurves();
        // An unreadable or missing direction doesn't cost the line: both are still made, with the
        // default vector as insertion direction.
        ASSERT_EQ(c.part->prepLines().size(), 2u) << r.direction;
        for (const auto& l : c.part->prepLines()) {
            EXPECT_EQ(l->insertionDirection(), r.expect) << r.direction;
            // Comparing with == can't tell -0.0 from 0.0, so the sign bit is tested separately.
            // Simply negating a zero direction would fail here.
            if (r.expect == vector3d()) {
                EXPECT_FALSE(std::signbit(l->insertionDirection().x())) << "no negative zero: " << r.direction;
            }
            EXPECT_FALSE(l->undercut());
        }
    }
    // The line keeps the points as written.
    createdPart c("<Curves>" + curve("Curve", "C1", "", "1 2 3\n4 5 6") + "</Curves>");
    c.addCurves();
    ASSERT_EQ(c.part->prepLines().size(), 1u);
    EXPECT_EQ(c.part->prepLines()[0]->poly()->pointAt(1), point3d(4, 5, 6));
}
