#include "pinRun.h"
#include "pinWork.h"
#include "regionParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>

using calvora::pinJob;
using calvora::pinPart;

namespace {

double dist(const T2DVECF& a, const T2DVECF& b) { return std::hypot(a.x - b.x, a.y - b.y); }


T2DVECF centroidOf(const std::vector<T2DVECF>& pts)
{
    T2DVECF c{0, 0};
    for (const T2DVECF& p : pts)
        c.x += p.x / pts.size(), c.y += p.y / pts.size();
    return c;
}

// Pins are 2.0 long, radial from the contour's vertex centroid and start on
// the contour, at least `clearance` from every contact stretch.
void expectPinsSound(const PinRun& run, const pinJob& job, size_t part, double clearance)
{
    const auto& contour = job.parts[part].contour;
    const T2DPOLY c{const_cast<T2DVECF*>(contour.data()), uint32_t(contour.size())};
    const T2DVECF z = centroidOf(contour);
    for (size_t k = 0; k < run.pins(part); ++k) {
        const T2DSEG& pin = run.res.pins[part].begin[k];
        EXPECT_NEAR(dist(pin.a, pin.b), 2.0, 1e-9);
        const double ux = pin.a.x - z.x, uy = pin.a.y - z.y, vx = pin.b.x - pin.a.x, vy = pin.b.y - pin.a.y;
        EXPECT_NEAR(ux * vy - uy * vx, 0.0, 1e-9);
        EXPECT_GT(ux * vx + uy * vy, 0.0);
        EXPECT_LT(distToPolyline(pin.a, c, true), 1e-9);
        for (size_t d = 0; d < run.contacts(part); ++d)
            EXPECT_GE(distToPolyline(pin.a, run.res.contactStretches[part].begin[d], false), clearance);
    }
}

pinJob twoSquares(int32_t kind0 = 0, int32_t kind1 = 0)
{
    pinJob job;
    job.parts = {squarePart(0, 0, kind0), squarePart(5, 0, kind1)};
    return job;
}

}  // namespace

TEST(PinEntry, ChecksInOrder)
{
    const pinJob job = twoSquares();
    const struct
    {
        const char* what;
        std::function<void(calvora::pinArguments&)> change;
        int status;
    } cases[] = {
        {"outlines short", [](auto& a) { --a.outlines.end; }, -4},
        {"flag lists short", [](auto& a) { --a.pinFlags.end; }, -6},
        {"fixed bits short", [](auto& a) { --a.fixed.bitCount; }, -7},
        {"zones short", [](auto& a) { --a.zones.end; }, -17},
        {"segments short", [](auto& a) { --a.segments.end; }, -18},
        {"settings short", [](auto& a) { --a.sets.end; }, -19},
        {"kinds short", [](auto& a) { --a.kinds.end; }, -5},
        {"NaN point", [](auto& a) { a.contours.begin[1].points[2].x = NAN; }, -20},
        {"fixed bits without words", [](auto& a) { a.fixed.begin = a.fixed.end = nullptr; }, -22},
        {"flags beyond their words", [](auto& a) { a.pinFlags.begin[1].bitCount = 33; }, -22},
        {"index = part count", [](auto& a) { a.partIndex = 2; }, -6},
        {"unchanged", [](auto&) {}, 0},
    };
    for (const auto& c : cases) {
        pinJob copy = job;
        calvora::pinArguments a(copy);
        c.change(a);
        TPinRes res{};
        EXPECT_EQ(DetPinsEntry(&a.partIndex, &a.contours, &a.outlines, &a.zones, &a.segments, &a.kinds, &a.sets,
                               &a.fixed, &a.extraOutline, &a.pins, &a.pinFlags, &res),
                  c.status)
            << c.what;
        calvora::releasePinResult(res, clr_pin, clr_out);
    }
    PinRun empty{pinJob{}};
    EXPECT_EQ(empty.status, -1);
}

// Each stage names its codes; DetPinsEntry's result reads an overlapping code both ways.
TEST(PinStatus, NamesAndTexts)
{
    using pinStatus::stage;
    static_assert(int(pinStatus::entry::notFinite) == -20 && int(pinStatus::core::kindCount) == -5);
    static_assert(int(pinStatus::core::onePartContacts) == int(pinStatus::core::fixedBitCount));
    static_assert(int(pinStatus::entry::unexpected) == kPinUnexpected);
    const struct
    {
        stage s;
        int32_t code;
        const char* text;
    } cases[] = {
        {stage::entry, int(pinStatus::entry::noGivenPinLists), "no given-pin lists"},
        {stage::core, int(pinStatus::core::noContours), "no contours"},
        {stage::result, -1, "no given-pin lists, or no contours (core)"},
        {stage::entry, int(pinStatus::entry::extraOutlineCopy), "copying the extra outline failed"},
        {stage::core, int(pinStatus::core::onePartPlacement), "one part with contacts: pin placement failed"},
        {stage::proximity, int(pinStatus::proximity::chainsAndStretches), "a part has not as many chains as stretches"},
        {stage::placement, int(pinStatus::placement::noPins), "no pins array"},
        {stage::result, kPinUnexpected, "unexpected failure inside the library"},
        {stage::core, -22, "unknown code"},
        {stage::result, -22, "a bit vector's words hold fewer bits than its count"},
        {stage::result, 7, "unknown code"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(pinStatus::statusText(c.s, c.code), c.text) << c.code;
}

TEST(PinEntry, ExtraOutlineJoinsTheLastPart)
{
    pinJob far;
    far.parts = {squarePart(0, 0), squarePart(20, 0)};
    far.extraOutline = rectangle(2, -1, 6, 1);  // reaches into part 0's outline
    PinRun merged(far);
    ASSERT_EQ(merged.status, 0);
    ASSERT_EQ(merged.res.pairCount, 1u);
    EXPECT_EQ(merged.res.pairs[0].part, 1);
    EXPECT_EQ(merged.res.pairs[0].index, 0);

    far.extraOutline.clear();
    PinRun none(far);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.res.pairCount, 0u);

    pinJob one;
    one.parts = {squarePart(0, 0)};
    one.extraOutline = rectangle(2, -1, 6, 1);
    PinRun alone(one);
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.res.pairCount, 0u);
}

TEST(PinEntry, SetResAndClearOut)
{
    const double negative = -0.05, standard = 0.04, zero = 0.0;
    EXPECT_EQ(set_res(&negative), 0);
    EXPECT_EQ(pinParams().resolution, 0.05);
    // A grid that cannot be built is a failed contact search, not "no overlap".
    set_res(&zero);
    PinRun failed(twoSquares());
    EXPECT_EQ(failed.status, -8);
    set_res(&standard);

    TPinRes res{};
    uint32_t word = 5;
    res.activeParts = {&word, &word + 1, &word + 1, 3};
    res.pairCount = 7;
    EXPECT_EQ(clr_out(&res), 0);
    EXPECT_EQ(res.activeParts.begin, &word);
    EXPECT_EQ(res.activeParts.end, &word);
    EXPECT_EQ(res.activeParts.bitCount, 0u);
    EXPECT_EQ(res.pairCount, 0u);
    void* null = nullptr;
    EXPECT_EQ(clr_edg(&null), 0);
    EXPECT_EQ(clr_fnc(&null), 0);
    EXPECT_EQ(memleak(), 0);
}

TEST(PinCore, TwoKindZeroSquares)
{
    const pinJob job = twoSquares();
    PinRun run(job);
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.res.pairCount, 1u);
    for (size_t p = 0; p < 2; ++p) {
        EXPECT_EQ(run.contacts(p), 1u);
        EXPECT_EQ(run.supports(p), 1u);
        EXPECT_EQ(run.pins(p), 4u);
        expectPinsSound(run, job, p, 0.7);
    }
    // One support joining the middles of the two stretches, stored twice.
    const T2DSEG& s0 = run.res.supports[0].begin[0].begin[0];
    const T2DSEG& s1 = run.res.supports[1].begin[0].begin[0];
    EXPECT_NEAR(s0.a.x, 2.0, 1e-9);
    EXPECT_NEAR(s0.a.y, 0.0, 1e-6);
    EXPECT_NEAR(s0.b.x, 3.0, 1e-9);
    EXPECT_EQ(s1.a.x, s0.b.x);
    EXPECT_EQ(s1.b.y, s0.a.y);
    const TSupLink& l = run.res.supportLinks[0].begin[0].begin[0];
    EXPECT_EQ(l.part, 1);
    EXPECT_EQ(l.contact, 0);
    EXPECT_EQ(l.index, 0);
    EXPECT_EQ(run.res.contactLinks[0].begin[0].part, 1);
    EXPECT_EQ(run.res.contactLinks[1].begin[0].part, 0);
}

// Round coordinates put the outlines' corners on the region grid's nodes: two 10 mm squares
// 2 mm apart whose outlines overlap must still give the support between the middles of the
// facing sides. Shifted off the nodes, the layout gives the same support shifted.
TEST(PinCore, OutlinesOnGridNodesGiveTheSupportBetweenTheFacingSides)
{
    for (const double grow : {2.0, 3.0})
        for (const double shift : {0.0, 0.013}) {
            SCOPED_TRACE("grow " + std::to_string(grow) + " shift " + std::to_string(shift));
            pinJob job;
            for (const double x0 : {shift, 12.0 + shift}) {
                pinPart p;
                p.set.pinCount = 4;
                p.set.pinAngle = 90;
                p.contour = rectangle(x0, shift, x0 + 10, shift + 10);
                p.outline = rectangle(x0 - grow, shift - grow, x0 + 10 + grow, shift + 10 + grow);
                job.parts.push_back(p);
            }
            PinRun run(job);
            ASSERT_EQ(run.status, 0);
            ASSERT_EQ(run.supports(0), 1u);
            const T2DSEG& s = run.res.supports[0].begin[0].begin[0];
            EXPECT_NEAR(s.a.x, 10.0 + shift, 1e-9);
            EXPECT_NEAR(s.a.y, 5.0 + shift, 1e-6);
            EXPECT_NEAR(s.b.x, 12.0 + shift, 1e-9);
            EXPECT_NEAR(s.b.y, 5.0 + shift, 1e-6);
        }
}

TEST(PinCore, KindsFlagsAndFixedParts)
{
    {
        // No pairs, no zones: empty pin lists and all-false drop flags.
        pinJob job;
        job.parts = {squarePart(0, 0), squarePart(20, 0)};
        job.parts[1].pins = {{{22, 0}, {24, 0}}};
        job.parts[1].pinFlags = {0};
        PinRun run(job);
        ASSERT_EQ(run.status, 0);
        ASSERT_NE(run.res.pins, nullptr);
        EXPECT_EQ(run.pins(0) + run.pins(1), 0u);
        EXPECT_EQ(run.res.dropFlags[1].bitCount, 1u);
        EXPECT_EQ(run.dropped(1), 0u);
    }
    {
        // A flagged part gets no pins, but its pins near the contact are flagged.
        pinJob job = twoSquares();
        job.parts[0].pins = {{{-2, 0}, {-4, 0}}, {{2, 0.5}, {3.5, 0.5}}};
        job.parts[0].pinFlags = {1, 0};
        PinRun run(job);
        ASSERT_EQ(run.status, 0);
        EXPECT_FALSE(bitAt(run.res.activeParts, 0));
        EXPECT_TRUE(bitAt(run.res.activeParts, 1));
        EXPECT_EQ(run.pins(0), 0u);
        EXPECT_EQ(run.pins(1), 4u);
        EXPECT_FALSE(bitAt(run.res.dropFlags[0], 0));
        EXPECT_TRUE(bitAt(run.res.dropFlags[0], 1));
    }
    {
        // Kind 1 never gets pins; beside a kind-0 part without given pins
        // the support joins the middles.
        PinRun all(twoSquares(0, 1));
        ASSERT_EQ(all.status, 0);
        EXPECT_EQ(all.pins(1), 0u);
        EXPECT_EQ(all.supports(0), 1u);
        PinRun one(twoSquares(0, 1), 1);
        ASSERT_EQ(one.status, 0);
        EXPECT_EQ(one.pins(1), 0u);
    }
    {
        // A fixed part: no supports, and its given pins are not all dropped.
        pinJob job = twoSquares();
        job.parts[1].fixed = true;
        job.parts[1].pins = {{{7, 0}, {9, 0}}};
        job.parts[1].pinFlags = {0};
        PinRun run(job);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.supports(0) + run.supports(1), 0u);
        EXPECT_EQ(run.pins(1), 0u);
        EXPECT_EQ(run.dropped(1), 0u);
        EXPECT_EQ(run.pins(0), 4u);
    }
    PinRun kind2(twoSquares(0, 2));
    EXPECT_EQ(kind2.status, -11);
    // A part without contour points overlapping another: no stretch, a failed contact search.
    // Whichever side is traced first, what stays in the result keeps each part's chains,
    // stretches and links parallel (readers walk the links by the chains' count).
    for (const size_t empty : {0u, 1u})
        for (const int32_t part : {-1, 0, 1}) {
            SCOPED_TRACE("empty contour " + std::to_string(empty) + ", part " + std::to_string(part));
            pinJob noContour = twoSquares();
            noContour.parts[empty].contour.clear();
            PinRun failed(noContour, part);
            EXPECT_EQ(failed.status, part < 0 ? -8 : -6);
            for (size_t i = 0; failed.res.contactChains && i < 2; ++i) {
                EXPECT_EQ(countOf(failed.res.contactStretches[i]), failed.contacts(i));
                EXPECT_EQ(countOf(failed.res.contactLinks[i]), failed.contacts(i));
            }
        }
}

TEST(PinContacts, Cases)
{
    {
        // Outline boxes touch, outlines do not overlap.
        pinJob job;
        job.parts = {squarePart(0, 0), squarePart(6, 0)};
        PinRun run(job);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.res.pairCount, 0u);
    }
    {
        // Both parts inactive: the pair is skipped.
        pinJob job = twoSquares();
        for (pinPart& p : job.parts) {
            p.pins = {{{0, -2}, {0, -4}}};
            p.pinFlags = {1};
        }
        PinRun run(job);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.res.pairCount, 0u);
    }
    {
        // A bar across both arms of a U: two contacts each, links symmetric.
        pinJob job;
        pinPart u;
        u.set.pinCount = 3;
        u.set.pinAngle = 90;
        u.outline = {{0, 0}, {10, 0}, {10, 10}, {7, 10}, {7, 3}, {3, 3}, {3, 10}, {0, 10}};
        u.contour = {{0.5, 0.5}, {9.5, 0.5}, {9.5, 9.5}, {7.5, 9.5}, {7.5, 2.5}, {2.5, 2.5}, {2.5, 9.5}, {0.5, 9.5}};
        pinPart bar;
        bar.set = u.set;
        bar.outline = rectangle(-1, 8, 11, 12);
        bar.contour = rectangle(-0.5, 10.5, 10.5, 11.5);
        job.parts = {u, bar};
        PinRun run(job);
        ASSERT_EQ(run.status, 0);
        ASSERT_EQ(run.contacts(0), 2u);
        ASSERT_EQ(run.contacts(1), 2u);
        for (size_t p = 0; p < 2; ++p)
            for (size_t d = 0; d < 2; ++d) {
                const TPinLink& l = run.res.contactLinks[p].begin[d];
                const TPinLink& back = run.res.contactLinks[l.part].begin[l.index];
                EXPECT_EQ(size_t(back.part), p);
                EXPECT_EQ(size_t(back.index), d);
            }
    }
    {
        // Clockwise input gives the same result as counter-clockwise.
        const pinJob ccw = twoSquares();
        pinJob cw = ccw;
        std::reverse(cw.parts[0].contour.begin(), cw.parts[0].contour.end());
        std::reverse(cw.parts[0].outline.begin(), cw.parts[0].outline.end());
        PinRun a(ccw), b(cw);
        ASSERT_EQ(a.status, 0);
        ASSERT_EQ(b.status, 0);
        ASSERT_EQ(a.pins(0), b.pins(0));
        for (size_t k = 0; k < a.pins(0); ++k) {
            EXPECT_DOUBLE_EQ(a.res.pins[0].begin[k].a.x, b.res.pins[0].begin[k].a.x);
            EXPECT_DOUBLE_EQ(a.res.pins[0].begin[k].a.y, b.res.pins[0].begin[k].a.y);
        }
        EXPECT_EQ(a.res.contactStretches[0].begin[0].count, b.res.contactStretches[0].begin[0].count);
    }
    {
        // Both projections on one contour edge: a stretch of two points.
        pinJob job;
        pinPart small = squarePart(3, 0);
        small.contour = rectangle(2.5, -0.5, 3.5, 0.5);
        small.outline = rectangle(2.2, -0.8, 3.8, 0.8);
        job.parts = {squarePart(0, 0), small};
        PinRun run(job, 0);
        ASSERT_EQ(run.status, 0);
        ASSERT_EQ(run.contacts(0), 1u);
        const T2DPOLY& s = run.res.contactStretches[0].begin[0];
        ASSERT_EQ(s.count, 2u);
        EXPECT_NEAR(s.points[0].x, 2.0, 1e-9);
        EXPECT_NEAR(s.points[1].x, 2.0, 1e-9);
    }
}

TEST(PinSupports, FacingGivenPinsOfTwoKindOneParts)
{
    pinJob job = twoSquares(1, 1);
    job.parts[0].pins = {{{2, -1}, {3.5, -1}}, {{2, 1}, {3.5, 1}}};
    job.parts[1].pins = {{{3, 1}, {1.5, 1}}, {{3, -1}, {1.5, -1}}};
    job.parts[0].pinFlags = job.parts[1].pinFlags = {0, 0};
    PinRun run(job);
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.supports(0), 2u);
    const TSegVec& halves = run.res.supports[0].begin[0];
    for (size_t k = 0; k < 2; ++k) {
        const T2DSEG& s = halves.begin[k];
        EXPECT_NEAR(s.a.y, s.b.y, 0.05) << "nearest pairs do not cross";
        EXPECT_LE(std::fabs(std::fabs(s.a.y) - 1.0), 1.5);  // inside the window around its pin
        const TSupLink& l = run.res.supportLinks[0].begin[0].begin[k];
        const T2DSEG& other = run.res.supports[l.part].begin[l.contact].begin[l.index];
        EXPECT_EQ(other.a.x, s.b.x);
        EXPECT_EQ(other.b.y, s.a.y);
    }
    EXPECT_LT(halves.begin[0].a.y * halves.begin[1].a.y, 0.0);  // one per pin pair
}

namespace {

// One part with zones (and a segment, which zones without supports need).
pinJob zonedSquare(std::vector<std::vector<T2DVECF>> zones, int32_t pinCount = 4)
{
    pinJob job;
    pinPart p = squarePart(0, 0);
    p.set.pinCount = pinCount;
    p.zones = std::move(zones);
    p.segments = {{{0, 0}, {1, 0}}};
    job.parts = {p};
    return job;
}

}  // namespace

TEST(PinPlacement, BlockedArcsAndCounts)
{
    const std::vector<T2DVECF> lowerRight = {{-2, -2}, {2, -2}, {2, 2}};
    const struct
    {
        const char* what;
        std::vector<T2DVECF> second;
        int32_t pinCount;
        size_t minPins, maxPins;
        double pinAngle = 90;
        int status = 0;
    } cases[] = {
        {"fully blocked", {{2, 2}, {-2, 2}, {-2, -2}}, 4, 0, 0},
        {"free arc under 5 degrees", {{-0.2, 2}, {-2, 2}, {-2, -2}}, 4, 0, 0},
        {"free arc of 15 degrees", {{-0.6, 2}, {-2, 2}, {-2, -2}}, 4, 1, 4},
        {"a pin count of 2^31 - 1 ends", {{-2, 2}, {-2, 0}}, INT_MAX, 1, 100},
        {"an angle of 0 gives the count", {{-2, 2}, {-2, 0}}, 40, 40, 40, 0.0},
        // The angle never refuses a pin: the count alone would decide the simplex's size.
        {"more pins than 4096 fail", {{-2, 2}, {-2, 0}}, INT_MAX, 0, 0, 0.0, -24},
        {"an angle that is not a number", {{-2, 2}, {-2, 0}}, 1000000, 0, 0, NAN, -24},
    };
    for (const auto& c : cases) {
        pinJob job = zonedSquare({lowerRight, c.second}, c.pinCount);
        job.parts[0].set.pinAngle = c.pinAngle;
        PinRun run(job);
        ASSERT_EQ(run.status, c.status) << c.what;
        EXPECT_GE(run.pins(0), c.minPins) << c.what;
        EXPECT_LE(run.pins(0), c.maxPins) << c.what;
        expectPinsSound(run, job, 0, 0.0);
    }
    // Zones without supports and without part segments cannot be placed.
    pinJob bare = zonedSquare({lowerRight});
    bare.parts[0].segments.clear();
    PinRun failed(bare);
    EXPECT_EQ(failed.status, -24);
}

TEST(PinPlacement, AStretchWidenedRoundTheWholeContourBlocksIt)
{
    // Square of side 4 from (-2, -2), perimeter 16; each stretch end is widened by 1.0.
    const struct
    {
        const char* what;
        std::vector<T2DVECF> zone;
        bool pins;
    } zones[] = {
        {"1.5 left free from the start", {{-1.5, -2}, {2, -2}, {2, 2}, {-2, 2}, {-2, -1.5}}, false},
        {"0.3 left free across the start", {{-1.5, -2}, {2, -2}, {2, 2}, {-2, 2}, {-2, -2}, {-1.8, -2}}, false},
        {"2.0 left free", {{-1, -2}, {2, -2}, {2, 2}, {-2, 2}, {-2, -1}}, false},
        {"3.5 left free", {{1, -2}, {2, -2}, {2, 2}, {-2, 2}, {-2, -1.5}}, true},
        {"a long way off the contour between close ends", {{1, -2}, {1, -30}, {-30, -30}, {1.5, -2}}, true},
    };
    for (const auto& c : zones) {
        const pinJob job = zonedSquare({c.zone});
        PinRun run(job);
        ASSERT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.pins(0) > 0, c.pins) << c.what;
        expectPinsSound(run, job, 0, 0.0);
    }

    // A small part mostly inside its neighbour's outline: the contact stretch runs
    // round all but 0.7 of its contour, so its pins would point into the neighbour.
    pinJob job;
    pinPart small = squarePart(0, 0);
    small.contour = rectangle(2.2, -0.5, 3.2, 0.5);
    small.outline = rectangle(1.7, -1, 3.7, 1);
    job.parts = {squarePart(0, 0), small};
    PinRun run(job);
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.contacts(1), 1u);
    EXPECT_EQ(run.pins(1), 0u);
    EXPECT_GT(run.pins(0), 0u);
    expectPinsSound(run, job, 0, 0.0);
}

TEST(PinPlacement, OverlappingStretchesMergeAcrossTheContourStart)
{
    // Square of side 4 from (-2, -2); zones block 1.0 beyond each end, so no pin
    // comes closer than that to a zone.
    const struct
    {
        const char* what;
        std::vector<std::vector<T2DVECF>> zones;
    } cases[] = {
        {"a zone after the start, one ending 0.3 before its widened start",
         {{{-1.5, -2}, {0, -2}}, {{-2, 0}, {-2, -0.8}}}},
        {"two zones inside a longer one", {{{-1, -2}, {2, -2}, {2, 1}}, {{0, -2}, {0.5, -2}}, {{2, -1}, {2, -0.5}}}},
        {"a zone inside one across the start", {{{2, 2}, {-2, 2}, {-2, -2}, {2, -2}}, {{-2, 1}, {-2, 0.5}}}},
    };
    for (const auto& c : cases) {
        const pinJob job = zonedSquare(c.zones);
        PinRun run(job);
        ASSERT_EQ(run.status, 0) << c.what;
        EXPECT_GT(run.pins(0), 0u) << c.what;
        expectPinsSound(run, job, 0, 0.0);
        for (size_t k = 0; k < run.pins(0); ++k)
            for (const auto& z : c.zones) {
                const T2DPOLY zone{const_cast<T2DVECF*>(z.data()), uint32_t(z.size())};
                EXPECT_GE(distToPolyline(run.res.pins[0].begin[k].a, zone, false), 1.0 - 1e-9) << c.what;
            }
    }

    // Three round parts 4 apart whose outlines all overlap: the outer parts' contacts
    // lie one inside the other, across the contour start of the first. Pins fell into
    // the contacts, and two of the first part's pins 0.06 apart.
    const auto circle = [](double cx, double r) {
        std::vector<T2DVECF> pts;
        for (int k = 0; k < 40; ++k)
            pts.push_back({cx + r * std::cos(k * M_PI / 20), r * std::sin(k * M_PI / 20)});
        return pts;
    };
    pinJob row;
    for (const double cx : {0.0, 4.0, 8.0}) {
        pinPart p = squarePart(cx, 0);
        p.contour = circle(cx, 3);
        p.outline = circle(cx, 5);
        row.parts.push_back(p);
    }
    PinRun run(row);
    ASSERT_EQ(run.status, 0);
    for (size_t part = 0; part < 3; ++part) {
        EXPECT_EQ(run.contacts(part), 2u);
        EXPECT_EQ(run.pins(part), 4u);
        expectPinsSound(run, row, part, 0.9);
    }
}

TEST(PinPlacement, SupportsCountAsPins)
{
    // The one support already counts; a count below it still gives one pin.
    for (const int32_t pinCount : {1, 0, INT_MIN}) {
        pinJob job = twoSquares();
        job.parts[0].set.supportsArePins = 1;
        job.parts[0].set.pinCount = pinCount;
        PinRun run(job);
        ASSERT_EQ(run.status, 0) << pinCount;
        EXPECT_EQ(run.pins(0), 1u) << pinCount;
        EXPECT_EQ(run.pins(1), 4u) << pinCount;
    }
}

TEST(PinPlacement, AZoneWithoutPointsChangesNothing)
{
    // Part 0's contact with part 1 lies strictly inside a zone, so the contact's record goes;
    // counted as a zone, an empty one made that contact pass for a zone and both stayed.
    const auto ring = [](double cx, double r, int from, int to, int step) {
        std::vector<T2DVECF> pts;
        for (int a = from; a < to; a += step)
            pts.push_back({cx + r * std::cos(a * M_PI / 180), r * std::sin(a * M_PI / 180)});
        return pts;
    };
    pinJob job;
    pinPart a;
    a.set.pinCount = 4;
    a.set.pinAngle = 90;
    a.set.supportsArePins = 1;
    a.contour = ring(0, 3, 0, 360, 9);
    a.outline = ring(0, 5, 0, 360, 9);
    a.zones = {ring(0, 3, -60, 61, 5)};
    pinPart b = a;
    b.zones.clear();
    b.contour = ring(9, 3, 0, 360, 9);
    b.outline = ring(9, 5, 0, 360, 9);
    job.parts = {a, b};
    const auto pinsOf = [](const pinJob& j) {
        PinRun run(j);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.contacts(0), 1u);
        std::vector<double> xy;
        for (size_t k = 0; k < run.pins(0); ++k)
            for (const double v : {run.res.pins[0].begin[k].a.x, run.res.pins[0].begin[k].a.y})
                xy.push_back(v);
        return xy;
    };
    const std::vector<double> expected = pinsOf(job);
    EXPECT_EQ(expected.size(), 6u);
    for (const size_t at : {0, 1}) {
        pinJob withEmpty = job;
        auto& zones = withEmpty.parts[0].zones;
        zones.insert(zones.begin() + at, std::vector<T2DVECF>{});
        EXPECT_EQ(pinsOf(withEmpty), expected) << at;
    }
}

TEST(PinPlacement, AZoneKeepsItsArcFreeWhicheverWayItsPointsRun)
{
    // A zone from 30 to 90 degrees on a circle of radius 5; its points in either order, on a
    // contour given either way round. Run against the contour, the zone blocked all the rest
    // and the four pins fell between 46 and 75 degrees, inside it.
    const auto ring = [](double r, int from, int to) {
        std::vector<T2DVECF> pts;
        for (int a = from; a < to; a += 6)
            pts.push_back({r * std::cos(a * M_PI / 180), r * std::sin(a * M_PI / 180)});
        return pts;
    };
    const auto reversed = [](std::vector<T2DVECF> v) { return std::vector<T2DVECF>(v.rbegin(), v.rend()); };
    const std::vector<T2DVECF> zone = ring(5, 30, 91);
    std::vector<std::vector<double>> angles;
    for (const bool clockwise : {false, true})
        for (const bool zoneReversed : {false, true}) {
            pinJob job;
            pinPart p;
            p.set.pinCount = 4;
            p.set.pinAngle = 90;
            p.contour = clockwise ? reversed(ring(5, 0, 360)) : ring(5, 0, 360);
            p.outline = ring(6, 0, 360);
            p.zones = {zoneReversed ? reversed(zone) : zone};
            p.segments = {{{0, 0}, {1, 0}}};
            job.parts = {p};
            PinRun run(job);
            ASSERT_EQ(run.status, 0);
            ASSERT_EQ(run.pins(0), 4u) << clockwise << zoneReversed;
            std::vector<double> at;
            for (size_t k = 0; k < run.pins(0); ++k) {
                const T2DVECF& a = run.res.pins[0].begin[k].a;
                const double deg = std::atan2(a.y, a.x) * 180 / M_PI;
                EXPECT_FALSE(deg > 29 && deg < 91) << deg << " " << clockwise << zoneReversed;
                at.push_back(std::round(deg * 1e6) / 1e6);
            }
            std::sort(at.begin(), at.end());
            angles.push_back(at);
        }
    for (size_t k = 1; k < angles.size(); ++k)
        EXPECT_EQ(angles[k], angles[0]) << k;
}

TEST(PinPlacement, ALongZoneKeepsItsArcFreeHoweverItsPointsAreSpaced)
{
    // A zone from 60 to 305 degrees on a circle of radius 5: three points 95 degrees apart, then
    // its last 55 degrees in fine steps. Read every other point (as a zone of more than 257
    // points was), the first step spans 190 degrees and counts as 170 backwards, so the zone was
    // turned round: it blocked the rest of the contour and both pins fell inside it.
    const auto at = [](double r, double deg) { return T2DVECF{r * std::cos(deg * M_PI / 180), r * std::sin(deg * M_PI / 180)}; };
    pinPart part;
    part.set.pinCount = 2;
    part.set.pinAngle = 90;
    for (int k = 0; k < 360; ++k) {
        part.contour.push_back(at(5, k));
        part.outline.push_back(at(6, k));
    }
    part.segments = {{{0, 0}, {1, 0}}};
    std::vector<std::vector<double>> angles;
    for (const int fine : {10, 100, 256, 257, 600}) {
        std::vector<T2DVECF> zone = {at(5, 60), at(5, 155), at(5, 250)};
        for (int k = 1; k <= fine; ++k)
            zone.push_back(at(5, 250 + 55.0 * k / fine));
        for (const bool zoneReversed : {false, true}) {
            part.zones = {zoneReversed ? std::vector<T2DVECF>(zone.rbegin(), zone.rend()) : zone};
            pinJob job;
            job.parts = {part};
            const PinRun run(job);
            ASSERT_EQ(run.status, 0);
            ASSERT_GT(run.pins(0), 0u) << fine << zoneReversed;
            std::vector<double> degrees;
            for (size_t k = 0; k < run.pins(0); ++k) {
                const T2DVECF& pin = run.res.pins[0].begin[k].a;
                degrees.push_back(std::round(std::fmod(std::atan2(pin.y, pin.x) * 180 / M_PI + 360, 360) * 1e3) / 1e3);
                EXPECT_FALSE(degrees.back() > 59 && degrees.back() < 306) << degrees.back() << " fine " << fine
                                                                           << " reversed " << zoneReversed;
            }
            std::sort(degrees.begin(), degrees.end());
            angles.push_back(degrees);
        }
    }
    for (size_t k = 1; k < angles.size(); ++k)
        EXPECT_EQ(angles[k], angles[0]) << k;
}

TEST(PinPlacement, RadialOnAConcaveContour)
{
    pinJob job;
    pinPart l;
    l.set.pinCount = 5;
    l.set.pinAngle = 72;
    l.contour = {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}};
    l.outline = {{-1, -1}, {7, -1}, {7, 3}, {3, 3}, {3, 7}, {-1, 7}};
    job.parts = {l, squarePart(9, 0.5)};
    PinRun run(job);
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.contacts(0), 1u);
    EXPECT_GT(run.pins(0), 0u);
    expectPinsSound(run, job, 0, 0.7);
}

TEST(PinPlacement, NestedZonesAndContacts)
{
    const auto arc = [](double s, double e, bool zone) {
        TPinArc a;
        a.start = s, a.end = e, a.blocked = true, a.spare = zone;
        return a;
    };
    const struct
    {
        std::vector<TPinArc> records;
        size_t zones;
        std::vector<double> keptStarts;
    } cases[] = {
        {{arc(0, 10, false), arc(2, 5, true)}, 1, {0}},       // zone inside a contact
        {{arc(3, 4, false), arc(1, 8, true)}, 1, {1}},        // contact inside a zone
        {{arc(0, 5, false), arc(4, 9, true)}, 1, {0, 4}},     // partly overlapping: both stay
        {{arc(0, 10, false), arc(0, 5, true)}, 1, {0, 0}},    // a shared end is not inside
        {{arc(0, 10, false), arc(2, 5, false)}, 0, {0, 2}},   // no zones: nothing compared
        {{arc(2, 5, true)}, 2, {2}},                          // more zones than records
    };
    for (const auto& c : cases) {
        std::vector<TPinArc> records = c.records;
        dropNestedArcs(records, c.zones);
        std::vector<double> starts;
        for (const TPinArc& r : records)
            starts.push_back(r.start);
        EXPECT_EQ(starts, c.keptStarts);
    }
}

