#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include "meshBytes.h"
#include "qxGeo/file3df.h"
#include "qxGeo/geoException.h"
#include "qxGeo/meshTopology.h"
#include "qxGeo/meshfactory.h"
#include "tempFolder.h"

using namespace qxGeo;
namespace mb = meshbytes;

namespace {

mesh3d tetra(double shift) {
    return mesh3d({{shift, 0, 0}, {shift + 1, 0, 0}, {shift, 1, 0}, {shift, 0, 1}},
                  {{{0, 2, 1}}, {{0, 1, 3}}, {{0, 3, 2}}, {{1, 2, 3}}});
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write3df(const qx::file& f, bool append, const mesh3d& m, const matrix3d& t = matrix3d::kIdent) {
    file3dfWriter w(f, append, true);
    writeMeshTo3df(m, w, t);
    w.close();
}

} // namespace

TEST(File3df, OneChunkRoundTrip) {
    tempFolder tmp;
    const qx::file f = tmp.file("a.3df");
    const mesh3d m = tetra(0.125);
    write3df(f, false, m);
    EXPECT_EQ(contentOf(tmp.at("a.3df")).size(), 4u + 8 + 4 * 24 + 4 * 12);
    meshfactory::meshReadInfo info;
    const mesh3d back = meshfactory::readMeshFromFile(f, meshfactory::noWelding, &info);
    EXPECT_EQ(info.format, meshfactory::meshFileFormat::file3df);
    EXPECT_EQ(info.chunks, 1u);
    EXPECT_EQ(back.points(), m.points());
    EXPECT_EQ(back.patches(), m.patches());
    // Welded, the same closed tetrahedron (points in the order the triangles first use them).
    const mesh3d welded = meshfactory::readMeshFromFile(f, 0.01);
    EXPECT_EQ(welded.nrOfPoints(), 4u);
    EXPECT_EQ(welded.nrOfPatches(), 4u);
    EXPECT_EQ(countEdges(welded).boundaryEdges, 0u);
}

TEST(File3df, AppendedChunks) {
    tempFolder tmp;
    const qx::file f = tmp.file("b.3df");
    write3df(f, true, tetra(0)); // appending to a missing file starts one
    write3df(f, true, tetra(5));
    mesh3dSet set;
    set.addMesh(qx::makeShared<mesh3d>(tetra(10)));
    set.addMesh(qx::makeShared<mesh3d>(tetra(0)));
    {
        file3dfWriter w(f, true);
        writeMeshTo3df(set, w, matrix3d::kIdent);
        w.close();
    }
    meshfactory::meshReadInfo info;
    const mesh3d all = meshfactory::readMeshFromFile(f, meshfactory::noWelding, &info);
    EXPECT_EQ(info.chunks, 4u);
    EXPECT_EQ(all.nrOfPoints(), 16u);
    ASSERT_EQ(all.nrOfPatches(), 16u);
    EXPECT_EQ(all.patchAt(4), (indexedTrianglePatch3d{{4, 6, 5}}));
    EXPECT_EQ(all.pointAtTableOffset(4), point3d(5, 0, 0));

    // Welded across chunks: the first and the last tetrahedron share every point.
    const mesh3d welded = meshfactory::readMeshFromFile(f, 0);
    EXPECT_EQ(welded.nrOfPoints(), 12u);
    EXPECT_EQ(welded.nrOfPatches(), 16u);

    const mesh3dSet chunks = meshfactory::readMeshSetFromFile(f, meshfactory::noWelding);
    ASSERT_EQ(chunks.nrOfMeshes(), 4u);
    EXPECT_EQ(chunks.meshAt(2).points(), tetra(10).points());
}

TEST(File3df, MatrixApplied) {
    tempFolder tmp;
    const qx::file f = tmp.file("c.3df");
    matrix3d m;
    m.setToRotation(0.4, {1, 2, 3}, {1, 1, 1});
    const mesh3d src = tetra(2);
    write3df(f, false, src, m);
    const mesh3d back = meshfactory::readMeshFromFile(f, meshfactory::noWelding);
    ASSERT_EQ(back.nrOfPoints(), src.nrOfPoints());
    for (size_t i = 0; i < src.nrOfPoints(); ++i) EXPECT_EQ(back.pointAtTableOffset(i), m * src.pointAtTableOffset(i));
    EXPECT_EQ(src.pointAtTableOffset(0), point3d(2, 0, 0)); // the source is untouched

    double nanRows[16] = {1, 0, 0, NAN, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    file3dfWriter w(f, false);
    EXPECT_THROW(writeMeshTo3df(src, w, matrix3d(nanRows)), qx::writeFileException);
}

TEST(File3df, FailedWritesKeepTheOldFile) {
    tempFolder tmp;
    // The target is a folder: nothing is replaced and nothing is left behind.
    qx::directory(tmp.q() + u"/target.3df").create();
    {
        file3dfWriter w(qx::file(tmp.q() + u"/target.3df"), false);
        writeMeshTo3df(tetra(0), w, matrix3d::kIdent);
        EXPECT_THROW(w.close(), qx::writeFileException);
        w.close(); // finished already
    }
    EXPECT_TRUE(qx::directory(tmp.q() + u"/target.3df").exists());
    EXPECT_EQ(qx::directory(tmp.q()).fileIt().count(), 0u);
    // Nor is a named pipe: it keeps its name.
    ASSERT_EQ(::mkfifo(tmp.at("pipe.3df").c_str(), 0600), 0);
    {
        file3dfWriter w(tmp.file("pipe.3df"), false);
        writeMeshTo3df(tetra(0), w, matrix3d::kIdent);
        EXPECT_THROW(w.close(), qx::writeFileException);
    }
    struct stat st;
    ASSERT_EQ(::stat(tmp.at("pipe.3df").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(qx::directory(tmp.q()).fileIt().count(), 0u) << "no temporary file stays behind";

    // An abandoned write leaves the old file as it was.
    const qx::file old = tmp.file("old.3df");
    write3df(old, false, tetra(0));
    const std::string before = contentOf(tmp.at("old.3df"));
    {
        file3dfWriter w(old, true);
        writeMeshTo3df(tetra(1), w, matrix3d::kIdent);
    }
    {
        file3dfWriter w(old, false);
        writeMeshTo3df(tetra(1), w, matrix3d::kIdent);
    }
    EXPECT_EQ(contentOf(tmp.at("old.3df")), before);
    // Appending fails after a good chunk: the file is cut back to what it was.
    {
        double nanRows[16] = {1, 0, 0, NAN, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        file3dfWriter w(old, true);
        writeMeshTo3df(tetra(1), w, matrix3d::kIdent);
        EXPECT_THROW(writeMeshTo3df(tetra(2), w, matrix3d(nanRows)), qx::writeFileException);
        EXPECT_THROW(w.close(), qx::writeFileException);
    }
    EXPECT_EQ(contentOf(tmp.at("old.3df")), before);
    EXPECT_EQ(qx::directory(tmp.q()).fileIt().count(), 1u);

    // No replacing when told not to, and no appending to something that is not 3DF.
    EXPECT_THROW(file3dfWriter(old, false, false), qx::writeFileException);
    const qx::file notOurs = tmp.file("other.3df", "solid x\nendsolid\n");
    EXPECT_THROW(file3dfWriter(notOurs, true), qx::writeFileException);
    EXPECT_EQ(contentOf(tmp.at("other.3df")), "solid x\nendsolid\n");
    // A folder that does not exist.
    EXPECT_THROW(file3dfWriter(qx::file(tmp.q() + u"/no/such/x.3df"), false), qx::writeFileException);
}

// Boundary loops over point indices. A triangle turned against its neighbours left no edge
// going on head to tail, and each piece of its rim counted as a loop of its own.
TEST(MeshTopology, BoundaryLoopsTable) {
    const std::vector<point3d> pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 0, 0}, {-1, -1, 0},
                                      {5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}};
    const struct {
        const char* name;
        std::vector<indexedTrianglePatch3d> tris;
        size_t boundaryEdges, loops;
    } cases[] = {
        {"square", {{{0, 1, 2}}, {{0, 2, 3}}}, 4, 1},
        {"square, one triangle turned", {{{0, 1, 2}}, {{0, 3, 2}}}, 4, 1},
        {"strip, middle turned", {{{0, 1, 2}}, {{0, 3, 2}}, {{0, 3, 4}}}, 5, 1},
        {"two squares, one turned", {{{0, 1, 2}}, {{0, 2, 3}}, {{6, 7, 8}}, {{6, 9, 8}}}, 8, 2},
        {"two triangles on one corner", {{{0, 1, 2}}, {{0, 4, 5}}}, 6, 2},
        {"closed, one face turned", {{{0, 2, 1}}, {{0, 1, 6}}, {{0, 6, 2}}, {{1, 6, 2}}}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const meshEdgeCounts e = countEdges(mesh3d(pts, c.tris));
        EXPECT_EQ(e.boundaryEdges, c.boundaryEdges);
        EXPECT_EQ(e.boundaryLoops, c.loops);
    }
}

// The temporary file beside the target adds to its name: a target whose name is near the
// longest a folder entry may have (255 bytes) could not be written at all, as 3DF or as STL.
TEST(File3df, TargetsWithTheLongestNames) {
    tempFolder tmp;
    std::string wide;
    for (int i = 0; i < 83; ++i) wide += "\u6587";  // three bytes each
    for (const std::string& stem : {std::string(251, 'a'), wide}) {
        SCOPED_TRACE(stem.size());
        write3df(tmp.file(stem + ".3df"), false, tetra(0));
        EXPECT_EQ(meshfactory::readMeshFromFile(tmp.file(stem + ".3df"), meshfactory::noWelding).points(),
                  tetra(0).points());
        meshfactory::writeMeshToStl(tetra(0), tmp.file(stem + ".stl"));
        EXPECT_EQ(meshfactory::readMeshFromFile(tmp.file(stem + ".stl"), 0).nrOfPatches(), 4u);
        EXPECT_TRUE(tmp.file(stem + ".3df").remove() && tmp.file(stem + ".stl").remove());
    }
    EXPECT_EQ(qx::directory(tmp.q()).fileIt().count(), 0u) << "no temporary file stays behind";
}

// Stored points shared by triangles, repeated coordinates and collapsed triangles: welded, a
// 3DF reads as the STL of its triangles; verbatim, as stored less the collapsed triangles.
TEST(File3df, ReadsLikeTheStlOfItsTriangles) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> cellOf(0, 24);
    std::normal_distribution<double> jitter(0, 0.01);
    std::vector<mb::chunk> chunks(2);
    std::vector<mb::tri> tris;
    std::vector<point3d> stored;
    std::vector<indexedTrianglePatch3d> kept;
    size_t collapsed = 0;
    for (mb::chunk& c : chunks) {
        const uint32_t base = static_cast<uint32_t>(stored.size());
        for (int i = 0; i < 60; ++i) {
            const int cell = cellOf(rng);
            const bool exact = cell % 2 == 0; // equal coordinates in several stored points
            for (double v : {cell % 5 * 0.05, cell / 5 * 0.05, 0.0})
                c.points.push_back(static_cast<float>(v + (exact ? 0 : jitter(rng))));
            stored.emplace_back(c.points[c.points.size() - 3], c.points[c.points.size() - 2], c.points.back());
        }
        std::uniform_int_distribution<uint32_t> pick(0, 59);
        for (int t = 0; t < 150; ++t) {
            indexedTrianglePatch3d p{{pick(rng), pick(rng), t % 9 == 0 ? 0u : pick(rng)}};
            if (t % 13 == 0) p.idx[2] = p.idx[0];
            mb::tri corners;
            for (uint32_t i : p.idx)
                for (int k = 0; k < 3; ++k) corners.push_back(static_cast<float>(c.points[3 * i + k]));
            tris.push_back(corners);
            c.indices.insert(c.indices.end(), std::begin(p.idx), std::end(p.idx));
            if (p[0] == p[1] || p[1] == p[2] || p[0] == p[2]) ++collapsed;
            else kept.push_back({{p[0] + base, p[1] + base, p[2] + base}});
        }
    }
    const std::string file = mb::file3df(chunks), stl = mb::binaryStl(tris);
    meshfactory::meshReadInfo info;
    const mesh3d verbatim =
        meshfactory::readMeshFromMemory(file.data(), file.size(), u"v.3df", meshfactory::noWelding, &info);
    EXPECT_EQ(verbatim.points(), stored);
    EXPECT_EQ(verbatim.patches(), kept);
    EXPECT_EQ(info.droppedTriangles, collapsed);
    for (double tol : {0.0, 0.01, 0.05}) {
        SCOPED_TRACE(tol);
        meshfactory::meshReadInfo ours, theirs;
        const mesh3d m = meshfactory::readMeshFromMemory(file.data(), file.size(), u"w.3df", tol, &ours);
        const mesh3d expected = meshfactory::readMeshFromMemory(stl.data(), stl.size(), u"w.stl", tol, &theirs);
        EXPECT_EQ(m.points(), expected.points());
        EXPECT_EQ(m.patches(), expected.patches());
        EXPECT_EQ(ours.droppedTriangles, theirs.droppedTriangles);
    }
}

// Two collapsed triangles: one far off whose corners no kept triangle uses, one that makes
// points the kept triangles use later. The mesh holds only the kept triangles' points, numbered
// as they first use them, so its box ends at them; written as 3DF or STL it reads back as it is.
TEST(File3df, AWeldedMeshReadsBackAsItIs) {
    std::vector<mb::tri> tris = {{0, 0, 0, 0, 0, 0, 2, 0, 0}, {90, 90, 9, 90, 90, 9, 91, 90, 9}};
    for (const mb::tri& t : mb::square()) tris.push_back(t);
    tris.push_back({1, 1, 0, 2, 0, 0, 2, 1, 0});
    const std::vector<point3d> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    const std::string stl = mb::binaryStl(tris);
    tempFolder tmp;
    for (const double tol : {0.0, 0.01}) {
        SCOPED_TRACE(tol);
        meshfactory::meshReadInfo info;
        const mesh3d m = meshfactory::readMeshFromMemory(stl.data(), stl.size(), u"m.stl", tol, &info);
        EXPECT_EQ(info.droppedTriangles, 2u);
        EXPECT_EQ(m.nrOfPatches(), 3u);
        EXPECT_EQ(m.points(), points);
        EXPECT_EQ(m.boundingBox().maxPoint(), point3d(2, 1, 0));
        const qx::file f3 = tmp.file("m.3df"), fs = tmp.file("m.stl");
        write3df(f3, false, m);
        meshfactory::writeMeshToStl(m, fs);
        for (const qx::file& f : {f3, fs}) {
            SCOPED_TRACE(f.name().name().toUtf8());
            const mesh3d back = meshfactory::readMeshFromFile(f, tol);
            EXPECT_EQ(back.points(), m.points());
            EXPECT_EQ(back.patches(), m.patches());
        }
    }
}

namespace {

// A strip of n triangles over n + 2 points, no index repeated within a triangle.
mb::chunk strip(uint32_t n) {
    mb::chunk c;
    for (uint32_t i = 0; i < n + 2; ++i) c.points.insert(c.points.end(), {double(i), double(i % 2), 0.5});
    for (uint32_t t = 0; t < n; ++t) c.indices.insert(c.indices.end(), {t, t + 1, t + 2});
    return c;
}

// Why reading the bytes without welding fails ("" when it does not).
std::string reasonOf(const std::string& bytes) {
    try {
        meshfactory::readMeshFromMemory(bytes.data(), bytes.size(), u"p.3df", meshfactory::noWelding);
    } catch (const qx::readFileException& e) {
        return e.cause() ? e.cause()->text().toUtf8() : "no cause";
    }
    return "";
}

// Cells of two triangles over points numbered in the order the triangles first use them.
mb::chunk sharedGrid(uint32_t nx, uint32_t ny, double z) {
    mb::chunk c;
    std::vector<uint32_t> number((nx + 1) * (ny + 1), UINT32_MAX);
    auto use = [&](uint32_t i, uint32_t j) {
        uint32_t& n = number[j * (nx + 1) + i];
        if (n == UINT32_MAX) {
            n = static_cast<uint32_t>(c.points.size() / 3);
            c.points.insert(c.points.end(), {0.5 * i, 0.5 * j, z + 0.25 * ((i + j) % 3)});
        }
        c.indices.push_back(n);
    };
    for (uint32_t j = 0; j < ny; ++j)
        for (uint32_t i = 0; i < nx; ++i) {
            use(i, j), use(i + 1, j), use(i + 1, j + 1);
            use(i, j), use(i + 1, j + 1), use(i, j + 1);
        }
    return c;
}

// The triangles of the chunks as the corners' coordinates.
std::vector<mb::tri> cornersOf(const std::vector<mb::chunk>& chunks) {
    std::vector<mb::tri> out;
    for (const mb::chunk& c : chunks)
        for (size_t t = 0; t < c.indices.size(); t += 3) {
            mb::tri corners;
            for (size_t k = 0; k < 9; ++k) corners.push_back(static_cast<float>(c.points[3 * c.indices[t + k / 3] + k % 3]));
            out.push_back(corners);
        }
    return out;
}

} // namespace

// The reader checks stored data a block at a time: a collapsed triangle, an index outside the
// chunk and a coordinate that is not finite are each found wherever they sit in a block, in a
// later block and in the short rest of a block. The strip is the second chunk, so its
// triangles are shifted past the first chunk's points.
TEST(File3df, EveryPlaceInABlockIsChecked) {
    const uint32_t n = 8205;
    std::string bytes = mb::file3df({strip(3), strip(n)});
    // Where the second chunk's points and index triples start.
    const size_t pointsAt = 4 + (8 + 5 * 24 + 3 * 12) + 8, triplesAt = pointsAt + 24 * size_t(n + 2);
    // Changes the bytes at offset for one read, then puts them back.
    auto with = [&bytes](size_t offset, const auto& value, auto&& read) {
        std::string old = bytes.substr(offset, sizeof value);
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        read();
        bytes.replace(offset, sizeof value, old);
    };
    // Every lane of the first eight triangles (three vectors), the last of a block, the next
    // block's first, middle and last full vector place, its rest.
    const uint32_t places[] = {0, 1, 2, 3, 4, 5, 6, 7, 8191, 8192, 8197, 8199, 8200, 8204};
    for (uint32_t t : places)
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(testing::Message() << "triangle " << t << ", kind " << kind);
            // Corners 0 = 1, 1 = 2 or 0 = 2.
            const uint32_t twin = kind == 2 ? t : t + kind;
            with(triplesAt + 12 * size_t(t) + 4 * (kind == 0 ? 1 : 2), twin, [&] {
                meshfactory::meshReadInfo info;
                const mesh3d m = meshfactory::readMeshFromMemory(bytes.data(), bytes.size(), u"c.3df",
                                                                 meshfactory::noWelding, &info);
                EXPECT_EQ(info.droppedTriangles, 1u);
                std::vector<indexedTrianglePatch3d> kept = {{{0, 1, 2}}, {{1, 2, 3}}, {{2, 3, 4}}};
                for (uint32_t k = 0; k < n; ++k)
                    if (k != t) kept.push_back({{k + 5, k + 6, k + 7}});
                EXPECT_EQ(m.patches(), kept);
            });
        }
    // Bounds and finiteness are checked alike in every lane: one corner and one coordinate a place.
    for (uint32_t p : places) {
        SCOPED_TRACE(p);
        with(triplesAt + 12 * size_t(p) + 4 * (p % 3), n + 2, [&] {
            EXPECT_EQ(reasonOf(bytes), "chunk 2: triangle " + std::to_string(p + 1) + " names point " +
                                           std::to_string(n + 2) + " of " + std::to_string(n + 2));
        });
        with(pointsAt + 24 * size_t(p) + 8 * (p % 3), p % 2 ? -HUGE_VAL : std::nan(""), [&] {
            EXPECT_EQ(reasonOf(bytes), "chunk 2: point " + std::to_string(p + 1) + " is not finite");
        });
    }
}

// The same at the edges of the reader's larger blocks: 16,384 points and 32,768 triangles.
TEST(File3df, EdgesOfLargeBlocksAreChecked) {
    const uint32_t n = 2 * 16384 + 13;
    std::string bytes = mb::file3df({strip(n)});
    const size_t pointsAt = 4 + 8, triplesAt = pointsAt + 24 * size_t(n + 2);
    auto with = [&bytes](size_t offset, const auto& value, auto&& check) {
        std::string old = bytes.substr(offset, sizeof value);
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        check();
        bytes.replace(offset, sizeof value, old);
    };
    for (uint32_t t : {32767u, 32768u, n - 1}) {
        SCOPED_TRACE(t);
        with(triplesAt + 12 * size_t(t) + 8, t, [&] {
            meshfactory::meshReadInfo info;
            const mesh3d m = meshfactory::readMeshFromMemory(bytes.data(), bytes.size(), u"e.3df",
                                                             meshfactory::noWelding, &info);
            EXPECT_EQ(info.droppedTriangles, 1u);
            ASSERT_EQ(m.nrOfPatches(), size_t(n - 1));
            EXPECT_EQ(m.patchAt(t - 1), (indexedTrianglePatch3d{{t - 1, t, t + 1}}));
            if (t < n - 1) {
                EXPECT_EQ(m.patchAt(t), (indexedTrianglePatch3d{{t + 1, t + 2, t + 3}}));
            }
        });
        with(triplesAt + 12 * size_t(t), n + 2, [&] {
            EXPECT_EQ(reasonOf(bytes), "chunk 1: triangle " + std::to_string(t + 1) + " names point " +
                                           std::to_string(n + 2) + " of " + std::to_string(n + 2));
        });
    }
    for (uint32_t p : {16383u, 16384u, 32767u, 32768u, n + 1}) {
        SCOPED_TRACE(p);
        with(pointsAt + 24 * size_t(p) + 16, HUGE_VAL, [&] {
            EXPECT_EQ(reasonOf(bytes), "chunk 1: point " + std::to_string(p + 1) + " is not finite");
        });
    }
}

// Points over several of the reader's blocks, in a second chunk behind a first, come back bit
// for bit as stored, from a file and from memory alike: negative zero, the smallest subnormal,
// the largest double and a sign in every place.
TEST(File3df, PointsOverSeveralBlocksReadBitForBit) {
    const uint32_t n = 2 * 16384 + 13;
    mb::chunk second = strip(n);
    const double odd[] = {-0.0, 4.9e-324, -1.7976931348623157e308, 0.1, -2.5e-310};
    for (size_t i = 0; i < second.points.size(); ++i)
        second.points[i] = i % 7 == 3 ? odd[i / 7 % 5] : (i % 2 ? -1.0 : 1.0) * (double(i) + 1.0 / 3.0);
    const std::vector<mb::chunk> chunks = {strip(4), second};
    std::vector<double> stored;
    for (const mb::chunk& c : chunks) stored.insert(stored.end(), c.points.begin(), c.points.end());
    const std::string bytes = mb::file3df(chunks);
    tempFolder tmp;
    const qx::file f = tmp.file("b.3df", bytes);
    for (bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        const mesh3d m = fromFile ? meshfactory::readMeshFromFile(f, meshfactory::noWelding)
                                  : meshfactory::readMeshFromMemory(bytes.data(), bytes.size(), u"b.3df",
                                                                    meshfactory::noWelding);
        ASSERT_EQ(m.nrOfPoints() * 3, stored.size());
        EXPECT_EQ(std::memcmp(m.points().data(), stored.data(), 8 * stored.size()), 0);
        EXPECT_EQ(m.nrOfPatches(), size_t(4 + n));
        EXPECT_EQ(m.patches().back(), (indexedTrianglePatch3d{{n - 1 + 6, n + 6, n + 1 + 6}}));
    }
}

// At tolerance 0 a 3DF whose points are shared already (distinct, numbered in first-use order,
// no collapsed triangle) is taken as stored; each way of missing that is welded instead. Either
// way the mesh is the one the STL of the same triangles gives.
TEST(File3df, SharedPointsAtWeldZeroReadLikeTheirStl) {
    using change = void (*)(std::vector<mb::chunk>&);
    struct row { const char* name; change apply; };
    const row rows[] = {
        {"as written", [](std::vector<mb::chunk>&) {}},
        {"equal points in a chunk", [](std::vector<mb::chunk>& c) { std::copy_n(&c[0].points[9], 3, &c[0].points[21]); }},
        {"equal points in two chunks", [](std::vector<mb::chunk>& c) { std::copy_n(&c[0].points[12], 3, &c[1].points[6]); }},
        {"-0 and 0", [](std::vector<mb::chunk>& c) { c[0].points[0] = 0, c[0].points[12] = -0.0, c[0].points[13] = 0, c[0].points[14] = 0; }},
        {"not in first-use order", [](std::vector<mb::chunk>& c) {
             std::swap_ranges(&c[1].points[3], &c[1].points[6], &c[1].points[9]);
             for (uint32_t& i : c[1].indices) i = i == 1 ? 3 : i == 3 ? 1 : i;
         }},
        {"a point no triangle uses", [](std::vector<mb::chunk>& c) { c[0].points.insert(c[0].points.end(), {7, 7, 7}); }},
        {"a collapsed triangle", [](std::vector<mb::chunk>& c) { c[1].indices[3 * 5 + 2] = c[1].indices[3 * 5]; }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<mb::chunk> chunks = {sharedGrid(4, 3, 0), sharedGrid(3, 2, 5)};
        r.apply(chunks);
        const std::string file = mb::file3df(chunks), stl = mb::binaryStl(cornersOf(chunks));
        meshfactory::meshReadInfo ours, theirs;
        const mesh3d m = meshfactory::readMeshFromMemory(file.data(), file.size(), u"s.3df", 0, &ours);
        const mesh3d expected = meshfactory::readMeshFromMemory(stl.data(), stl.size(), u"s.stl", 0, &theirs);
        EXPECT_EQ(m.points(), expected.points());
        EXPECT_EQ(m.patches(), expected.patches());
        EXPECT_EQ(ours.droppedTriangles, theirs.droppedTriangles);
        for (size_t i = 0; i < m.nrOfPoints() && i < expected.nrOfPoints(); ++i)
            EXPECT_EQ(std::signbit(m.pointAtTableOffset(i).x()), std::signbit(expected.pointAtTableOffset(i).x())) << i;
    }
}

TEST(File3df, BadFilesTable) {
    const mb::chunk good{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}};
    std::string cut = mb::file3df({good});
    cut.resize(cut.size() - 1);
    std::string huge = "3DF1";
    const uint32_t counts[2] = {0x10000000u, 0xFFFFFFFFu};
    huge.append(reinterpret_cast<const char*>(counts), 8);
    struct row { const char* name; std::string bytes; const char* reason; };
    const row rows[] = {
        {"short chunk header", mb::file3df({good}) + "abc", "chunk 2: 3 bytes left, a chunk header needs 8"},
        {"cut short", cut, "chunk 1: 3 points and 1 triangles need 84 bytes, 83 are left"},
        {"counts beyond the file", huge, "chunk 1: 268435456 points and 4294967295 triangles need"},
        {"index outside the chunk", mb::file3df({good, {{0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 1, 3}}}),
         "chunk 2: triangle 1 names point 3 of 3"},
        {"not finite", mb::file3df({{{0, 0, 0, 1, NAN, 0, 0, 1, 0}, {0, 1, 2}}}), "chunk 1: point 2 is not finite"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        for (double tol : {meshfactory::noWelding, 0.0}) {
            try {
                meshfactory::readMeshFromMemory(r.bytes.data(), r.bytes.size(), u"x.3df", tol);
                ADD_FAILURE() << "read without error";
            } catch (const qx::readFileException& e) {
                ASSERT_NE(dynamic_cast<const meshFormatError*>(e.cause()), nullptr);
                const std::string why = e.cause()->text().toUtf8();
                EXPECT_EQ(why.rfind(r.reason, 0), 0u) << why;
            }
        }
    }
    const std::string empty = "3DF1";
    EXPECT_TRUE(meshfactory::readMeshFromMemory(empty.data(), empty.size(), u"e.3df", 0).empty());
}

// Coordinates far beyond the tolerance's reach of the grid (up to the largest doubles): the
// welding still follows the rule, and promptly.
TEST(File3df, HugeCoordinatesWeldByTheRule) {
    const std::vector<double> pts = {4.07e307, 1, 0,   4.07e307, 1.001, 0,  -4.07e307, 0, 0,
                                     1e17, 0, 0,       1e17, 0.005, 0,      9.0e15, 0, 0,
                                     9.0e15 + 2, 0, 0, 1.7e308, -1.7e308, 1, 1.7e308, -1.7e308, 1.004};
    std::vector<uint32_t> idx;
    for (uint32_t t = 0; t + 2 < pts.size() / 3; ++t) idx.insert(idx.end(), {t, t + 1, t + 2});
    const std::string bytes = mb::file3df({{pts, idx}});
    const double tol = 0.01;
    std::vector<point3d> expected;
    std::vector<uint32_t> map;
    for (size_t i = 0; i < pts.size() / 3; ++i) {
        const point3d c(pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]);
        uint32_t found = UINT32_MAX;
        for (uint32_t k = 0; k < expected.size() && found == UINT32_MAX; ++k)
            if ((expected[k] - c).lengthSquared() <= tol * tol) found = k;
        if (found == UINT32_MAX) expected.push_back(c);
    }
    const mesh3d m = meshfactory::readMeshFromMemory(bytes.data(), bytes.size(), u"huge.3df", tol);
    std::vector<point3d> got = m.points();
    std::sort(got.begin(), got.end(), [](const point3d& a, const point3d& b) { return a.x() != b.x() ? a.x() < b.x() : a.y() != b.y() ? a.y() < b.y() : a.z() < b.z(); });
    std::sort(expected.begin(), expected.end(), [](const point3d& a, const point3d& b) { return a.x() != b.x() ? a.x() < b.x() : a.y() != b.y() ? a.y() < b.y() : a.z() < b.z(); });
    EXPECT_EQ(got, expected);
}
