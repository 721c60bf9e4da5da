// The generator on real crowns in a row: margin loops as contours, 1 mm
// Clipper offsets as outlines, neighbours overlapping; Clipper decides which
// pairs must be found.
#include "crownLayout.h"
#include "pinRun.h"
#include "realdata.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Intersects the two outlines under the nonzero rule and sums the absolute areas of the resulting
// paths. Dividing by kScale squared turns Clipper's scaled integer area back into the layout's
// units. Disjoint outlines give no paths, so the result is then exactly 0.
double clipperOverlap(const calvora::pinPart& a, const calvora::pinPart& b)
{
    ClipperLib::Clipper c;
    c.AddPath(crowns::toPath(a.outline), ClipperLib::ptSubject, true);
    c.AddPath(crowns::toPath(b.outline), ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double area = 0;
    for (const auto& p : out)
        area += std::fabs(ClipperLib::Area(p)) / (crowns::kScale * crowns::kScale);
    return area;
}

}  // namespace

TEST(PinRealData, CrownsInARow)
{
    REALDATA_OR_SKIP("stl");
    std::vector<crowns::Shape> shapes;
    for (const std::string& f : realdata::files("stl", ".stl"))
        if (f.find("crown") != std::string::npos || f.find("cgt") != std::string::npos)
            shapes.push_back(crowns::shapeOf(crowns::marginLoop(f), 1.0));
    ASSERT_GE(shapes.size(), 2u);
    // Six parts, neighbouring contours 0.6 apart: their 1 mm outlines overlap.
    const std::vector<T2DVECF> centres = crowns::row(shapes, 6, 0.6);
    const calvora::pinJob job = crowns::layout(shapes, centres);
    PinRun run(job);
    // Fatal on purpose, since everything below reads run.res.
    ASSERT_EQ(run.status, 0);
    const size_t n = job.parts.size();

    // Indexed [part][index] as reported, but read below only with j > k, so a pair counts as found
    // only when its higher-numbered part comes first.
    std::vector<std::vector<bool>> found(n, std::vector<bool>(n, false));
    for (uint32_t k = 0; k < run.res.pairCount; ++k)
        found[size_t(run.res.pairs[k].part)][size_t(run.res.pairs[k].index)] = true;
    const double cell = 0.04;
    for (size_t j = 0; j < n; ++j)
        for (size_t k = 0; k < j; ++k) {
            const double area = clipperOverlap(job.parts[j], job.parts[k]);
            // Four cells make 0.0064 of area. An overlap above that must be found, an overlap of
            // exactly 0 must not, and anything between may go either way.
            if (area > 4 * cell * cell) {
                EXPECT_TRUE(found[j][k]) << j << "," << k << " overlap " << area;
            }
            if (area == 0.0) {
                EXPECT_FALSE(found[j][k]) << j << "," << k;
            }
        }
    // A row of n parts has n - 1 neighbouring pairs, so six parts need at least five.
    EXPECT_GE(run.res.pairCount, n - 1);

    for (size_t p = 0; p < n; ++p) {
        // A view into the job's own points, not a copy; the cast is there only because T2DPOLY
        // holds a non-const pointer.
        const T2DPOLY contour{const_cast<T2DVECF*>(job.parts[p].contour.data()),
                              uint32_t(job.parts[p].contour.size())};
        for (size_t d = 0; d < run.contacts(p); ++d) {
            const TPinLink& l = run.res.contactLinks[p].begin[d];
            // Links must be mutual: if contact 0 of part 1 names contact 1 of part 2, that one
            // must name part 1, contact 0.
            const TPinLink& back = run.res.contactLinks[l.part].begin[l.index];
            EXPECT_EQ(size_t(back.part), p);
            EXPECT_EQ(size_t(back.index), d);
            const T2DPOLY& own = run.res.contactStretches[p].begin[d];
            const T2DPOLY& other = run.res.contactStretches[l.part].begin[l.index];
            for (size_t s = 0; s < countOf(run.res.supports[p].begin[d]); ++s) {
                const T2DSEG& half = run.res.supports[p].begin[d].begin[s];
                // Each support runs from this part's stretch at a to the linked part's at b.
                // Stretches are open polylines, hence false, while the contour below is closed.
                EXPECT_LT(distToPolyline(half.a, own, false), 1e-6);
                EXPECT_LT(distToPolyline(half.b, other, false), 1e-6);
            }
        }
        EXPECT_GT(run.pins(p), 0u) << "part " << p;
        for (size_t k = 0; k < run.pins(p); ++k) {
            const T2DSEG& pin = run.res.pins[p].begin[k];
            EXPECT_LT(distToPolyline(pin.a, contour, true), 1e-6);
            // A pin starts on the contour but must keep more than 0.5 away from each contact
            // stretch of its own part.
            for (size_t d = 0; d < run.contacts(p); ++d)
                EXPECT_GT(distToPolyline(pin.a, run.res.contactStretches[p].begin[d], false), 0.5);
        }
    }
}
