#include <gtest/gtest.h>
#include "qxGeo/geoException.h"
#include "qxGeo/mesh3dManipulator.h"
#include "qxGeo/meshfactory.h"
#include "tempFolder.h"

using namespace qxGeo;

TEST(Frames, ArbitraryAxisTable) {
    struct row { vector3d axis; vector3d x; };
    const row rows[] = {
        {{0, 0, 1}, {1, 0, 0}},
        {{0, 0, -3}, {-1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {-1, 0, 0}},
        {{0.01, 0, 1}, {1, 0, -0.01}},  // within 1/64 of Z: x from the world Y axis
    };
    for (const row& r : rows) {
        matrix3d m;
        m.setFromArbitraryAxis(r.axis);
        point3d o;
        vector3d x, y, z;
        EXPECT_TRUE(m.getCoordSystem(o, x, y, z));
        EXPECT_TRUE(z.isEqualTo(r.axis.normalized(), 1e-15));
        EXPECT_TRUE(x.isEqualTo(r.x.normalized(), 1e-15)) << x.x() << " " << x.y() << " " << x.z();
        EXPECT_TRUE(y.isEqualTo(z.cross(x), 1e-15));
        EXPECT_EQ(o, point3d());
    }
    matrix3d m;
    m.setToScale(3);
    EXPECT_EQ(m.setFromArbitraryAxis(vector3d()), matrix3d::kIdent);
}

// A triangle laid again from the mesh's own corners: the first new point moved a full table,
// and the other two corners were read from freed memory.
TEST(Frames, TriangleFromTheMeshsOwnPoints) {
    mesh3d built;
    mesh3dManipulator(built).addPatch({1, 0, 0}, {3, 0, 0}, {1, 2, 0});
    for (int round = 0; round < 4; ++round) {
        mesh3d mesh(built);  // a copy's tables are full: the next point moves them
        mesh3dManipulator(mesh).addPatch(mesh.pointAtTableOffset(0), mesh.pointAtTableOffset(1),
                                         mesh.pointAtTableOffset(2));
        ASSERT_EQ(mesh.nrOfPoints(), built.nrOfPoints() + 3);
        for (size_t i = 0; i < mesh.nrOfPoints(); ++i)
            EXPECT_EQ(mesh.pointAtTableOffset(i), built.pointAtTableOffset(i % 3)) << round << " " << i;
        built = mesh;
    }
    // A mesh appended to itself holds its triangles twice, the copies on the new points.
    mesh3dManipulator(built).addMesh(built);
    ASSERT_EQ(built.nrOfPatches(), 10u);
    EXPECT_EQ(built.patchAt(5), (indexedTrianglePatch3d{{15, 16, 17}}));
    EXPECT_EQ(built.pointAtTableOffset(29), point3d(1, 2, 0));
}

TEST(Frames, BoundingBoxInAFrame) {
    mesh3d mesh;
    mesh3dManipulator(mesh).addPatch({1, 0, 0}, {3, 0, 0}, {1, 2, 0});
    matrix3d t;
    t.setToTranslation({1, 0, 0});
    const boundBox3d b = mesh.boundingBox(t);
    EXPECT_EQ(b.minPoint(), point3d(0, 0, 0));
    EXPECT_EQ(b.maxPoint(), point3d(2, 2, 0));
    // The box centred in an axis frame, as the base transformations use it.
    matrix3d f;
    f.setFromArbitraryAxis({1, 0, 0});
    const point3d c = mesh.boundingBox(f).center();
    EXPECT_EQ(f * c, mesh.boundingBox().center());
    matrix3d singular = matrix3d::kIdent;
    singular(2, 2) = 0;
    EXPECT_THROW(mesh.boundingBox(singular), matrixException);
}

TEST(Frames, LoaderFormOfTheReader) {
    tempFolder tmp;
    const mesh3d m({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
    meshfactory::writeMeshToStl(m, tmp.file("a.stl"));
    qx::sharedPtr<mesh3d> a, b;
    meshfactory::readMeshFromFile(tmp.file("a.stl"), 0.01, a, false, 0);
    meshfactory::readMeshFromFile(tmp.file("a.stl"), 0.01, b, true, 0x3E00);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->points(), b->points());
    EXPECT_EQ(a->patches(), m.patches());
    EXPECT_THROW(meshfactory::readMeshFromFile(tmp.file("missing.stl"), 0.01, a, false, 0), qx::fileNotFoundException);
    EXPECT_TRUE(a); // kept on failure
}
