// The kernel against an independent Clipper computation of its overlap measure.
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <random>
#include <string>
#include <vector>
#include "autoNestCore.h"
#include "esicupNest.h"

namespace {

using poly = std::vector<landPoint>;

// A land of plain vectors and the C record over them.
struct land {
    std::vector<poly> in, ou;
    std::vector<landRing> inView, ouView;
    nestLand rec{};
    const nestLand* get()
    {
        inView.clear();
        ouView.clear();
        for (poly& p : in) inView.push_back({p.data(), static_cast<int32_t>(p.size())});
        for (poly& p : ou) ouView.push_back({p.data(), static_cast<int32_t>(p.size())});
        rec.in = {inView.data(), static_cast<int32_t>(inView.size())};
        rec.ou = {ouView.data(), static_cast<int32_t>(ouView.size())};
        return &rec;
    }
};

poly rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

poly circle(double cx, double cy, double r, int n = 64)
{
    poly p;
    for (int k = 0; k < n; ++k) p.push_back({cx + r * std::cos(2 * M_PI * k / n), cy + r * std::sin(2 * M_PI * k / n)});
    return p;
}

poly star(std::mt19937& g, double cx, double cy, double r)
{
    std::uniform_real_distribution<double> f(0.4, 1.0);
    const int n = 5 + static_cast<int>(g() % 12);
    poly p;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n, rr = r * f(g);
        p.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    if (g() % 2) std::reverse(p.begin(), p.end());  // orientation must not matter
    return p;
}

// Independent oracle, straight from the definition of the measure.
using namespace ClipperLib;
constexpr double S = 1e6;
Paths pathsOf(const std::vector<poly>& rings)
{
    Paths out;
    for (const poly& r : rings) {
        Path p;
        for (const landPoint& q : r) p.emplace_back(std::llround(q.x * S), std::llround(q.y * S));
        if (!Orientation(p)) ReversePath(p);
        out.push_back(p);
    }
    return out;
}
Paths op(ClipType t, const Paths& a, const Paths& b) { return esicup::clipped(t, a, b); }
Paths regionOf(const land& l) { return op(ctDifference, pathsOf(l.in), pathsOf(l.ou)); }
double area(const Paths& p)
{
    double s = 0;
    for (const Path& q : p) s += Area(q);
    return s / (S * S);
}
Paths movedBy(const Paths& p, const double (&t)[16])
{
    Paths out = p;
    for (Path& q : out)
        for (IntPoint& v : q) {
            const double x = v.X / S, y = v.Y / S;
            v.X = std::llround((t[0] * x + t[1] * y + t[3]) * S);
            v.Y = std::llround((t[4] * x + t[5] * y + t[7]) * S);
        }
    return out;
}
Paths unite(const std::vector<Paths>& all)
{
    Paths u;
    for (const Paths& p : all) u.insert(u.end(), p.begin(), p.end());
    return op(ctUnion, u, {});
}

struct oracle {
    Paths blankRed, blankGreen;
    std::vector<Paths> reds, greens;
    double measure(const Paths& red, const Paths& green) const
    {
        std::vector<Paths> forbidden = reds;
        forbidden.push_back(blankRed);
        return area(op(ctDifference, green, blankGreen)) + area(op(ctIntersection, green, unite(forbidden))) +
               area(op(ctIntersection, red, unite(greens)));
    }
};

nestParameters defaults()
{
    nestParameters p;
    std::memset(&p, 0, sizeof p);
    p.nxn_del = 6.5;
    p.nxn_bx0 = p.nxn_by0 = -50;
    p.nxn_bx1 = p.nxn_by1 = 50;
    p.nxn_thr = 2;
    p.amo_cnt = 80;
    p.amo_eps = 0.05;
    p.amo_del = 3.5;
    p.amo_thr = 2;
    p.rot_dwi = 10;
    p.fre_cnt = 5;
    p.fre_eps = 0.01;
    p.fre_del = 0.05;
    p.fre_max = 1;
    p.err_CoY = 50;
    return p;
}

struct kernelTest : ::testing::Test {
    nestParameters p = defaults();
    land blankRed, blankGreen;
    void SetUp() override { anc_setJournal(0); }
    void open()
    {
        blankGreen.in = {circle(0, 0, 49.25, 180)};
        blankRed.in = {circle(0, 0, 60, 180)};
        blankRed.ou = {circle(0, 0, 55, 180)};
        ASSERT_EQ(SetParam(&p), 0);
        ASSERT_EQ(SetRonde(blankRed.get(), blankGreen.get()), 0);
    }
    // Adds the land where it lies to the fixed set, and to the oracle's.
    // A request over a field of w x h from the origin, nothing placed over, with the specks fixed.
    void openField(double w, double h, land& specks)
    {
        p.fre_max = 0;
        p.nxn_bx0 = p.nxn_by0 = 0;
        p.nxn_bx1 = w;
        p.nxn_by1 = h;
        ASSERT_EQ(SetParam(&p), 0);
        land none, field;
        field.in = {rect(0, 0, w, h)};
        ASSERT_EQ(SetRonde(none.get(), field.get()), 0);
        SetLands(specks.get(), specks.get());
        SetIdent();
        AddLands();
    }
    static void fix(land& red, land& green, oracle& o)
    {
        SetLands(red.get(), green.get());
        SetIdent();
        SetMagnet();
        AddLands();
        o.reds.push_back(regionOf(red));
        o.greens.push_back(regionOf(green));
    }
};

TEST_F(kernelTest, measureMatchesAnIndependentComputationOnRandomPolygons)
{
    std::mt19937 g(7);
    for (int round = 0; round < 12; ++round) {
        open();
        oracle o{regionOf(blankRed), regionOf(blankGreen), {}, {}};
        std::uniform_real_distribution<double> pos(-35, 35);
        for (int k = 0; k < 4; ++k) {
            land red, green;
            const double x = pos(g), y = pos(g);
            red.in = {star(g, x, y, 6)};
            green.in = {star(g, x, y, 8)};
            if (k == 3) green.ou = {circle(x, y, 1.0, 12)};  // a hole in a fixed green
            fix(red, green, o);
        }
        land red, green;
        red.in = {star(g, 3, -2, 7), star(g, 5, 1, 3)};  // overlapping rings fill once
        green.in = {star(g, 3, -2, 9)};
        SetRotat(std::array<int32_t, 1>{round % 2 ? 1 : 0}.data());
        SetLands(red.get(), green.get());
        SetIdent();
        double ov = -1;
        ASSERT_EQ(GetOverl(&ov), 0);
        EXPECT_NEAR(ov, o.measure(regionOf(red), regionOf(green)), 1e-6) << "round " << round << " at identity";

        ASSERT_EQ(Fit_NxN(0), 0);
        Fit_Amo(0);
        double t[16];
        GetTrafo(t);
        ASSERT_EQ(GetOverl(&ov), 0);
        double exact = -1;
        ASSERT_EQ(DetOverl(&exact, 0), 0);
        const double expected = o.measure(movedBy(regionOf(red), t), movedBy(regionOf(green), t));
        EXPECT_NEAR(ov, expected, 1e-4) << "round " << round;
        EXPECT_NEAR(exact, expected, 1e-4) << "round " << round;
        EXPECT_DOUBLE_EQ(t[15], 1.0);
        EXPECT_NEAR(t[0] * t[0] + t[4] * t[4], 1.0, 1e-12);  // a rotation
    }
}

// Fixed lands of many rings each (scattered pieces wider than the grid step, so none is
// covered): the measure still counts every ring the land meets.
TEST_F(kernelTest, measureOverFixedLandsOfManyRingsMatchesTheOracle)
{
    p.nxn_del = 0.5;
    std::mt19937 g(5);
    std::uniform_real_distribution<double> jitter(-0.5, 0.5);
    for (int round = 0; round < 4; ++round) {
        open();
        oracle o{regionOf(blankRed), regionOf(blankGreen), {}, {}};
        land red, green;
        for (int i = -6; i <= 6; ++i)
            for (int j = -6; j <= 6; ++j) {
                const double x = 3 * i + jitter(g), y = 3 * j + jitter(g);
                red.in.push_back(circle(x, y, 0.8, 12));
                green.in.push_back(circle(x, y, 1.1, 12));
            }
        green.ou = {circle(0, 0, 0.5, 8)};
        fix(red, green, o);
        land mr, mg;
        const double x = 6 * jitter(g), y = 6 * jitter(g);
        mr.in = {star(g, x, y, 4)};
        mg.in = {star(g, x, y, 5)};
        SetLands(mr.get(), mg.get());
        SetIdent();
        double ov = -1;
        ASSERT_EQ(GetOverl(&ov), 0);
        EXPECT_NEAR(ov, o.measure(regionOf(mr), regionOf(mg)), 1e-6) << "round " << round << " at identity";
        Fit_NxN(0);
        Fit_Amo(0);
        double t[16];
        GetTrafo(t);
        double exact = -1;
        ASSERT_EQ(DetOverl(&exact, 0), 0);
        EXPECT_NEAR(exact, o.measure(movedBy(regionOf(mr), t), movedBy(regionOf(mg), t)), 1e-4) << "round " << round;
    }
}

TEST_F(kernelTest, placedPartsNeverOverlapWhenRechecked)
{
    p.rot_dwi = 45;
    open();
    oracle o{regionOf(blankRed), regionOf(blankGreen), {}, {}};
    std::mt19937 g(11);
    std::vector<std::pair<Paths, Paths>> placed;
    int accepted = 0;
    for (int k = 0; k < 14; ++k) {
        land red, green;
        red.in = {star(g, 0, 0, 6)};
        green.in = {star(g, 0, 0, 7)};
        int32_t mode = 4;
        const double l[] = {0}, r[] = {360};
        SetAngIv(l, r, 1);
        SetRotat(&mode);
        SetLands(red.get(), green.get());
        SetIdent();
        Fit_NxN(0);
        Fit_Amo(0);
        GetOverl(&p.fre_srf);
        if (p.fre_srf > p.fre_max) {
            Fit_Fre(0);
            GetOverl(&p.fre_srf);
        }
        if (p.fre_srf > 1e-6) continue;
        AddLands();
        double t[16];
        GetTrafo(t);
        const Paths mr = movedBy(regionOf(red), t), mg = movedBy(regionOf(green), t);
        EXPECT_NEAR(o.measure(mr, mg), 0, 1e-4) << "part " << k;
        o.reds.push_back(mr);
        o.greens.push_back(mg);
        ++accepted;
    }
    EXPECT_GE(accepted, 6);
}

TEST_F(kernelTest, badParametersAndBoxesPlaceNothingAndNeverHang)
{
    struct row {
        const char* what;
        void (*set)(nestParameters&);
        bool places;
    };
    const row rows[] = {
        {"step 0 takes its default", [](nestParameters& q) { q.nxn_del = 0; }, true},
        {"negative step", [](nestParameters& q) { q.nxn_del = -3; }, true},
        {"NaN step", [](nestParameters& q) { q.nxn_del = NAN; q.amo_del = NAN; q.amo_eps = 0; }, true},
        {"NaN box", [](nestParameters& q) { q.nxn_bx0 = NAN; }, false},
        {"infinite box", [](nestParameters& q) { q.nxn_bx1 = INFINITY; }, false},
        {"empty box", [](nestParameters& q) { q.nxn_bx0 = DBL_MAX; q.nxn_bx1 = -DBL_MAX; }, false},
        {"grid over a million cells", [](nestParameters& q) { q.nxn_del = 1e-3; }, false},
        {"counts negative, threads absurd",
         [](nestParameters& q) { q.amo_cnt = -5; q.fre_cnt = -1; q.nxn_thr = 100000; q.amo_thr = -2; }, true},
    };
    for (const row& c : rows) {
        p = defaults();
        c.set(p);
        open();
        land red, green;
        red.in = {rect(0, 0, 5, 5)};
        green.in = {rect(-1, -1, 6, 6)};
        SetLands(red.get(), green.get());
        SetIdent();
        EXPECT_EQ(Fit_NxN(0) == 0, c.places) << c.what;
        Fit_Amo(0);
        Fit_Fre(0);
        double ov = 0;
        GetOverl(&ov);
        if (c.places) EXPECT_LE(ov, 1e-9) << c.what;
        else EXPECT_EQ(ov, DBL_MAX) << c.what;
    }
}

TEST_F(kernelTest, callsOutsideARequestOrWithoutArgumentsAreRefused)
{
    EXPECT_EQ(SetParam(nullptr), -1);
    EXPECT_EQ(SetIdent(), -1);
    EXPECT_EQ(GetTrafo(nullptr), -1);
    open();
    EXPECT_EQ(GetOverl(nullptr), -1);
    EXPECT_EQ(SetRotat(nullptr), -1);
    EXPECT_EQ(SetAngIv(nullptr, nullptr, 2), -1);
    EXPECT_EQ(AddLands(), -1);  // no land yet
    land empty;
    EXPECT_EQ(SetLands(empty.get(), empty.get()), 0);
    EXPECT_EQ(SetIdent(), 0);
    EXPECT_EQ(Fit_NxN(0), 0);  // nothing to place: any cell is free of overlap
    double a = 5;
    EXPECT_NE(GetAngle(&a), 0);
}

TEST_F(kernelTest, smallestBoxAngleAndStartAngles)
{
    p.rot_dwi = 15;
    open();
    land red, green;
    // A thin bar along the diagonal: its box is smallest at 45 degrees.
    red.in = {{{0, 0}, {20, 20}, {19, 21}, {-1, 1}}};
    green.in = red.in;
    int32_t mode = 4;
    const double l[] = {0}, r[] = {90};
    SetAngIv(l, r, 1);
    SetRotat(&mode);
    SetLands(red.get(), green.get());
    double a = -1;
    ASSERT_EQ(GetAngle(&a), 0);
    EXPECT_TRUE(std::fabs(a - 45) < 1e-9 || std::fabs(a + 45) < 1e-9) << a;
}

TEST_F(kernelTest, transformationIsRowMajorRotationThenTranslation)
{
    open();
    land red, green;
    red.in = {rect(10, 10, 14, 12)};
    green.in = red.in;
    int32_t mode = 1;
    const double start = 90;
    SetRotat(&mode);
    SetLands(red.get(), green.get());
    SetAngle(&start);
    SetIdent();
    ASSERT_EQ(Fit_NxN(0), 0);
    double t[16];
    GetTrafo(t);
    // 90 or 270 degrees: cos 0, sin +-1.
    EXPECT_NEAR(t[0], 0, 1e-12);
    EXPECT_NEAR(std::fabs(t[4]), 1, 1e-12);
    EXPECT_DOUBLE_EQ(t[1], -t[4]);
    EXPECT_EQ(t[2], 0);
    EXPECT_EQ(t[10], 1);
    EXPECT_EQ(t[12], 0);
    EXPECT_EQ(t[14], 0);
}

TEST_F(kernelTest, journalRecordsCallsOnlyWhenOn)
{
    anc_setJournal(1);
    open();
    SetIdent();
    int32_t m = 1;
    SetRotat(&m);
    const std::string j = anc_journal();
    EXPECT_EQ(j, "SetParam()\nSetRonde(in:1,ou:1;in:1,ou:0)\nSetIdent()\nSetRotat(1)\n");
    anc_setJournal(0);
    SetIdent();
    EXPECT_STREQ(anc_journal(), "");
}

// A speck in the hole of a frame of four thin rectangles, all fixed as red and green: a probe
// on the speck meets it in both, however the frame and the speck are covered. The frame's
// hole once cut the speck out of the cover and the probe met it once (0.0004).
TEST_F(kernelTest, aSpeckInsideAFixedFrameIsMetByRedAndGreen)
{
    p.nxn_del = 1;
    const std::vector<poly> frame = {rect(-0.4, -0.4, 0.4, -0.2), rect(-0.4, 0.2, 0.4, 0.4), rect(-0.4, -0.2, -0.2, 0.2),
                                     rect(0.2, -0.2, 0.4, 0.2)};
    const poly speck = rect(-0.01, -0.01, 0.01, 0.01);
    std::vector<poly> frameAside;
    for (poly q : frame) {
        for (landPoint& v : q) v.x += 2;
        frameAside.push_back(q);
    }
    // With a wide square far off the probe is big enough for the frame to count as a speck.
    const poly wide = rect(2, -1.5, 5, 1.5);
    const struct {
        const char* what;
        std::vector<poly> fixed, probe;
    } cases[] = {
        {"the speck in the frame", {frame[0], frame[1], frame[2], frame[3], speck}, {speck}},
        {"the speck in the frame, a wide probe", {frame[0], frame[1], frame[2], frame[3], speck}, {speck, wide}},
        {"the speck alone", {speck}, {speck}},
        {"the speck beside the frame", {frameAside[0], frameAside[1], frameAside[2], frameAside[3], speck}, {speck}},
    };
    for (const auto& c : cases) {
        open();
        land fixed, probe;
        fixed.in = c.fixed;
        probe.in = c.probe;
        oracle o{regionOf(blankRed), regionOf(blankGreen), {}, {}};
        fix(fixed, fixed, o);
        SetLands(probe.get(), probe.get());
        SetIdent();
        double overlap = -1;
        ASSERT_EQ(DetOverl(&overlap, 0), 0) << c.what;
        EXPECT_NEAR(overlap, 0.0008, 1e-12) << c.what;
        EXPECT_NEAR(overlap, o.measure(regionOf(probe), regionOf(probe)), 1e-12) << c.what;
    }
}

TEST_F(kernelTest, localModeMovesAtMostItsLength)
{
    p.loc_len = 4;
    p.loc_del = 0.5;
    open();
    land blocker, blockerGreen;
    blocker.in = {rect(-3, -3, 3, 3)};
    blockerGreen.in = blocker.in;
    SetLands(blocker.get(), blockerGreen.get());
    SetIdent();
    AddLands();
    land red, green;
    red.in = {rect(-2, -2, 2, 2)};
    green.in = red.in;
    SetLands(red.get(), green.get());
    SetIdent();
    ASSERT_EQ(Set_NxN(), 0);
    Fit_Amo(0);
    double t[16];
    GetTrafo(t);
    EXPECT_LE(std::hypot(t[3], t[7]), 4 + 1e-9);
    double ov = 0;
    GetOverl(&ov);
    EXPECT_GT(ov, 0);  // 4 is not far enough to clear a 6-wide block with a 4-wide part
}

// A notch a thousandth wider than the part, far finer than the grid step: the part still
// finds it, touching without covering, on one thread and on four alike.
TEST_F(kernelTest, partDropsIntoANotchTheGridStepWouldMiss)
{
    p.nxn_bx0 = p.nxn_by0 = 0;
    p.nxn_bx1 = p.nxn_by1 = 40;
    p.err_CoX = p.err_CiX = 20;
    p.err_CoY = p.err_CiY = 21;
    for (int threads : {1, 4}) {
        p.nxn_thr = p.amo_thr = threads;
        ASSERT_EQ(SetParam(&p), 0);
        land none, bin;
        bin.in = {rect(0, 0, 40, 40)};
        ASSERT_EQ(SetRonde(none.get(), bin.get()), 0);
        land u;  // open at the top, the notch 18 .. 22.001 wide and 12 deep
        u.in = {{{10, 10}, {30, 10}, {30, 30}, {22.001, 30}, {22.001, 18}, {18, 18}, {18, 30}, {10, 30}}};
        SetLands(u.get(), u.get());
        SetIdent();
        SetMagnet();
        AddLands();
        land square;
        square.in = {rect(0, 0, 4, 4)};
        int32_t mode = 0;
        SetRotat(&mode);
        SetLands(square.get(), square.get());
        SetIdent();
        ASSERT_EQ(Fit_NxN(0), 0) << threads;
        Fit_Amo(0);
        double overlap = -1, t[16];
        GetOverl(&overlap);
        GetTrafo(t);
        EXPECT_EQ(overlap, 0) << threads;
        EXPECT_GE(t[3], 18 - 1e-9) << threads;  // the square's lower left corner, in the notch
        EXPECT_LE(t[3], 18.001 + 1e-9) << threads;
        EXPECT_GE(t[7], 18 - 1e-9) << threads;
        EXPECT_LE(t[7], 26) << threads;
    }
}

// Specks 0.3 wide, 0.1 apart, fill a strip but for a channel 0.9 wide; a bar 0.7 wide fits only
// there. The specks are debris to it and covered, but the channel is left free at the default
// grid step: the cover closes no gap the land being placed fits through. A wide square searched
// in between (whose cover closes the channel: it could not pass) changes nothing for the bar.
TEST_F(kernelTest, aGapTheLandFitsThroughStaysFreeAmongCoveredSpecks)
{
    p.fre_max = 0;
    p.nxn_bx0 = p.nxn_by0 = 0;
    p.nxn_bx1 = 10;
    p.nxn_by1 = 2;
    ASSERT_EQ(SetParam(&p), 0);
    land none, strip;
    strip.in = {rect(0, 0, 10, 2)};
    ASSERT_EQ(SetRonde(none.get(), strip.get()), 0);
    land specks;
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 5; ++j)
            if (i != 11 && i != 12) specks.in.push_back(rect(0.05 + 0.4 * i, 0.05 + 0.4 * j, 0.35 + 0.4 * i, 0.35 + 0.4 * j));
    SetLands(specks.get(), specks.get());
    SetIdent();
    SetMagnet();
    AddLands();
    land bar, wide;
    bar.in = {rect(0, 0, 0.7, 1.9)};
    wide.in = {rect(0, 0, 2.4, 2.4)};
    int32_t mode = 0;
    SetRotat(&mode);
    for (int round = 0; round < 3; ++round) {
        SetLands(bar.get(), bar.get());
        SetIdent();
        ASSERT_EQ(Fit_NxN(0), 0) << round;
        double overlap = -1, t[16];
        ASSERT_EQ(DetOverl(&overlap, 0), 0);
        GetTrafo(t);
        EXPECT_EQ(overlap, 0) << round;
        EXPECT_GE(t[3], 4.35 - 1e-9) << round;  // the bar's lower left corner, in the channel
        EXPECT_LE(t[3], 4.55 + 1e-9) << round;
        SetLands(wide.get(), wide.get());
        SetIdent();
        EXPECT_EQ(Fit_NxN(0), 1) << round;
    }
}

// A thousand specks (right triangles, legs 0.03 to 0.08) fill a 6 x 6 bin but for a channel 1.3
// wide; a bar 4 x 1, free to turn by 45 degree steps, fits only there. The specks are debris to
// the bar and covered, yet the channel stays free along a diagonal as along an axis: boxes of
// the specks' cells closed by a square on the axes once reached into the diagonal channel from
// both sides and closed it, and the bar found no place.
TEST_F(kernelTest, aBarTurnsIntoAChannelAmongCoveredSpecksInAnyDirection)
{
    const double width = 1.3;
    const struct {
        const char* what;
        double nx, ny, angle;  // across the channel through (3, 3); the bar's angle along it
    } cases[] = {{"diagonal", M_SQRT1_2, -M_SQRT1_2, 45}, {"along an axis", 1, 0, 90}};
    p.fre_max = 0;
    p.nxn_bx0 = p.nxn_by0 = 0;
    p.nxn_bx1 = p.nxn_by1 = 6;
    p.rot_dwi = 45;
    for (const auto& c : cases) {
        ASSERT_EQ(SetParam(&p), 0);
        land none, bin;
        bin.in = {rect(0, 0, 6, 6)};
        ASSERT_EQ(SetRonde(none.get(), bin.get()), 0);
        land specks;
        std::mt19937 g(7);
        std::uniform_real_distribution<double> pos(0, 6), leg(0.03, 0.08);
        for (int k = 0; k < 1000; ++k) {
            const double x = pos(g), y = pos(g), sx = g() % 2 ? leg(g) : -leg(g), sy = g() % 2 ? leg(g) : -leg(g);
            const poly t = {{x, y}, {x + sx, y}, {x, y + sy}};
            if (std::all_of(t.begin(), t.end(), [&](const landPoint& v) {
                    return std::fabs((v.x - 3) * c.nx + (v.y - 3) * c.ny) >= width / 2 && v.x >= 0 && v.y >= 0 && v.x <= 6 && v.y <= 6;
                }))
                specks.in.push_back(t);
        }
        SetLands(specks.get(), specks.get());
        SetIdent();
        SetMagnet();
        AddLands();
        land bar;
        bar.in = {rect(0, 0, 4, 1)};
        int32_t mode = 4;
        SetRotat(&mode);
        const double from = 0, to = 90;
        SetAngIv(&from, &to, 1);
        SetAngle(&from);
        SetLands(bar.get(), bar.get());
        SetIdent();
        ASSERT_EQ(Fit_NxN(0), 0) << c.what;
        double overlap = -1, t[16];
        ASSERT_EQ(DetOverl(&overlap, 0), 0);
        GetTrafo(t);
        EXPECT_EQ(overlap, 0) << c.what;
        EXPECT_NEAR(std::atan2(t[4], t[0]) * 180 / M_PI, c.angle, 1e-9) << c.what;
        // The bar's centre, (2, 0.5) placed, lies in the channel.
        const double x = t[0] * 2 + t[1] * 0.5 + t[3], y = t[4] * 2 + t[5] * 0.5 + t[7];
        EXPECT_LT(std::fabs((x - 3) * c.nx + (y - 3) * c.ny), width / 2) << c.what;
    }
}

// A land too big for the room left is placed at its least overlap only for a caller that
// accepts some overlap; one that accepts none gets no place at once.
TEST_F(kernelTest, landWithoutRoomIsPlacedOnlyWhereOverlapIsAccepted)
{
    struct row {
        double side, freMax;
        bool placed, free;
    };
    const row rows[] = {{12, 1, true, false}, {12, 0, false, false}, {8, 0, true, true}, {8, 1, true, true}};
    p.nxn_bx0 = p.nxn_by0 = 0;
    p.nxn_bx1 = p.nxn_by1 = 40;
    for (const row& c : rows) {
        p.fre_max = c.freMax;
        ASSERT_EQ(SetParam(&p), 0);
        land none, bin, wall;
        bin.in = {rect(0, 0, 40, 40)};
        ASSERT_EQ(SetRonde(none.get(), bin.get()), 0);
        wall.in = {rect(0, 10, 40, 40)};  // leaves a strip 10 high
        SetLands(wall.get(), wall.get());
        SetIdent();
        AddLands();
        land square;
        square.in = {rect(0, 0, c.side, c.side)};
        int32_t mode = 1;
        SetRotat(&mode);
        SetLands(square.get(), square.get());
        SetIdent();
        EXPECT_EQ(Fit_NxN(0) == 0, c.placed) << c.side << " " << c.freMax;
        Fit_Amo(0);
        double overlap = -1;
        GetOverl(&overlap);
        const double expectedLo = !c.placed ? DBL_MAX : c.free ? 0 : 1e-6;
        const double expectedHi = !c.placed ? DBL_MAX : c.free ? 0 : 12 * 12;
        EXPECT_GE(overlap, expectedLo) << c.side << " " << c.freMax;
        EXPECT_LE(overlap, expectedHi) << c.side << " " << c.freMax;
    }
}

// An L given upside down fills the L-shaped room a fixed L leaves in the bin, with a
// thousandth to spare on each side: both outlines turn inwards, and only the half turn fits.
TEST_F(kernelTest, concavePartTurnsIntoTheConcaveRoomLeft)
{
    p.nxn_bx0 = p.nxn_by0 = 0;
    p.nxn_bx1 = 20;
    p.nxn_by1 = 10;
    p.err_CoX = p.err_CiX = 30;
    p.err_CoY = p.err_CiY = 30;
    p.fre_max = 0;
    for (int threads : {1, 4}) {
        p.nxn_thr = p.amo_thr = threads;
        ASSERT_EQ(SetParam(&p), 0);
        land none, bin, fixedL;
        bin.in = {rect(0, 0, 20, 10)};
        ASSERT_EQ(SetRonde(none.get(), bin.get()), 0);
        fixedL.in = {{{0, 0}, {12, 0}, {12, 4}, {8, 4}, {8, 10}, {0, 10}}};
        SetLands(fixedL.get(), fixedL.get());
        SetIdent();
        AddLands();
        // The room (12,0) (20,0) (20,10) (8,10) (8,4) (12,4) less 0.001 all round, turned by
        // 180 degrees about (50, 50).
        land part;
        part.in = {{{100 - 12.001, 100 - 0.001}, {100 - 19.999, 100 - 0.001}, {100 - 19.999, 100 - 9.999},
                    {100 - 8.001, 100 - 9.999}, {100 - 8.001, 100 - 4.001}, {100 - 12.001, 100 - 4.001}}};
        int32_t mode = 1;
        SetRotat(&mode);
        const double start = 0;
        SetAngle(&start);
        SetLands(part.get(), part.get());
        SetIdent();
        ASSERT_EQ(Fit_NxN(0), 0) << threads;
        double overlap = -1, t[16];
        GetOverl(&overlap);
        GetTrafo(t);
        EXPECT_EQ(overlap, 0) << threads;
        EXPECT_NEAR(t[0], -1, 1e-12) << threads;  // turned by 180 degrees
        // Where the given corner (100 - 19.999, 100 - 9.999) ends: (19.999, 9.999) within the slack.
        const double x = t[0] * (100 - 19.999) + t[1] * (100 - 9.999) + t[3];
        const double y = t[4] * (100 - 19.999) + t[5] * (100 - 9.999) + t[7];
        EXPECT_NEAR(x, 19.999, 0.001 + 1e-6) << threads;
        EXPECT_NEAR(y, 9.999, 0.001 + 1e-6) << threads;
    }
}

// Steps that would carry a land past the grid's integers are not taken: a part too big for its
// bin, with overlap accepted, keeps a place whose measure is the one reported.
TEST_F(kernelTest, stepsBeyondTheGridRangeAreNotTaken)
{
    struct row {
        const char* what;
        void (*set)(nestParameters&);
        bool local;
    };
    const row rows[] = {
        {"pattern step", [](nestParameters& q) { q.amo_del = 1e13; }, false},
        {"overlap step", [](nestParameters& q) { q.fre_del = 1e13; q.amo_cnt = 0; }, false},
        {"local length", [](nestParameters& q) { q.loc_len = 1e300; q.loc_del = 1e299; }, true},
        {"grid step", [](nestParameters& q) { q.nxn_del = 1e13; q.nxn_bx0 = q.nxn_by0 = -1.2e14; q.nxn_bx1 = q.nxn_by1 = 1.2e14; }, false},
    };
    for (const row& c : rows) {
        p = defaults();
        p.fre_max = 1e9;
        c.set(p);
        open();
        land square;
        square.in = {rect(-60, -60, 60, 60)};
        SetLands(square.get(), square.get());
        SetIdent();
        if (c.local) Set_NxN();
        else Fit_NxN(0);
        Fit_Amo(0);
        Fit_Fre(0);
        double overlap = -1, t[16];
        ASSERT_EQ(GetOverl(&overlap), 0) << c.what;
        ASSERT_EQ(GetTrafo(t), 0) << c.what;
        EXPECT_LE(std::fabs(t[3]), 4e9) << c.what;
        EXPECT_LE(std::fabs(t[7]), 4e9) << c.what;
        EXPECT_GT(overlap, 0) << c.what;
        EXPECT_LT(overlap, 120.0 * 120.0) << c.what;
    }
}

// A ring with a point the grid cannot hold cannot be measured: the land or blank it belongs to
// is placed nowhere, rather than placed as if that ring were not there.
TEST_F(kernelTest, ringsBeyondTheGridPlaceNothing)
{
    const poly far = rect(5e9, 5e9, 5.1e9, 5.1e9);
    struct row {
        const char* what;
        bool blank;  // the far ring goes to the blank's red land, else to the part's lands below
        std::vector<poly> red, green, greenHoles;
    };
    const row rows[] = {
        {"far green", false, {rect(0, 0, 5, 5)}, {far}, {}},
        {"one far ring of two in red", false, {rect(0, 0, 5, 5), far}, {rect(-1, -1, 6, 6)}, {}},
        {"a far hole", false, {rect(0, 0, 5, 5)}, {rect(-1, -1, 6, 6)}, {far}},
        {"a point not finite", false, {{{0, 0}, {5, 0}, {5, NAN}}}, {rect(-1, -1, 6, 6)}, {}},
        {"the blank's fixture area", true, {rect(0, 0, 5, 5)}, {rect(-1, -1, 6, 6)}, {}},
    };
    for (const row& c : rows) {
        for (const bool local : {false, true}) {
            p = defaults();
            p.fre_max = 1e300;  // any overlap taken: only a land that was not placed is refused
            p.loc_len = 10;
            open();
            if (c.blank) {
                blankRed.in.push_back(far);
                EXPECT_EQ(SetRonde(blankRed.get(), blankGreen.get()), -3) << c.what;
            }
            land red, green;
            red.in = c.red;
            green.in = c.green;
            green.ou = c.greenHoles;
            EXPECT_EQ(SetLands(red.get(), green.get()), c.blank ? 0 : -3) << c.what;
            SetIdent();
            double overlap = 0;
            GetOverl(&overlap);
            EXPECT_EQ(overlap, DBL_MAX) << c.what << " at identity";
            EXPECT_NE(local ? Set_NxN() : Fit_NxN(0), 0) << c.what << (local ? ", local" : "");
            Fit_Amo(0);
            Fit_Fre(0);
            GetOverl(&overlap);
            EXPECT_EQ(overlap, DBL_MAX) << c.what << (local ? ", local" : "");
        }
    }
    // Given whole again, a land is placed as before.
    p = defaults();
    open();
    land red, green;
    red.in = {rect(0, 0, 5, 5)};
    green.in = {rect(-1, -1, 6, 6)};
    ASSERT_EQ(SetLands(red.get(), green.get()), 0);
    SetIdent();
    EXPECT_EQ(Fit_NxN(0), 0);
}

// Angle intervals end whatever their step: one below an angle's precision, one far wider than
// a turn.
TEST_F(kernelTest, angleIntervalsEndWhateverTheirStep)
{
    struct row {
        double lo, hi, step;
    };
    const row rows[] = {{0, 25, 1e-9}, {0, 1e12, 10}, {1e18, 2e18, 10}};
    for (const row& c : rows) {
        p = defaults();
        p.rot_dwi = c.step;
        open();
        land red, green;
        red.in = {rect(0, 0, 5, 5)};
        green.in = red.in;
        int32_t mode = 4;
        ASSERT_EQ(SetAngIv(&c.lo, &c.hi, 1), 0);
        SetRotat(&mode);
        SetLands(red.get(), green.get());
        double a = -1;
        EXPECT_EQ(GetAngle(&a), 0) << c.lo << " " << c.hi;
        SetAngle(&a);
        SetIdent();
        EXPECT_EQ(Fit_NxN(0), 0) << c.lo << " " << c.hi;
    }
}

// A land whose nearest free place touches the blank's straight edge from inside is taken
// there: its box, shifted in units as the sum of two rounded numbers (16.1 - 1.1 gives
// 15.000000000000002), read as reaching past the edge, and the place one step further won.
TEST_F(kernelTest, localPlaceTouchingTheBlankEdgeIsFree)
{
    struct row {
        double x1, edge, del;  // the land's right side, the blank's right edge, the grid step
    };
    const row rows[] = {{16.1, 15, 0.1}, {16.03, 15, 0.01}, {16.2, 15, 0.1}};
    for (const row& c : rows) {
        p = defaults();
        p.loc_len = 2;
        p.loc_del = c.del;
        ASSERT_EQ(SetParam(&p), 0);
        land none, bin;
        bin.in = {rect(-10, -10, c.edge, 10)};
        ASSERT_EQ(SetRonde(none.get(), bin.get()), 0);
        land bar;  // sticks out of the blank on the right
        bar.in = {rect(c.x1 - 4, -1, c.x1, 1)};
        SetLands(bar.get(), bar.get());
        SetIdent();
        ASSERT_EQ(Set_NxN(), 0) << c.x1;
        double overlap = -1, t[16];
        GetOverl(&overlap);
        GetTrafo(t);
        EXPECT_EQ(overlap, 0) << c.x1;
        EXPECT_NEAR(t[3], c.edge - c.x1, 1e-9) << c.x1;  // just back inside
        EXPECT_EQ(t[7], 0) << c.x1;
    }
}

// The angles of an interval are its start plus whole steps, not a running sum: the sum of 895
// steps of 0.1 from 0.5 ends at 89.99999999999916, and a land that lies smallest at the
// interval's end was turned by that.
TEST_F(kernelTest, intervalAnglesDoNotDriftFromTheirSteps)
{
    struct row {
        double lo, hi, step;
    };
    const row rows[] = {{0.5, 90, 0.1}, {45, 90, 0.3}, {10, 90, 0.2}};
    for (const row& c : rows) {
        p = defaults();
        p.rot_dwi = c.step;
        open();
        land bar;  // its box is smallest at 0 and 90 degrees
        bar.in = {rect(0, 0, 20, 1)};
        int32_t mode = 4;
        ASSERT_EQ(SetAngIv(&c.lo, &c.hi, 1), 0);
        SetRotat(&mode);
        SetLands(bar.get(), bar.get());
        double a = -1;
        ASSERT_EQ(GetAngle(&a), 0);
        EXPECT_EQ(a, 90.0) << std::setprecision(17) << a << " from " << c.lo << " to " << c.hi << " by " << c.step;
    }
}

// The local grid reaches its length when the length is a whole number of steps, though the
// quotient of the two rounds just below that number (0.3 / 0.1 gives 2.9999999999999996).
TEST_F(kernelTest, localGridReachesAWholeNumberOfSteps)
{
    struct row {
        double len, del;
    };
    const row rows[] = {{0.3, 0.1}, {0.7, 0.1}, {1.2, 0.4}, {0.6, 0.2}, {2, 0.5}};
    for (const row& c : rows) {
        p = defaults();
        p.loc_len = c.len;
        p.loc_del = c.del;
        open();
        land wall;  // the part must move right by exactly the local length to clear it
        wall.in = {rect(-10, -10, -2 + c.len, 10)};
        SetLands(wall.get(), wall.get());
        SetIdent();
        AddLands();
        land part;
        part.in = {rect(-2, -2, 2, 2)};
        SetLands(part.get(), part.get());
        SetIdent();
        ASSERT_EQ(Set_NxN(), 0);
        double overlap = -1, t[16];
        ASSERT_EQ(GetOverl(&overlap), 0);
        ASSERT_EQ(GetTrafo(t), 0);
        EXPECT_LE(overlap, 1e-9) << c.len << " / " << c.del;
        EXPECT_NEAR(t[3], c.len, 1e-9) << c.len << " / " << c.del;
        EXPECT_NEAR(t[7], 0, 1e-9) << c.len << " / " << c.del;
    }
}

// Specks on a grid of pitch 2 (each moved by up to 0.3) over a 30 x 20 bin, then discs of 2 and
// squares of 2: each fits in a pocket between four specks. The discs' no-fit pieces against the
// specks passed the limit, the search fell to the grid of 6.5 and the squares after the discs
// found no place there; small pieces of specks apart are allowed more, and every part is placed.
TEST_F(kernelTest, partsFindThePocketsBetweenSparseSpecks)
{
    p.fre_max = 0;
    p.nxn_del = 6.5;
    p.nxn_bx0 = -15;
    p.nxn_by0 = -10;
    p.nxn_bx1 = 15;
    p.nxn_by1 = 10;
    p.err_CoX = p.err_CiX = 0;
    p.err_CoY = p.err_CiY = 10;
    ASSERT_EQ(SetParam(&p), 0);
    land none, bin;
    bin.in = {rect(-15, -10, 15, 10)};
    ASSERT_EQ(SetRonde(none.get(), bin.get()), 0);
    land specks;
    std::mt19937 g(456522);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 15; ++i) {
            const double x = -14 + 2 * i + jitter(g), y = -9 + 2 * j + jitter(g);
            specks.in.push_back({{x, y}, {x + 0.05, y}, {x, y + 0.05}});
        }
    SetLands(specks.get(), specks.get());
    SetIdent();
    AddLands();
    land disc, square;
    disc.in = {circle(0, 0, 1, 24)};
    square.in = {rect(0, 0, 2, 2)};
    int32_t mode = 0;
    SetRotat(&mode);
    int placed = 0;
    for (int k = 0; k < 90; ++k) {
        land& part = k < 60 ? disc : square;
        SetLands(part.get(), part.get());
        SetIdent();
        if (Fit_NxN(0) != 0) continue;
        double overlap = -1;
        ASSERT_EQ(DetOverl(&overlap, 0), 0);
        if (overlap > 0) continue;
        AddLands();
        ++placed;
    }
    EXPECT_EQ(placed, 90);
}

// A disc of 1.9 with 3000 edges costs too many no-fit pieces whatever the specks' cover, and the
// grid decides alone. Its only room is a window 4 wide in a strip 4 high: the grid of 6.5 has
// no point there (nor any free one), the grid of the debris size has.
TEST_F(kernelTest, theGridAmongSpecksIsNoCoarserThanTheDebrisSize)
{
    p.fre_max = 0;
    p.nxn_del = 6.5;
    p.nxn_bx0 = p.nxn_by0 = 0;
    p.nxn_bx1 = 20;
    p.nxn_by1 = 4;
    p.err_CoX = p.err_CiX = 12;
    p.err_CoY = p.err_CiY = 2;
    ASSERT_EQ(SetParam(&p), 0);
    land none, strip;
    strip.in = {rect(0, 0, 20, 4)};
    ASSERT_EQ(SetRonde(none.get(), strip.get()), 0);
    land walls;
    // Specks in two corners of the window.
    walls.in = {rect(0, 0, 10, 4), rect(14, 0, 20, 4), {{10.05, 0.05}, {10.1, 0.05}, {10.05, 0.1}},
                {{13.9, 3.9}, {13.95, 3.9}, {13.9, 3.95}}};
    SetLands(walls.get(), walls.get());
    SetIdent();
    AddLands();
    land disc;
    disc.in = {circle(0, 0, 0.95, 3000)};
    int32_t mode = 0;
    SetRotat(&mode);
    SetLands(disc.get(), disc.get());
    SetIdent();
    ASSERT_EQ(Fit_NxN(0), 0);
    double overlap = -1, t[16];
    ASSERT_EQ(DetOverl(&overlap, 0), 0);
    GetTrafo(t);
    EXPECT_EQ(overlap, 0);
    EXPECT_GE(t[3], 10.95 - 1e-9);  // the disc's centre, in the window
    EXPECT_LE(t[3], 13.05 + 1e-9);
}

// Two columns of specks 0.85 apart in a 7 x 6.05 area, and a U of 6 x 6 with walls of 0.6 open
// to the right: its only place has its back wall between the columns and the second column in
// its opening. Its debris size followed its width (1.19, its area over its box's diagonal), the
// columns were merged into one cover and the U found no place; the wall passes between them.
TEST_F(kernelTest, aThinWallPassesBetweenSpecksAWideBoxCouldNot)
{
    const poly u{{0, 0}, {6, 0}, {6, 0.6}, {0.6, 0.6}, {0.6, 5.4}, {6, 5.4}, {6, 6}, {0, 6}};
    for (const double step : {2.5, 6.5}) {
        p.fre_max = 0;
        p.nxn_del = step;
        p.nxn_bx0 = p.nxn_by0 = 0;
        p.nxn_bx1 = 7;
        p.nxn_by1 = 6.05;
        ASSERT_EQ(SetParam(&p), 0);
        land none, room;
        room.in = {rect(0, 0, 7, 6.05)};
        ASSERT_EQ(SetRonde(none.get(), room.get()), 0);
        land specks;
        for (const double x : {0.1, 1.0})
            for (int j = 0; j < 15; ++j) specks.in.push_back({{x, 0.8 + 0.3 * j}, {x + 0.05, 0.8 + 0.3 * j}, {x, 0.85 + 0.3 * j}});
        SetLands(specks.get(), specks.get());
        SetIdent();
        AddLands();
        land part;
        part.in = {u};
        int32_t mode = 0;
        SetRotat(&mode);
        SetLands(part.get(), part.get());
        SetIdent();
        ASSERT_EQ(Fit_NxN(0), 0) << step;
        Fit_Amo(0);
        double overlap = -1, t[16];
        ASSERT_EQ(DetOverl(&overlap, 0), 0);
        GetTrafo(t);
        EXPECT_EQ(overlap, 0) << step;
        EXPECT_GE(t[3], 0.15 - 1e-9) << step;  // the wall between the columns
        EXPECT_LE(t[3], 0.4 + 1e-9) << step;
        // The exact measure agrees: nothing of the U covers a speck or leaves the area.
        const Paths placedU = movedBy(pathsOf({u}), t);
        EXPECT_LT(area(op(ctIntersection, placedU, pathsOf(specks.in))), 1e-9) << step;
        EXPECT_LT(area(op(ctDifference, placedU, pathsOf(room.in))), 1e-9) << step;
    }
}

// A square of 3 in a room of 3.05 among specks: a ring of them about 0.6 apart just outside its
// walls, and a field 0.9 apart beyond. The covers at the square's debris size (2.5) filled the
// room's corners, which no octagon as wide reaches and which the hulls of the corner cells cut
// across: no turn of the square was left open and it found no place, though it fits with no
// speck beneath it. Upright or free to turn, it lies in the room.
TEST_F(kernelTest, aSquareFillsARoomWhoseCornersHoldSpecks)
{
    const double lo = 3.45, hi = 6.5;
    land specks;
    for (double x = 0.2; x < 9.9; x += 0.9)
        for (double y = 0.2; y < 9.9; y += 0.9)
            if (x < lo - 0.8 || x > hi + 0.7 || y < lo - 0.8 || y > hi + 0.7) specks.in.push_back(rect(x, y, x + 0.1, y + 0.1));
    for (int k = 0; k <= 5; ++k) {
        const double along = lo - 0.1 + k * (hi - lo + 0.1) / 5;
        for (const double side : {lo - 0.1, hi}) {
            specks.in.push_back(rect(side, along, side + 0.1, along + 0.1));
            if (k > 0 && k < 5) specks.in.push_back(rect(along, side, along + 0.1, side + 0.1));
        }
    }
    land square;
    square.in = {rect(0, 0, 3, 3)};
    const double whole[] = {0, 360};
    for (const int32_t turning : {0, 4}) {
        p.nxn_del = 2.5;
        ASSERT_NO_FATAL_FAILURE(openField(10, 10, specks));
        SetAngIv(&whole[0], &whole[1], 1);
        int32_t mode = turning;
        SetRotat(&mode);
        SetLands(square.get(), square.get());
        SetIdent();
        ASSERT_EQ(Fit_NxN(0), 0) << turning;
        Fit_Amo(0);
        double overlap = -1, t[16];
        ASSERT_EQ(DetOverl(&overlap, 0), 0);
        GetTrafo(t);
        EXPECT_EQ(overlap, 0) << turning;
        const Paths placed = movedBy(pathsOf(square.in), t);
        EXPECT_LT(area(op(ctIntersection, placed, pathsOf(specks.in))), 1e-9) << turning;
        EXPECT_LT(area(op(ctDifference, placed, pathsOf({rect(0, 0, 10, 10)}))), 1e-9) << turning;
    }
}

// A cloud of specks is covered for the size of each land measured among it. Lands of three sizes
// take turns, so covers are put aside and taken back, among them the one built when the cloud was
// added and not measured till the cloud's own size comes round; each measure must be the one a
// request that only ever met that land gives.
TEST_F(kernelTest, coversKeptForOtherSizesMeasureAsFreshOnes)
{
    land cloud;
    std::mt19937 g(11);
    std::uniform_real_distribution<double> x(2, 8), y(2, 8);
    for (int k = 0; k < 300; ++k) {
        const double cx = x(g), cy = y(g);
        cloud.in.push_back({{cx, cy}, {cx + 0.05, cy}, {cx, cy + 0.05}});
    }
    land probes[4];
    probes[0].in = {rect(1, 1, 2.5, 2.5)};
    probes[1].in = {rect(1, 3, 9, 3.3)};
    probes[2].in = {rect(4, 4, 7, 7)};
    probes[3].in = cloud.in;  // the cloud's own size
    auto measured = [&](land& probe) {
        SetLands(probe.get(), probe.get());
        SetIdent();
        double overlap = -1;
        EXPECT_EQ(DetOverl(&overlap, 0), 0);
        return overlap;
    };
    // Covers only add to the specks; the cloud met at its own size is met as it is.
    const oracle o{{}, pathsOf({rect(0, 0, 10, 10)}), {regionOf(cloud)}, {regionOf(cloud)}};
    double fresh[4];
    for (int k = 0; k < 4; ++k) {
        ASSERT_NO_FATAL_FAILURE(openField(10, 10, cloud));
        fresh[k] = measured(probes[k]);
        const double exact = o.measure(regionOf(probes[k]), regionOf(probes[k]));
        EXPECT_GE(fresh[k], exact * (1 - 1e-9)) << "land " << k;
        if (k == 3) {
            EXPECT_NEAR(fresh[k], exact, 1e-9 * exact);
        }
    }
    EXPECT_GT(fresh[2], 0);
    ASSERT_NO_FATAL_FAILURE(openField(10, 10, cloud));
    for (const int k : {0, 1, 2, 0, 3, 1, 2, 3, 0})
        EXPECT_EQ(measured(probes[k]), fresh[k]) << "land " << k;
}

// A floor of specks 0.3 apart with a gap of 2.3, and a square of 3 standing on a corner above it,
// the anchor below. Its debris size is 2.5: the covers fill the gap, which it cannot pass, and
// the square stood on the floor; but its lower corner reaches into the gap, 1.15 nearer to the
// anchor, where the covers half an octave finer leave it room.
TEST_F(kernelTest, aCornerReachesIntoAGapTheCoversFill)
{
    const double h = 3 / std::sqrt(2.0);
    land diamond, specks;
    diamond.in = {{{0, -h}, {h, 0}, {0, h}, {-h, 0}}};
    for (int k = 0; k < 33; ++k)
        for (int j = 0; j < 5; ++j)
            if (const double x = 0.2 + 0.3 * k, y = 0.2 + 0.3 * j; j == 0 || x < 3.85 || x > 6.15)
                specks.in.push_back(rect(x, y, x + 0.1, y + 0.1));
    p.nxn_del = 2.5;
    p.err_CoX = p.err_CiX = 5;
    p.err_CoY = p.err_CiY = 0;
    ASSERT_NO_FATAL_FAILURE(openField(10, 10, specks));
    int32_t mode = 0;
    SetRotat(&mode);
    SetLands(diamond.get(), diamond.get());
    SetIdent();
    ASSERT_EQ(Fit_NxN(0), 0);
    Fit_Amo(0);
    double overlap = -1, t[16];
    ASSERT_EQ(DetOverl(&overlap, 0), 0);
    GetTrafo(t);
    EXPECT_EQ(overlap, 0);
    EXPECT_LT(t[7] - h, 1.6 - 1);  // the lower corner well into the gap
    const Paths placed = movedBy(pathsOf(diamond.in), t);
    EXPECT_LT(area(op(ctIntersection, placed, pathsOf(specks.in))), 1e-9);
    EXPECT_LT(area(op(ctDifference, placed, pathsOf({rect(0, 0, 10, 10)}))), 1e-9);
}

// A disc of 500 edges and diameter 3, free to turn, among a field of specks 0.6 apart with a
// room 13.05 to 17.55 both ways, and a narrower one (2.7) nearer the anchor. The disc's sums
// with the specks cost too much to unite, and the grid decides alone. The grid its overlaps can
// afford (4.21 apart) has no point in the room; the place it weighed least overlapping lay in
// the narrow one, where no refinement frees it, and the disc was left out. The finer grid that
// only looks for a free place (0.97 apart) has one in the room.
TEST_F(kernelTest, aManyEdgedLandFindsARoomTheCoarseGridMisses)
{
    auto inRoom = [](double x, double y) {
        auto within = [](double v, double a, double b) { return v >= a && v + 0.3 <= b; };
        return (within(x, 13.05, 17.55) && within(y, 13.05, 17.55)) || (within(x, 2.85, 5.55) && within(y, 2.85, 5.55));
    };
    land specks;
    for (double x = 0.15; x < 19.8; x += 0.6)
        for (double y = 0.15; y < 19.8; y += 0.6)
            if (!inRoom(x, y)) specks.in.push_back(rect(x, y, x + 0.3, y + 0.3));
    land disc;
    disc.in = {circle(0, 0, 1.5, 500)};
    const double whole[] = {0, 350};
    p.fre_max = 0;
    p.nxn_del = 6.5;
    p.nxn_bx0 = p.nxn_by0 = 0;
    p.nxn_bx1 = p.nxn_by1 = 20;
    p.err_CoX = p.err_CoY = p.err_CiX = p.err_CiY = 0;
    ASSERT_EQ(SetParam(&p), 0);
    land none, field;
    field.in = {rect(0, 0, 20, 20)};
    ASSERT_EQ(SetRonde(none.get(), field.get()), 0);
    SetLands(specks.get(), specks.get());
    SetIdent();
    AddLands();
    SetAngIv(&whole[0], &whole[1], 1);
    int32_t mode = 4;
    SetRotat(&mode);
    SetLands(disc.get(), disc.get());
    SetIdent();
    // As the nesting command goes on: refined, and freed of overlap where it can be.
    ASSERT_EQ(Fit_NxN(0), 0);
    Fit_Amo(0);
    double overlap = -1, t[16];
    GetOverl(&overlap);
    if (overlap > 0) Fit_Fre_(0);
    ASSERT_EQ(DetOverl(&overlap, 0), 0);
    GetTrafo(t);
    EXPECT_EQ(overlap, 0);
    for (const double centre : {t[3], t[7]}) {
        EXPECT_GE(centre, 13.05 + 1.5 - 1e-9);  // in the room
        EXPECT_LE(centre, 17.55 - 1.5 + 1e-9);
    }
    const Paths placed = movedBy(pathsOf(disc.in), t);
    EXPECT_LT(area(op(ctIntersection, placed, pathsOf(specks.in))), 1e-9);
}

} // namespace
