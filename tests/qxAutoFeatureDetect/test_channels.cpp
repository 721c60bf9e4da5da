// Channels from cylinders: grouping, the radius pass, and the exported member's results.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "generatedMeshes.h"
#include "qxAutoFeatureDetectAPI/autoFeatureDetect.h"
#include "screwChannel.h"

using namespace ScrewChannelModule;

namespace {

// A bore wall of radius r from z1 down to z0, its axis tilted by tilt degrees about x and
// moved by dx in x.
gen::Generated boreTube(float r, float z0, float z1, float dx = 0, float tilt = 0)
{
    gen::Profile p;
    // The profile runs downwards, which puts the solid outside the radius and turns the normals
    // towards the axis, as in a bore. segment() leaves out its end point, so the last ring is
    // added by hand, five in all.
    gen::segment(p, {r, z1}, {r, z0}, 4);
    p.push_back({r, z0});
    gen::Generated g = gen::revolve(p, 24, false);
    const float t = tilt * 3.1415927f / 180, c = std::cos(t), s = std::sin(t);
    for (size_t k = 0; k < g.coords.size(); k += 3) {
        // Both old values are needed for both new ones, so they are copied before y is
        // overwritten. The shift in x is unaffected by a turn about x.
        const float y = g.coords[k + 1], z = g.coords[k + 2];
        g.coords[k] += dx;
        g.coords[k + 1] = c * y - s * z;
        g.coords[k + 2] = s * y + c * z;
    }
    return g;
}

gen::Generated stack(const std::vector<gen::Generated>& parts)
{
    // Needs at least one part. The parts' vertices are not merged, so two tubes that meet at z 2
    // each keep their own ring there.
    gen::Generated g = parts[0];
    for (size_t k = 1; k < parts.size(); ++k)
        g = gen::join(g, parts[k]);
    return g;
}

std::vector<ScrewChannel> detect(const afd::TriMesh3& m, std::string& out)
{
    // The detector reports its decisions on stdout. They are captured so that the tests can check
    // the wording, and handed back through out.
    testing::internal::CaptureStdout();
    std::vector<ScrewChannel> c = detectScrewChannels(m);
    out = testing::internal::GetCapturedStdout();
    return c;
}

bool has(const std::string& out, const std::string& text)
{
    return out.find(text) != std::string::npos;
}

}  // namespace

TEST(ScrewChannels, GroupingAndRadiusPass)
{
    struct Case
    {
        const char* name;
        gen::Generated mesh;
        std::vector<std::vector<float>> radii;  // per channel, top to bottom, after the pass
        // Text that must appear in the captured output. The cases sit in pairs on either side of a
        // limit: radii 0.04 apart merge and 0.06 apart do not; for radii 2.0 and 1.0, R - r is
        // 1.0, so an offset of 0.9 joins and 1.1 does not.
        const char* says;
    } cases[] = {
        {"1.24 over 1.20 merged",
         stack({boreTube(1.24f, 2, 4), boreTube(1.20f, 0, 2)}),
         {{1.21f}},
         "Merged cylinder: z=2.000 r="},
        {"1.26 over 1.20 kept", stack({boreTube(1.26f, 2, 4), boreTube(1.20f, 0, 2)}), {{1.26f, 1.20f}}, "SC Cylinder"},
        {"2.0, 1.5, 1.9: the wider third goes",
         stack({boreTube(2.0f, 4, 6), boreTube(1.5f, 2, 4), boreTube(1.9f, 0, 2)}),
         {{2.0f, 1.5f}},
         "Next cylinder has larger radius.\n All further cylinders will be discarded.\n"},
        {"a tilted axis starts a channel",
         stack({boreTube(2.0f, 2, 4), boreTube(1.0f, -4, -2, 0, 15)}),
         {{2.0f}, {1.0f}},
         "SC Cylinder"},
        {"narrow bore within R - r of the wide axis joins",
         stack({boreTube(2.0f, 2, 4), boreTube(1.0f, 0, 2, 0.9f)}),
         {{2.0f, 1.0f}},
         "SC Cylinder"},
        {"narrow bore farther out starts a channel",
         stack({boreTube(2.0f, 2, 4), boreTube(1.0f, 0, 2, 1.1f)}),
         {{2.0f}, {1.0f}},
         "SC Cylinder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const afd::TriMesh3 m = c.mesh.tri();
        std::string out;
        const std::vector<ScrewChannel> ch = detect(m, out);
        EXPECT_TRUE(has(out, c.says)) << out;
        // The counts are asserted, not just expected, because the loops below index the expected
        // radii with them.
        ASSERT_EQ(ch.size(), c.radii.size()) << out;
        for (size_t i = 0; i < ch.size(); ++i) {
            ASSERT_EQ(ch[i].cylinders.size(), c.radii[i].size()) << out;
            // The tolerance allows for the 24 flat facets: at radius 2.0 their middles lie at 2.0
            // x cos 7.5 degrees = 1.983.
            for (size_t j = 0; j < ch[i].cylinders.size(); ++j)
                EXPECT_NEAR(ch[i].cylinders[j].radius(), c.radii[i][j], 0.02) << out;
            // Cylinders must be ordered strictly from top to bottom, the order in which the
            // expected radii are listed.
            for (size_t j = 1; j < ch[i].cylinders.size(); ++j)
                EXPECT_GT(ch[i].cylinders[j - 1].centre().z, ch[i].cylinders[j].centre().z);
        }
    }
}

TEST(ScrewChannels, MemberResults)
{
    // The bore of the abutment: one channel, its cylinder with two boundary lines, the base
    // ring and the ridge; a second call appends again.
    gen::Profile p = {{1.2f, 0.0f}, {3.0f, 0.0f}, {3.5f, 0.5f}, {3.5f, 1.0f}, {3.5f, 1.5f}};
    // The cone narrows by 2.3, from 3.5 to 1.2, at 36 degrees to the axis. That makes it 3.17 high
    // and bends the ridge at z 2 by 0.2 x pi.
    const float rise = 2.3f / std::tan(0.2f * 3.1415927f);
    gen::segment(p, {3.5f, 2.0f}, {1.2f, 2.0f + rise}, 8);
    // The last point is left out by segment(), and it equals the first profile point. The closed
    // revolve joins the two ends, so no doubled ring arises.
    gen::segment(p, {1.2f, 2.0f + rise}, {1.2f, 0.0f}, 6);
    autoFeatureDetect detect(gen::revolve(p, 24, true).mesh());
    std::vector<qxGeo::autoFeatureDetectResult> results;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(detect.findScrewChannels(results));
    // The second call adds another result to the vector, while the object's own channel list is
    // replaced and still holds one at the end.
    EXPECT_TRUE(detect.findScrewChannels(results));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(results.size(), 2u);
    const qxGeo::autoFeatureDetectResult& r = results[0];
    ASSERT_EQ(r.cylinders.size(), 1u);
    EXPECT_NEAR(r.cylinders[0].centre().x(), 0, 1e-3);
    EXPECT_NEAR(r.cylinders[0].axis().z(), 1, 1e-4);
    // The height is exactly 1.0 although the bore runs from z 0 to about 5.17, so it must not be
    // read as the bore's length.
    EXPECT_EQ(r.cylinders[0].height(), 1.0);
    const auto* circle = dynamic_cast<const qxGeo::circle2d*>(r.cylinders[0].section().get());
    ASSERT_NE(circle, nullptr);
    EXPECT_NEAR(circle->radius(), 1.2, 0.02);
    ASSERT_EQ(r.boundaries.size(), 2u);
    // The upper boundary line comes first.
    EXPECT_GT(r.boundaries[0].pointAt(0).z(), r.boundaries[1].pointAt(0).z());
    // 24 segments give 24 ring points, and the first is repeated at the end to close the line.
    EXPECT_EQ(r.abutmentBase.nrOfPoints(), 25u);
    EXPECT_EQ(r.emergenceProfile.nrOfPoints(), 25u);
    EXPECT_NEAR(r.emergenceProfile.pointAt(3).z(), 2.0, 1e-6);
    EXPECT_EQ(detect.channels().size(), 1u);

    // A cylinder with one boundary loop (an open three-quarter pipe): that loop split across
    // the axis at its mean point.
    gen::Generated pipe;
    // Four rows of 19 points over 270 degrees. The index does not wrap round, so a slit stays open
    // and joins the top and bottom rims into a single loop.
    for (int j = 0; j <= 3; ++j)
        for (int i = 0; i <= 18; ++i) {
            const float a = 1.5f * 3.1415927f * float(i) / 18;
            pipe.coords.insert(pipe.coords.end(), {1.2f * std::cos(a), 1.2f * std::sin(a), float(j)});
        }
    for (uint32_t j = 0; j < 3; ++j)
        for (uint32_t i = 0; i < 18; ++i) {
            // One row is 19 vertices, so c and d lie directly above a and b. The winding turns the
            // normals towards the axis, as in a bore.
            const uint32_t a = j * 19 + i, b = a + 1, c = a + 19, d = c + 1;
            pipe.idx.insert(pipe.idx.end(), {a, d, b, a, c, d});
        }
    autoFeatureDetect onePipe(pipe.mesh());
    std::vector<qxGeo::autoFeatureDetectResult> split;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(onePipe.findScrewChannels(split));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(split.size(), 1u);
    ASSERT_EQ(split[0].boundaries.size(), 2u);
    // The loop's heights are symmetric between 0 and 3, so the split falls between the rows at 1
    // and 2: the upper part comes first, the lower second.
    for (const qxGeo::point3d& q : split[0].boundaries[0])
        EXPECT_GT(q.z(), 1.5);
    for (const qxGeo::point3d& q : split[0].boundaries[1])
        EXPECT_LE(q.z(), 1.5);
    // Two rims of 19 points and two inner points on each side of the slit make 42, plus the
    // repeated closing point: 43. The split neither loses nor adds points.
    EXPECT_EQ(split[0].boundaries[0].nrOfPoints() + split[0].boundaries[1].nrOfPoints(), 2 * 19 + 2 * 2 + 1u);
}

TEST(ScrewChannels, NoChannelLeavesResultsAndEmptiesTheList)
{
    autoFeatureDetect detect(boreTube(1.2f, 0, 3).mesh());
    std::vector<qxGeo::autoFeatureDetectResult> results;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(detect.findScrewChannels(results));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(detect.channels().size(), 1u);

    // The same object cannot change its mesh, so a flat sheet stands for "no cylinder".
    gen::Generated sheet;
    sheet.coords = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    sheet.idx = {0, 1, 3, 0, 3, 2};
    autoFeatureDetect flat(sheet.mesh());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(flat.findScrewChannels(results));
    testing::internal::GetCapturedStdout();
    // The one result is from the tube above: a search that finds nothing must leave the caller's
    // vector as it was.
    EXPECT_EQ(results.size(), 1u);
    EXPECT_TRUE(flat.channels().empty());

    // Without a mesh nothing runs.
    autoFeatureDetect empty(qxGeo::mesh3d{});
    EXPECT_FALSE(empty.findScrewChannels(results));
}
