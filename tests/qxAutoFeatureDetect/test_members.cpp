// The exported members on whole meshes: appending, the channel region kept out of the line
// search, the debug dumps and the patch area.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "generatedMeshes.h"
#include "qx/log.h"
#include "qxAutoFeatureDetectAPI/autoFeatureDetect.h"
#include "tempFolder.h"

namespace {

// The test abutment: a bore of radius 1.2 through a flared foot, a collar and a cone.
gen::Generated abutment(int segments)
{
    gen::Profile p = {{1.2f, 0.0f}, {3.0f, 0.0f}, {3.5f, 0.5f}, {3.5f, 1.0f}, {3.5f, 1.5f}};
    const float rise = 2.3f / std::tan(0.2f * 3.1415927f);
    gen::segment(p, {3.5f, 2.0f}, {1.2f, 2.0f + rise}, 8);
    gen::segment(p, {1.2f, 2.0f + rise}, {1.2f, 0.0f}, 6);
    return gen::revolve(p, segments, true);
}

// A stump open below with its shoulder at z 0 (64 segments).
gen::Generated stump()
{
    gen::Profile p;
    gen::segment(p, {4.0f, -3.0f}, {4.0f, 0.0f}, 3);
    p.push_back({4.0f, 0.0f});
    gen::segment(p, {3.5f, 0.0f}, {3.0f, 4.0f}, 4);
    for (const auto& q : gen::Profile{{3.0f, 4.0f}, {2.7f, 4.5f}, {2.1f, 4.9f}, {1.2f, 5.15f}})
        p.push_back(q);
    return gen::revolve(p, 64, false, false, true);
}

using Lines = std::vector<std::pair<qxGeo::polyline3d, int>>;

struct DumpsOn
{
    tempFolder folder;
    DumpsOn()
    {
        ::setenv("CALVORA_LOG_DUMPDIR", folder.path.c_str(), 1);
        qxlog::logManager::setLevel(u"autoFeatureDetect", qxlog::debug);
    }
    ~DumpsOn()
    {
        qxlog::logManager::setLevel(u"autoFeatureDetect", qxlog::off);
        ::unsetenv("CALVORA_LOG_DUMPDIR");
    }
    bool has(const std::string& name) const { return std::filesystem::is_regular_file(folder.at(name)); }
};

}  // namespace

TEST(Members, NoCreaseNoLine)
{
    // A smooth ball: true, and the caller's vector as it was.
    gen::Profile p;
    for (int k = 1; k < 12; ++k) {
        const float a = 3.1415927f * float(k) / 12;
        p.push_back({2 * std::sin(a), -2 * std::cos(a)});
    }
    autoFeatureDetect ball(gen::revolve(p, 24, false, true, true).mesh());
    Lines lines(1);
    EXPECT_TRUE(ball.findPrepLines(lines));
    EXPECT_EQ(lines.size(), 1u);

    autoFeatureDetect empty(qxGeo::mesh3d{});
    EXPECT_TRUE(empty.findPrepLines(lines));
    EXPECT_EQ(lines.size(), 1u);
}

TEST(Members, LinesAppendedAndDumpedOverTheWholeVector)
{
    DumpsOn dumps;
    autoFeatureDetect detect(stump().mesh());
    Lines lines(2);
    ASSERT_TRUE(detect.findPrepLines(lines));
    ASSERT_EQ(lines.size(), 3u);
    const qxGeo::polyline3d& line = lines[2].first;
    EXPECT_EQ(lines[2].second, 1);
    EXPECT_EQ(line.nrOfPoints(), 65u);
    EXPECT_EQ(line.pointAt(0), line.pointAt(64));
    EXPECT_NEAR(std::hypot(line.pointAt(7).x(), line.pointAt(7).y()), 3.5, 1e-5);
    for (const char* n : {"0", "1", "2"})
        EXPECT_TRUE(dumps.has(std::string("autoFeatureDetectAPI/findPrepLines/preplines/") + n + "_prepline.bnd")) << n;
    EXPECT_FALSE(dumps.has("autoFeatureDetectAPI/findPrepLines/preplines/3_prepline.bnd"));
}

TEST(Members, ChannelsThenLines)
{
    DumpsOn dumps;
    autoFeatureDetect detect(abutment(64).mesh());
    std::vector<qxGeo::autoFeatureDetectResult> channels;
    Lines alone, after;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(detect.findPrepLines(alone));
    ASSERT_TRUE(detect.findScrewChannels(channels));
    ASSERT_TRUE(detect.findPrepLines(after));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(channels.size(), 1u);
    for (const char* n : {"1_emergenceprofile.bnd", "1_abutmentbase.bnd", "1_1_upperBoundaryClv.bnd",
                          "1_1_lowerBoundaryClv.bnd"})
        EXPECT_TRUE(dumps.has(std::string("autoFeatureDetectAPI/findScrewChannels/") + n)) << n;
    // Alone, the foot's outer rim is a line; with the channel known it surrounds the channel
    // without lying below the bore's bottom, so it is not returned.
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_NEAR(std::hypot(alone[0].first.pointAt(5).x(), alone[0].first.pointAt(5).y()), 3.0, 1e-5);
    EXPECT_EQ(alone[0].first.pointAt(5).z(), 0.0);
    EXPECT_TRUE(after.empty());
}

TEST(Members, SameLineOnAMovedCopy)
{
    // The foot's flat bottom is one strip between the bore's rim and the outer rim. The bore
    // keeps the mesh in one piece beside either rim, so both rims have the same region beside
    // them and tie, wherever the abutment stands: the outer rim is the line.
    const struct
    {
        float dx, dy, dz, degrees;
    } moves[] = {{0, 0, 0, 0}, {30, 0, 0, 0}, {0, -20, 15, 0}, {0, 0, 0, 37}};
    for (const auto& mv : moves) {
        SCOPED_TRACE(testing::Message() << mv.dx << " " << mv.dy << " " << mv.dz << " " << mv.degrees);
        gen::Generated g = abutment(48);
        const float a = mv.degrees * 3.1415927f / 180, c = std::cos(a), s = std::sin(a);
        for (size_t k = 0; k < g.coords.size(); k += 3) {
            const float x = g.coords[k], y = g.coords[k + 1];
            g.coords[k] = c * x - s * y + mv.dx;
            g.coords[k + 1] = s * x + c * y + mv.dy;
            g.coords[k + 2] += mv.dz;
        }
        autoFeatureDetect detect(g.mesh());
        Lines lines;
        ASSERT_TRUE(detect.findPrepLines(lines));
        ASSERT_EQ(lines.size(), 1u);
        const qxGeo::polyline3d& line = lines[0].first;
        EXPECT_EQ(line.nrOfPoints(), 49u);
        for (size_t k = 0; k < line.nrOfPoints(); ++k)
            EXPECT_NEAR(std::hypot(line.pointAt(k).x() - mv.dx, line.pointAt(k).y() - mv.dy), 3.0, 1e-4) << k;
    }
}

TEST(Members, SameChannelFarFromTheOrigin)
{
    // The bore's wall faces are those on the fitted surface; its offset must not depend on
    // where the abutment stands (1000 to the side, the channel kept only part of its wall and
    // a line was found around it; 2000 to the side, no channel at all).
    for (float dx : {0.0f, 1000.0f, 2000.0f, 5000.0f}) {
        SCOPED_TRACE(dx);
        gen::Generated g = abutment(64);
        for (size_t k = 0; k < g.coords.size(); k += 3)
            g.coords[k] += dx;
        autoFeatureDetect detect(g.mesh());
        std::vector<qxGeo::autoFeatureDetectResult> channels;
        Lines lines;
        testing::internal::CaptureStdout();
        const bool found = detect.findScrewChannels(channels), searched = detect.findPrepLines(lines);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(found && searched);
        ASSERT_EQ(channels.size(), 1u);
        ASSERT_EQ(channels[0].cylinders.size(), 1u);
        EXPECT_NEAR(channels[0].cylinders[0].centre().x(), dx, 1e-3);
        EXPECT_EQ(out.find("reducing face count"), std::string::npos);
        EXPECT_EQ(channels[0].abutmentBase.nrOfPoints(), 65u);
        EXPECT_TRUE(lines.empty());
    }
}

TEST(Members, PatchArea)
{
    const qxGeo::mesh3d m({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}, {{{0, 1, 2}}});
    EXPECT_DOUBLE_EQ(autoFeatureDetect::patchArea(m, m.patchAt(0)), 3.0);
    EXPECT_TRUE(std::isnan(autoFeatureDetect::patchArea(m, {{0, 1, 9}})));
}
