// The real crowns: open shells whose one boundary loop is the margin.
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <tuple>
#include "qxGeo/meshTopology.h"
#include "qxGeo/meshfactory.h"
#include "realdata.h"

using namespace qxGeo;

namespace {

bool isCrown(const std::string& path) { return path.find("pna") == std::string::npos; }

// Distinct corner coordinates straight from the bytes, as the oracle for welding at 0.
size_t distinctCorners(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint32_t n;
    // The triangle count follows the 80-byte header, so the first record starts at byte 84.
    std::memcpy(&n, b.data() + 80, 4);
    std::set<std::tuple<float, float, float>> seen;
    for (uint32_t t = 0; t < n; ++t)
        for (int k = 0; k < 3; ++k) {
            float c[3];
            // A record is 50 bytes: 12 of normal, three corners of 12 each, 2 more. Corner 2 of
            // triangle 1 starts at 84 + 50 + 12 + 24 = 170.
            std::memcpy(c, b.data() + 84 + 50 * t + 12 + 12 * k, 12);
            // The set orders by less-than, so -0 and +0 make one key, as they do in the welding.
            seen.emplace(c[0], c[1], c[2]);
        }
    return seen.size();
}

} // namespace

TEST(RealCrowns, ReadAndWeld) {
    REALDATA_OR_SKIP("stl");
    int crowns = 0;
    for (const std::string& path : realdata::files("stl", ".stl")) {
        SCOPED_TRACE(path);
        const qx::file f(qx::string::fromUtf8(path));
        meshfactory::meshReadInfo info;
        const mesh3d m = meshfactory::readMeshFromFile(f, 0, &info);
        EXPECT_EQ(info.format, meshfactory::meshFileFormat::stlBinary);
        // The oracle also counts corners that only a dropped triangle uses, which the reader
        // leaves out, so equality needs files without such corners.
        EXPECT_EQ(m.nrOfPoints(), distinctCorners(path));
        EXPECT_EQ(m.nrOfPatches() + info.droppedTriangles, info.fileTriangles);
        if (!isCrown(path)) continue;
        ++crowns;
        const meshEdgeCounts e = countEdges(m);
        EXPECT_EQ(e.boundaryLoops, 1u);
        // Points - edges + triangles is 1 for a disc-like shell; a closed sphere-like one would
        // have 2.
        EXPECT_EQ(e.eulerCharacteristic, 1);
        // The loaders' tolerance joins nothing more on these meshes.
        const mesh3d w = meshfactory::readMeshFromFile(f, 0.01);
        EXPECT_EQ(w.nrOfPoints(), m.nrOfPoints());
        EXPECT_EQ(countEdges(w).boundaryLoops, 1u);
    }
    // Without this, a folder with no crowns in it would pass unchecked.
    EXPECT_GE(crowns, 3);
}
