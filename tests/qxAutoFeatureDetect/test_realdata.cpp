// Both members on every real mesh, and the lines found on the preparations measured against
// the open border (the margin) of the matching crown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "qxAutoFeatureDetectAPI/autoFeatureDetect.h"
#include "qxGeo/meshfactory.h"
#include "realdata.h"
#include "triMesh3.h"

namespace {

qxGeo::mesh3d read(const std::string& path)
{
    return qxGeo::meshfactory::readMeshFromFile(qx::file(qx::string::fromUtf8(path)), 0.0);
}

// The edges of the crown that only one triangle uses.
std::vector<std::pair<qxGeo::point3d, qxGeo::point3d>> border(const afd::TriMesh3& m)
{
    // The edges are stored as pairs of point copies, so the list stays usable without the mesh.
    std::vector<std::pair<qxGeo::point3d, qxGeo::point3d>> out;
    auto p = [&](uint32_t v) { return qxGeo::point3d(m.vertices[v].x, m.vertices[v].y, m.vertices[v].z); };
    for (uint32_t u = 0; u < m.vertices.size(); ++u)
        for (uint32_t v : m.vertexNeighbours[u])
            if (v > u && m.edgeFaces(u, v).size() == 1)
                out.push_back({p(u), p(v)});
    return out;
}

// Shortest distance from q to any of the segments, ends included; infinity when there are no
// edges.
double distanceTo(const std::vector<std::pair<qxGeo::point3d, qxGeo::point3d>>& edges, const qxGeo::point3d& q)
{
    double best = INFINITY;
    for (const auto& [a, b] : edges) {
        const qxGeo::vector3d ab = b - a;
        // t is the foot of the perpendicular along a-b, clamped to the segment. With a (0,0,0), b
        // (2,0,0) and q (3,1,0) it is 6/4 = 1.5, cut to 1, so the distance is taken to b: about
        // 1.414. The lower bound on the divisor turns 0/0 on a zero-length edge into t = 0, the
        // distance to a.
        const double t = std::clamp((q - a).dot(ab) / std::max(ab.lengthSquared(), 1e-300), 0.0, 1.0);
        best = std::min(best, q.distanceTo(a + ab * t));
    }
    return best;
}

}  // namespace

TEST(RealData, BothMembersOnEveryMesh)
{
    REALDATA_OR_SKIP("stl");
    for (const std::string& path : realdata::files("stl", ".stl")) {
        SCOPED_TRACE(path);
        autoFeatureDetect detect(read(path));
        ASSERT_NE(detect.triMesh(), nullptr);
        std::vector<qxGeo::autoFeatureDetectResult> channels;
        std::vector<std::pair<qxGeo::polyline3d, int>> lines;
        testing::internal::CaptureStdout();
        // Channels come first because a known channel region is kept out of the line search that
        // follows on the same object.
        const bool found = detect.findScrewChannels(channels);
        const bool searched = detect.findPrepLines(lines);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(found, !channels.empty());
        EXPECT_TRUE(searched);
        for (const auto& [line, kind] : lines) {
            EXPECT_TRUE(kind == 1 || kind == 2);
            // Compared exactly: a closed line repeats its first point as its last.
            EXPECT_EQ(line.pointAt(0), line.pointAt(line.nrOfPoints() - 1));
        }
    }
}

TEST(RealData, LinesAgainstTheCrownMargin)
{
    REALDATA_OR_SKIP("stl");
    const std::string dir = realdata::dir("stl");
    const std::pair<const char*, const char*> cases[] = {{"1723719pna.stl", "1723719crown.stl"},
                                                         {"15257cpna_crop.stl", "15257cgt.stl"}};
    for (const auto& [prep, crown] : cases) {
        if (!std::filesystem::exists(dir + "/" + prep) || !std::filesystem::exists(dir + "/" + crown))
            continue;
        autoFeatureDetect margin(read(dir + "/" + crown));
        const auto edges = border(*margin.triMesh());
        // Without border edges every distance below would be infinite.
        ASSERT_FALSE(edges.empty()) << crown;
        autoFeatureDetect detect(read(dir + "/" + prep));
        std::vector<qxGeo::autoFeatureDetectResult> channels;
        std::vector<std::pair<qxGeo::polyline3d, int>> lines;
        testing::internal::CaptureStdout();
        // The result is not checked, since a preparation without a screw channel is valid here.
        detect.findScrewChannels(channels);
        ASSERT_TRUE(detect.findPrepLines(lines));
        // The capture ends before the printing below, so that the figures reach the console.
        testing::internal::GetCapturedStdout();
        // Measured, not judged: the figures are reported, the constants stay as they are.
        std::printf("%s: %zu line(s), %zu channel(s) found\n", prep, lines.size(), channels.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            double sum = 0, worst = 0;
            for (const qxGeo::point3d& q : lines[i].first) {
                // Measured one way, from the line's points to the margin: a stretch of margin with
                // no line near it does not raise either figure.
                const double d = distanceTo(edges, q);
                sum += d;
                worst = std::max(worst, d);
            }
            std::printf("  line %zu (kind %d, %zu points): mean %.3f mm, largest %.3f mm from the margin\n", i,
                        lines[i].second, lines[i].first.nrOfPoints(), sum / double(lines[i].first.nrOfPoints()),
                        worst);
        }
    }
}
