/*
 * Checks reading, welding and writing of STL meshes. Most bytes are built in memory and read by
 * readText; the mesh and the read info are then compared with tables, or with models that weld the
 * same corners by brute force or through an ordered map. Those models make points for dropped
 * triangles too, so keepUsedPoints has to renumber their result before it is compared. Bad bytes
 * go through failureOf, which turns the cause of the error into text. Tests that need real paths
 * work in a temporary folder, and the random ones use fixed seeds so that a failure can be
 * repeated.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <random>
#include <sys/stat.h>
#include "meshBytes.h"
#include "qxGeo/geoException.h"
#include "qxGeo/meshfactory.h"
#include "tempFolder.h"

using namespace qxGeo;
using meshfactory::meshFileFormat;
using meshfactory::meshReadInfo;
namespace mb = meshbytes;

namespace {

// The name given here is the one failureOf looks for in the error text, so the two have to change
// together.
mesh3d readText(const std::string& bytes, double tol, meshReadInfo* info = nullptr) {
    return meshfactory::readMeshFromMemory(bytes.data(), bytes.size(), u"mem.stl", tol, info);
}

// The reason and line of a failed read, checked to be a read error naming the file.
std::string failureOf(const std::string& bytes) {
    try {
        readText(bytes, 0);
    } catch (const qx::readFileException& e) {
        EXPECT_NE(e.text().find(u"mem.stl"), qx::string::npos);
        // The cast of a missing cause gives null, so such an error fails the expectation here
        // instead of crashing; the return below guards for the same case.
        EXPECT_NE(dynamic_cast<const meshFormatError*>(e.cause()), nullptr);
        return e.cause() ? e.cause()->text().toUtf8() : std::string("no cause");
    }
    // A read that succeeds gives a text that matches no expected reason, so the caller's
    // comparison fails and shows why.
    return "read without error";
}

// The brute-force welds make a point at every corner: only those the kept triangles use stay,
// numbered as those triangles first use them.
void keepUsedPoints(std::vector<point3d>& pts, std::vector<indexedTrianglePatch3d>& patches) {
    // The largest index marks a point that no kept triangle has used yet.
    std::vector<uint32_t> to(pts.size(), UINT32_MAX);
    std::vector<point3d> used;
    for (indexedTrianglePatch3d& t : patches)
        for (uint32_t& i : t.idx) {
            if (to[i] == UINT32_MAX) {
                // The new number is the count of points used so far, taken before the point is
                // added. A first triangle {5, 2, 7} becomes {0, 1, 2}, and the points 5, 2 and 7
                // move to the front in that order.
                to[i] = uint32_t(used.size());
                used.push_back(pts[i]);
            }
            i = to[i];
        }
    // The points are replaced only after the loop, since the triangles still refer to them by
    // their old numbers until then.
    pts = used;
}

std::string withNonFinite(float v) {
    auto t = mb::square();
    // Value 4 of the second triangle is the y of its second corner. The readers count triangles
    // from one, hence "triangle 2" in the expected texts.
    t[1][4] = v;
    return mb::binaryStl(t);
}

} // namespace

TEST(StlReader, GoodFilesTable) {
    // Two solids in one text are read as one mesh, and corners weld across them: the halves of the
    // square still come to four points.
    const std::string twoSolids = mb::asciiStl({mb::square()[0]}) + mb::asciiStl({mb::square()[1]});
    // Keywords in mixed case, tabs, empty lines, signs, several keywords on one line and a last
    // line without a break are all accepted here. The normal of the second facet is not a number
    // and does no harm, as only corners are checked.
    const std::string oddBlanks =
        "  \n\tSOLID odd name with blanks\r\n"
        "FACET   NORMAL 0 0 +1\n\n outer\tloop\n"
        "vertex 0 0 0\n vertex 1e0 0 0 \n vertex\t+1 1 0\n"
        "ENDLOOP endfacet\n"
        "facet normal nan 0 0 outer loop vertex 0 0 0 vertex 1 1 0 vertex 0 1 0 endloop endfacet\n"
        "endsolid";
    struct row {
        const char* name;
        std::string bytes;
        meshFileFormat format;
        size_t fileTriangles, points, patches, dropped;
    };
    // A binary header may begin with "solid", so that word alone must not decide the format.
    // Leading blanks must not hide it either: after 81 of them it takes up bytes 81 to 85 and
    // straddles the end of the 84-byte head. The degenerate row has two triangles in the file, of
    // which the one that uses a corner twice is dropped, leaving three points.
    const row rows[] = {
        {"binary", mb::binaryStl(mb::square()), meshFileFormat::stlBinary, 2, 4, 2, 0},
        {"binary, solid header", mb::binaryStl(mb::square(), "solid but binary"), meshFileFormat::stlBinary, 2, 4, 2, 0},
        {"binary, no triangles", mb::binaryStl({}), meshFileFormat::stlBinary, 0, 0, 0, 0},
        {"ascii", mb::asciiStl(mb::square()), meshFileFormat::stlAscii, 2, 4, 2, 0},
        {"ascii, CRLF", mb::asciiStl(mb::square(), "\r\n"), meshFileFormat::stlAscii, 2, 4, 2, 0},
        {"ascii, lone CR", mb::asciiStl(mb::square(), "\r"), meshFileFormat::stlAscii, 2, 4, 2, 0},
        {"ascii, Ctrl-Z at the end", mb::asciiStl(mb::square(), "\r\n") + "\x1A", meshFileFormat::stlAscii, 2, 4, 2, 0},
        {"ascii, two solids, lone CR", mb::asciiStl({mb::square()[0]}, "\r") + mb::asciiStl({mb::square()[1]}, "\r"),
         meshFileFormat::stlAscii, 2, 4, 2, 0},
        {"ascii, UTF-8 byte-order mark", "\xEF\xBB\xBF" + mb::asciiStl(mb::square()), meshFileFormat::stlAscii, 2, 4, 2, 0},
        {"ascii, odd blanks and case", oddBlanks, meshFileFormat::stlAscii, 2, 4, 2, 0},
        // More blank lines than the 84 bytes a binary header holds.
        {"ascii, 100 blank lines first", std::string(100, '\n') + mb::asciiStl(mb::square()), meshFileFormat::stlAscii, 2,
         4, 2, 0},
        {"ascii, solid across the head's end", std::string(81, ' ') + mb::asciiStl(mb::square()), meshFileFormat::stlAscii, 2,
         4, 2, 0},
        {"ascii, mark and 5000 blanks first", "\xEF\xBB\xBF" + std::string(5000, ' ') + mb::asciiStl(mb::square(), "\r\n"),
         meshFileFormat::stlAscii, 2, 4, 2, 0},
        {"ascii, two solids", twoSolids, meshFileFormat::stlAscii, 2, 4, 2, 0},
        {"ascii, empty solid", "solid x\nendsolid x\n", meshFileFormat::stlAscii, 0, 0, 0, 0},
        {"degenerate triangle", mb::binaryStl({{0, 0, 0, 1, 0, 0, 0, 0, 0}, mb::square()[0]}), meshFileFormat::stlBinary,
         2, 3, 1, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        meshReadInfo info;
        const mesh3d m = readText(r.bytes, 0, &info);
        EXPECT_EQ(info.format, r.format);
        EXPECT_EQ(info.fileTriangles, r.fileTriangles);
        // The file's figures include the dropped triangles; only the mesh is without them.
        EXPECT_EQ(info.fileCorners, 3 * r.fileTriangles);
        EXPECT_EQ(m.nrOfPoints(), r.points);
        EXPECT_EQ(m.nrOfPatches(), r.patches);
        EXPECT_EQ(info.droppedTriangles, r.dropped);
    }
}

// A binary STL's free header may begin with the 3DF magic; the 3DF reading wins only where its
// chunk table fits the bytes, so both readers read such a file, alone and as a set.
TEST(StlReader, HeaderLikeThe3dfMagic) {
    tempFolder tmp;
    const std::string stl = mb::binaryStl(mb::square(), "3DF1 converted");
    // A 3DF of 184 bytes, the size a binary STL counting 2 triangles has: point 3's z holds
    // 2 in the bytes of that count. Chunks: 4 points and one triangle, 2 points, empty.
    std::string df = "3DF1";
    auto u32 = [&df](uint32_t v) { df.append(reinterpret_cast<const char*>(&v), 4); };
    // The z is passed as the bits of a double, so that a chosen integer can be placed in its
    // bytes.
    auto pt = [&df](double x, double y, uint64_t zBits) {
        double z;
        std::memcpy(&z, &zBits, 8);
        for (double c : {x, y, z}) df.append(reinterpret_cast<const char*>(&c), 8);
    };
    // The magic and the two counts take 12 bytes and each point 24, so the third point's z fills
    // bytes 76 to 83. Shifting 2 up by 32 bits puts it into bytes 80 to 83, where a binary STL has
    // its triangle count.
    u32(4), u32(1), pt(0, 0, 0), pt(1, 0, 0), pt(0, 1, uint64_t(2) << 32), pt(5, 5, 0), u32(0), u32(1), u32(2);
    u32(2), u32(0), pt(7, 0, 0), pt(8, 0, 0);
    u32(0), u32(0);
    // A binary STL of 2 triangles has 84 + 2 * 50 = 184 bytes. At another size the two readings
    // would no longer compete and the test would show nothing.
    ASSERT_EQ(df.size(), 184u);
    struct row {
        const char* name;
        std::string bytes;
        meshFileFormat format;
        size_t patches;
    };
    for (const row& r : {row{"binary STL", stl, meshFileFormat::stlBinary, 2}, row{"3DF", df, meshFileFormat::file3df, 1}}) {
        SCOPED_TRACE(r.name);
        meshReadInfo info;
        EXPECT_EQ(readText(r.bytes, 0, &info).nrOfPatches(), r.patches);
        EXPECT_EQ(info.format, r.format);
        // The set reader is given the same bytes through a real file, so that both ways in have to
        // settle on the same format.
        const mesh3dSet set = meshfactory::readMeshSetFromFile(tmp.file("f.bin", r.bytes), 0);
        ASSERT_GE(set.nrOfMeshes(), 1u);
        EXPECT_EQ(set.meshAt(0).nrOfPatches(), r.patches);
    }
}

TEST(StlReader, SquareKeepsCornersAndOrder) {
    // Points are numbered as the corners first use them. The second triangle brings only (0, 1, 0)
    // and takes up points 0 and 2 again, so it is {0, 2, 3}, whichever format the square came in.
    for (const std::string& bytes : {mb::binaryStl(mb::square()), mb::asciiStl(mb::square())}) {
        const mesh3d m = readText(bytes, 0);
        ASSERT_EQ(m.nrOfPoints(), 4u);
        EXPECT_EQ(m.pointAtTableOffset(0), point3d(0, 0, 0));
        EXPECT_EQ(m.pointAtTableOffset(1), point3d(1, 0, 0));
        EXPECT_EQ(m.pointAtTableOffset(2), point3d(1, 1, 0));
        EXPECT_EQ(m.pointAtTableOffset(3), point3d(0, 1, 0));
        EXPECT_EQ(m.patchAt(0), (indexedTrianglePatch3d{{0, 1, 2}}));
        EXPECT_EQ(m.patchAt(1), (indexedTrianglePatch3d{{0, 2, 3}}));
    }
}

TEST(StlReader, BadFilesTable) {
    auto sq = mb::square();
    std::string truncated = mb::binaryStl(sq);
    // Fifty bytes are one whole triangle record, so the file still ends cleanly between records
    // and only the count in the header gives it away: 134 bytes where 184 are due.
    truncated.resize(truncated.size() - 50);
    std::string solidTruncated = mb::binaryStl(sq, "solid name");
    // The same cut under a header that begins with "solid" gives another message: as the size does
    // not fit a binary file, the bytes are taken for text and the missing "endsolid" is reported.
    solidTruncated.resize(solidTruncated.size() - 50);
    std::string fourVertices = mb::asciiStl({sq[0]});
    fourVertices.insert(fourVertices.find("  endloop"), "   vertex 5 5 5\n");
    struct row { const char* name; std::string bytes; const char* reason; };
    const row rows[] = {
        {"empty", "", "the file is empty"},
        {"short garbage", std::string(50, 'x'), "50 bytes are too short"},
        {"blanks only", std::string(5000, ' '), "the file is not an STL or 3DF mesh"},
        {"blank lines, then no solid", std::string(100, '\n') + "facet normal 0 0 1\n", "the file is not an STL or 3DF mesh"},
        {"text of another kind", "<contour>\r\n0.5 0.5\n3.5 0.5\n3.5 3.5\n0.5 3.5\n</contour>\n" + std::string(60, '#'),
         "the file is not an STL or 3DF mesh"},
        {"binary header of text, cut short", mb::binaryStl(sq, std::string(80, 'x')).substr(0, 150),
         "the header counts 2 triangles (184 bytes), the file has 150 bytes"},
        {"truncated binary", truncated, "the header counts 2 triangles (184 bytes), the file has 134 bytes"},
        {"count bigger than the file", mb::binaryStl({}, "big", 0xFFFFFFFFll), "the header counts 4294967295 triangles"},
        {"binary NaN", withNonFinite(NAN), "triangle 2 has a coordinate that is not a finite number"},
        {"binary infinity", withNonFinite(-INFINITY), "triangle 2 has a coordinate that is not a finite number"},
        {"ascii NaN", "solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex nan 0 0\n",
         "line 5: a coordinate is not a finite number"},
        {"ascii infinity", "solid\nfacet normal 0 0 1 outer loop vertex 0 0 0\nvertex 1 0 0\nvertex 1 -inf 0",
         "line 4: a coordinate is not a finite number"},
        {"ascii out of range", "solid\nfacet normal 0 0 1 outer loop vertex 1e999 0 0", "line 2: a number is out of range"},
        {"ascii without endsolid", "solid a\r\n" + mb::asciiFacet(sq[0], "\r\n"), "line 9: the file ends without \"endsolid\""},
        {"ascii short vertex", "solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0\nvertex 1 0 0\n",
         "line 5: expected a number, found \"vertex\""},
        {"ascii four vertices", fourVertices, "line 7: expected \"endloop\", found \"vertex\""},
        {"ascii misspelt", "solid\nfacet normal 0 0 1\nouter lop\n", "line 3: expected \"loop\", found \"lop\""},
        {"ascii misspelt, lone CR", "solid a\rfacet normal 0 0 1\r\nouter lop\r", "line 3: expected \"loop\", found \"lop\""},
        {"ascii stray token", "solid\nfacets\n", "line 2: expected \"facet\" or \"endsolid\", found \"facets\""},
        {"ascii junk after endsolid", "solid\nendsolid\nsolidx\n",
         "line 3: expected \"solid\" or the end of the file, found \"solidx\""},
        {"ascii Ctrl-Z inside", "solid\nendsolid\n\x1A\n", "line 3: expected \"solid\" or the end of the file"},
        {"solid header, wrong size", solidTruncated, "line 1: the file ends without \"endsolid\""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string why = failureOf(r.bytes);
        // Searching backwards from position 0 can match only at the start, so the reason has to
        // begin the message while anything may follow it.
        EXPECT_EQ(why.rfind(r.reason, 0), 0u) << why;
    }
}

// Coordinates are checked a batch of triangles at a time and converted in the cache: every
// corner lands in its place, and a coordinate that is not finite is blamed on its own triangle
// wherever it sits among batches (256 triangles) and blocks (16384).
TEST(StlReader, EveryPlaceInABlockIsChecked) {
    // 16400 triangles fill one block of 16384 and leave 16 for a second one, which is also less
    // than a full batch.
    const uint32_t n = 16400;
    std::vector<mb::tri> tris(n);
    std::vector<point3d> corners;
    std::vector<indexedTrianglePatch3d> triples;
    for (uint32_t t = 0; t < n; ++t) {
        // Sixteenths on whole numbers of this size are exact in a float, and the corners of
        // different triangles differ, so one put in the wrong place shows up in the comparison.
        for (int k = 0; k < 9; ++k) tris[t].push_back(static_cast<float>(t) + k / 16.0f);
        for (int c = 0; c < 3; ++c) corners.emplace_back(tris[t][3 * c], tris[t][3 * c + 1], tris[t][3 * c + 2]);
        triples.push_back({{3 * t, 3 * t + 1, 3 * t + 2}});
    }
    const std::string bytes = mb::binaryStl(tris);
    // Without welding each corner stays a point of its own, in file order, so the points and index
    // triples can be written down directly.
    const mesh3d m = readText(bytes, meshfactory::noWelding);
    EXPECT_EQ(m.points(), corners);
    EXPECT_EQ(m.patches(), triples);
    // These are the first and last triangles of the first two batches, both sides of the border
    // between the blocks, and the very last triangle.
    for (uint32_t p : {0u, 255u, 256u, 511u, 16383u, 16384u, 16399u}) {
        SCOPED_TRACE(p);
        std::string bad = bytes;
        const float v = p % 2 ? -INFINITY : NAN;
        // The remainder by 9 moves the bad value about within the triangle: for triangle 255 it is
        // 3, the x of the second corner. Even triangles get a value that is not a number and odd
        // ones an infinity.
        std::memcpy(bad.data() + 84 + 50 * size_t(p) + 12 + 4 * (p % 9), &v, 4);
        const std::string why = failureOf(bad), reason = "triangle " + std::to_string(p + 1) + " has a coordinate";
        EXPECT_EQ(why.rfind(reason, 0), 0u) << why;
    }
}

TEST(StlReader, NamesAreNotLookedAt) {
    tempFolder tmp;
    // The bytes alone decide the format, so a wrong extension or none at all still reads.
    for (const char* name : {"a.stl", "b.STL", "c.Stl", "d.txt", "e"}) {
        const qx::file f = tmp.file(name, mb::binaryStl(mb::square()));
        EXPECT_EQ(meshfactory::readMeshFromFile(f, 0).nrOfPatches(), 2u) << name;
    }
    EXPECT_THROW(meshfactory::readMeshFromFile(tmp.file("missing.stl"), 0), qx::fileNotFoundException);
    EXPECT_THROW(meshfactory::readMeshFromFile(qx::file(tmp.q()), 0), qx::fileException); // a folder is no file
    // Nor is a named pipe: the open waited for ever for a writer.
    ASSERT_EQ(::mkfifo(tmp.at("pipe.stl").c_str(), 0600), 0);
    // Nobody writes to this pipe, so a reader that opens it the ordinary blocking way would hang
    // the test instead of failing it.
    EXPECT_THROW(meshfactory::readMeshFromFile(tmp.file("pipe.stl"), 0), qx::readFileException);
    try {
        meshfactory::readMeshFromFile(tmp.file("bad.stl", "solid\nfoo\n"), 0);
        FAIL();
    } catch (const qx::readFileException& e) {
        EXPECT_NE(e.text().toUtf8().find(tmp.at("bad.stl")), std::string::npos) << e.what();
        ASSERT_NE(e.cause(), nullptr);
        // The chain is the read error, which names the file, and its cause, which tells what is
        // wrong in it.
        EXPECT_EQ(e.chain().size(), 2u);
    }
}

TEST(StlWelding, Table) {
    struct row {
        const char* name;
        std::vector<mb::tri> tris;
        double tol;
        std::vector<point3d> points;
        size_t patches;
    };
    // Corners are taken in file order and each goes to the earliest point within the tolerance.
    // With tolerance 1, a corner at 0.8 joins the point at 0, and one at 1.6 then makes a new
    // point: it is 0.8 from that corner but 1.6 from the point. Likewise 0.9 goes to 0 although
    // 1.5 is nearer. A triangle left with two equal corners is dropped, and a point that no other
    // triangle uses goes with it.
    const row rows[] = {
        {"tolerance 0 keeps near points apart", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1e-7f, 0, 0, 1, 0, 0, 0, 0, 1}}, 0,
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1e-7f, 0, 0}, {0, 0, 1}}, 2},
        {"minus zero is zero", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {-0.0f, -0.0f, 0, 1, 0, 0, 0, 0, 1}}, 0,
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 2},
        {"within the tolerance, the first wins", {{1e-7f, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 1}}, 1e-6,
         {{1e-7f, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 2},
        {"compares with welded points, not corners", {{0, 0, 0, 0.8f, 0, 0, 0, 5, 0}, {0.8f, 0, 0, 1.6f, 0, 0, 0, 0, 5}},
         1, {{0, 0, 0}, {1.6f, 0, 0}, {0, 0, 5}}, 1},
        {"the earliest, not the nearest", {{0, 0, 0, 1.5f, 0, 0, 0, 5, 0}, {0.9f, 0, 0, 0, 0, 5, 0, -5, 0}}, 1,
         {{0, 0, 0}, {1.5f, 0, 0}, {0, 5, 0}, {0, 0, 5}, {0, -5, 0}}, 2},
        {"exactly at the tolerance welds", {{0, 0, 0, 3, 0, 0, 0, 3, 0}, {0.5f, 0, 0, 3, 0, 0, 0, 0, 3}}, 0.5,
         {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}}, 2},
        {"collapsed triangles go", {{0, 0, 0, 0.001f, 0, 0, 0, 0.001f, 0}, {0, 0, 0, 1, 0, 0, 0, 1, 0}}, 0.01,
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1},
        {"a point only collapsed triangles used goes", {{0, 0, 0, 0, 0, 0, 9, 9, 9}, {1, 0, 0, 0, 1, 0, 0, 0, 0}}, 0,
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 1},
        {"the same when welded away", {{5, 5, 5, 5.001f, 5, 5, 5, 5.001f, 5}, {1, 0, 0, 0, 1, 0, 0, 0, 0}}, 0.01,
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 1},
        {"no welding", mb::square(), meshfactory::noWelding,
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both formats have to give the same points, so the rule cannot depend on whether the
        // corners arrive as floats or as text.
        for (const std::string& bytes : {mb::binaryStl(r.tris), mb::asciiStl(r.tris)}) {
            const mesh3d m = readText(bytes, r.tol);
            EXPECT_EQ(m.points(), r.points);
            EXPECT_EQ(m.nrOfPatches(), r.patches);
        }
    }
}

// A point is its first corner bit for bit: the sign of a zero and the smallest subnormals come
// through; equal keys (-0 and +0) still weld. Grid cells are four tolerances wide, so at 0.25
// the corners at whole numbers sit on cell borders.
TEST(StlWelding, PointsKeepTheirFirstCornersBits) {
    constexpr float tiny = 1.401298464e-45f; // the smallest subnormal float
    struct row {
        const char* name;
        std::vector<mb::tri> tris;
        double tol;
        std::vector<point3d> points;
    };
    // At 0.25 the cells are 1 wide. The corner at 0.75 lies in the cell below the point at 1 but
    // exactly one tolerance away, so it has to be found across the border; 4.25 and 3.75 reach the
    // point at 4 from inside its cell and from the one below.
    const row rows[] = {
        {"minus zero first", {{-0.0f, -0.0f, -0.0f, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 1}}, 0,
         {{-0.0, -0.0, -0.0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"minus zero first, welding", {{-0.0f, 0, -0.0f, 1, 0, 0, 0, 1, 0}, {0, -0.0f, 0, 1, 0, 0, 0, 0, 1}}, 0.01,
         {{-0.0, 0, -0.0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"subnormals are apart at 0", {{tiny, 0, 0, 1, 0, 0, 0, 1, 0}, {-tiny, 0, 0, 0, 0, 0, 0, 0, 1}}, 0,
         {{tiny, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-tiny, 0, 0}, {0, 0, 0}, {0, 0, 1}}},
        {"subnormals weld", {{tiny, 0, 0, 1, 0, 0, 0, 1, 0}, {-tiny, 0, 0, 0, 0, 1, 0, 1, 0}}, 0.01,
         {{tiny, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"across cell borders",
         {{1, 0, 0, 5, 0, 0, 5, 5, 0}, {0.75f, 0, 0, 5, 0, 0, -1, 4, 0}, {-1, 4.25f, 0, 1.25f, 0, 0, 2, 2, 2},
          {-1, 3.75f, 0, 5, 5, 0, 2, 2, 2}},
         0.25, {{1, 0, 0}, {5, 0, 0}, {5, 5, 0}, {-1, 4, 0}, {2, 2, 2}}},
    };
    // Comparing doubles takes -0 and +0 as equal, which would hide a lost sign, so the bits are
    // compared as integers.
    const auto bitsOf = [](const std::vector<point3d>& pts) {
        std::vector<uint64_t> b;
        for (const point3d& p : pts)
            for (int a = 0; a < 3; ++a) {
                const double v = p[a];
                uint64_t u;
                std::memcpy(&u, &v, 8);
                b.push_back(u);
            }
        return b;
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        for (const std::string& bytes : {mb::binaryStl(r.tris), mb::asciiStl(r.tris)})
            EXPECT_EQ(bitsOf(readText(bytes, r.tol).points()), bitsOf(r.points));
    }
}

// The welding rule by brute force: each corner to the earliest point within the tolerance.
TEST(StlWelding, MatchesBruteForce) {
    std::mt19937 rng(7);
    // At 1e6 neighbouring floats are 0.0625 apart, so the steps of 0.02 in x collapse onto a few
    // values, and corners there are either equal in x or farther apart than the small tolerances.
    for (double offset : {0.0, 1e6}) {
        for (double tol : {0.0, 1e-3, 0.01, 0.05, 0.3}) {
            std::uniform_int_distribution<int> pick(0, 40);
            // A spread of about half the tolerance puts many pairs just inside it and many just
            // outside. Tolerance 0 borrows the spread of 0.01, since a normal distribution needs
            // one above 0.
            std::normal_distribution<double> jitter(0, 0.6 * (tol > 0 ? tol : 0.01));
            std::vector<mb::tri> tris;
            for (int t = 0; t < 700; ++t) {
                mb::tri tr;
                for (int k = 0; k < 3; ++k) {
                    const int c = pick(rng);
                    // A third of the 41 places are used without jitter, so exact repeats occur; at
                    // tolerance 0 nothing else would weld.
                    const bool exact = (c % 3) == 0;
                    tr.push_back(float(offset + (c % 7) * 0.02 + (exact ? 0 : jitter(rng))));
                    tr.push_back(float((c / 7) * 0.02 + (exact ? 0 : jitter(rng))));
                    tr.push_back(float(exact ? 0 : jitter(rng)));
                }
                tris.push_back(tr);
            }
            std::vector<point3d> pts;
            std::vector<indexedTrianglePatch3d> patches;
            for (const auto& tr : tris) {
                indexedTrianglePatch3d p;
                for (int k = 0; k < 3; ++k) {
                    // The model takes the corner from the stored floats, not from the doubles
                    // before rounding, so it measures the same distances as the reader.
                    const point3d c(tr[3 * k], tr[3 * k + 1], tr[3 * k + 2]);
                    uint32_t found = UINT32_MAX;
                    // The search stops at the first hit, which makes it the earliest point and not
                    // the nearest. The comparison includes a distance of exactly the tolerance.
                    for (uint32_t i = 0; i < pts.size() && found == UINT32_MAX; ++i)
                        if ((pts[i] - c).lengthSquared() <= tol * tol) found = i;
                    if (found == UINT32_MAX) {
                        found = uint32_t(pts.size());
                        pts.push_back(c);
                    }
                    p.idx[k] = found;
                }
                // The triangle is judged only after its corners have made their points: those of a
                // dropped triangle still catch later corners.
                if (p[0] != p[1] && p[1] != p[2] && p[0] != p[2]) patches.push_back(p);
            }
            // This has to wait until the last corner is welded. Removing points earlier would
            // change which point a later corner finds.
            keepUsedPoints(pts, patches);
            const mesh3d m = readText(mb::binaryStl(tris), tol);
            EXPECT_EQ(m.points(), pts) << "offset " << offset << " tol " << tol;
            EXPECT_EQ(m.patches(), patches) << "offset " << offset << " tol " << tol;
        }
    }
}

// The same rule far from the origin, in doubles through ASCII STL: where a coordinate is
// billions of grid cells out (the cells' numbers round), and beyond 2^52 cells (a coordinate's
// own bits name its cell).
TEST(StlWelding, MatchesBruteForceFarOut) {
    struct row {
        double offset, tol;
    };
    // With cells four tolerances wide the first two rows lie 2.5e12 and 7.5e12 cells out. The
    // others are beyond 2^52, about 4.5e15: 1e12 / 4e-6 is already 2.5e17. There doubles are so
    // far apart that the steps in x and y vanish and the corners differ only in z.
    const row rows[] = {{1e7, 1e-6}, {-3e9, 1e-4}, {1e12, 1e-6}, {-1e300, 1e-3}};
    std::mt19937 rng(11);
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "offset " << r.offset << " tol " << r.tol);
        std::uniform_int_distribution<int> pick(0, 30);
        std::normal_distribution<double> jitter(0, 0.6 * r.tol);
        std::string text = "solid far\n";
        std::vector<point3d> pts;
        std::vector<indexedTrianglePatch3d> patches;
        for (int t = 0; t < 300; ++t) {
            indexedTrianglePatch3d p;
            text += "facet normal 0 0 1\nouter loop\n";
            for (int k = 0; k < 3; ++k) {
                const int c = pick(rng);
                const bool exact = (c % 3) == 0;
                const point3d at(r.offset + (c % 6) * 2 * r.tol + (exact ? 0 : jitter(rng)),
                                 r.offset + (c / 6) * 2 * r.tol + (exact ? 0 : jitter(rng)), exact ? 0 : jitter(rng));
                char line[128];
                // Seventeen significant digits bring a double back exactly, so the reader sees the
                // same corners as the model. Three such numbers need at most 24 characters each
                // and fit the buffer.
                std::snprintf(line, sizeof line, "vertex %.17g %.17g %.17g\n", at.x(), at.y(), at.z());
                text += line;
                uint32_t found = UINT32_MAX;
                for (uint32_t i = 0; i < pts.size() && found == UINT32_MAX; ++i)
                    if ((pts[i] - at).lengthSquared() <= r.tol * r.tol) found = i;
                if (found == UINT32_MAX) {
                    found = uint32_t(pts.size());
                    pts.push_back(at);
                }
                p.idx[k] = found;
            }
            text += "endloop\nendfacet\n";
            if (p[0] != p[1] && p[1] != p[2] && p[0] != p[2]) patches.push_back(p);
        }
        // Far out the corners could all fall together, and the comparison below would then hold
        // with almost nothing to weld.
        EXPECT_GT(pts.size(), 1u);
        keepUsedPoints(pts, patches);
        const mesh3d m = readText(text + "endsolid far\n", r.tol);
        EXPECT_EQ(m.points(), pts);
        EXPECT_EQ(m.patches(), patches);
    }
}

// Corners that come back long after their first use, among many others: at tolerance 0 each
// must still find the point it made, in first-use order, checked against an ordered map.
TEST(StlWelding, LateRepeatsFindTheirPoint) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-50, 50);
    // 36,000 corners are drawn from 16,000 points, a little over two draws a point, so the repeats
    // are spread widely among other corners.
    std::vector<point3d> pool(16000);
    // The coordinates are floats held as doubles, so turning them back into floats for the file
    // loses nothing and the map's keys equal what is read.
    for (point3d& p : pool) p = point3d(coord(rng), coord(rng), coord(rng));
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    std::vector<mb::tri> tris(12000);
    std::map<std::tuple<double, double, double>, uint32_t> seen;
    std::vector<point3d> pts;
    std::vector<indexedTrianglePatch3d> patches;
    for (mb::tri& tr : tris) {
        indexedTrianglePatch3d t;
        for (int k = 0; k < 3; ++k) {
            const point3d& c = pool[pick(rng)];
            for (int a = 0; a < 3; ++a) tr.push_back(float(c[a]));
            // An insertion changes nothing when the key is there already, so the entry keeps the
            // number of the first use. For a new key the number is the size before the point is
            // added.
            const auto [it, added] = seen.emplace(std::make_tuple(c.x(), c.y(), c.z()), uint32_t(pts.size()));
            if (added) pts.push_back(c);
            t.idx[k] = it->second;
        }
        if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) patches.push_back(t);
    }
    keepUsedPoints(pts, patches);
    const mesh3d m = readText(mb::binaryStl(tris), 0);
    EXPECT_EQ(m.points(), pts);
    EXPECT_EQ(m.patches(), patches);
}

// Corners near the nodes of a unit lattice, each node in four fixed variants a few hundredths
// apart, drawn late and often among thousands of others. At 0.1 a node's variants weld into the
// first one drawn (no other node is near); at 0 every variant is a point of its own. Signed
// zeros stand at the nodes on the planes x = 0 and y = 0. The dropped count comes out as well.
TEST(StlWelding, LatticeVariantsWeldToTheFirstDrawn) {
    constexpr int kSide = 20, kVariants = 4;
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> node(0, kSide * kSide * kSide - 1), variant(0, kVariants - 1);
    // Two variants of a node differ by at most 0.04 on an axis, so by less than 0.07 in all, which
    // is inside the tolerance of 0.1. Variants of other nodes are at least 0.96 away. A wider
    // jitter would break the simple model below.
    std::uniform_real_distribution<float> jitter(-0.02f, 0.02f);
    std::vector<point3d> at(kSide * kSide * kSide * kVariants);
    for (size_t i = 0; i < at.size(); ++i) {
        // The index is four times the node plus the variant, and the node is x + 20 * y + 400 * z.
        // Index 1687 is variant 3 of node 421, which stands at (1, 1, 1).
        const int n = int(i / kVariants), v = int(i % kVariants);
        const float x = float(n % kSide), y = float(n / kSide % kSide), z = float(n / (kSide * kSide));
        at[i] = v == 0 ? point3d(x == 0 ? -0.0f : x, y == 0 ? -0.0f : y, z)
                       : point3d(x + jitter(rng), y + jitter(rng), z + jitter(rng));
    }
    // The draws are kept, three to a triangle, so that both tolerances are judged on the same
    // corners.
    std::vector<size_t> drawn;
    std::vector<mb::tri> tris(12000);
    for (mb::tri& tr : tris)
        for (int k = 0; k < 3; ++k) {
            drawn.push_back(size_t(node(rng)) * kVariants + size_t(variant(rng)));
            for (int a = 0; a < 3; ++a) tr.push_back(float(at[drawn.back()][a]));
        }
    for (const double tol : {0.0, 0.1}) {
        SCOPED_TRACE(tol);
        std::map<size_t, uint32_t> pointOf;
        std::vector<point3d> pts;
        std::vector<indexedTrianglePatch3d> patches;
        for (size_t c = 0; c < drawn.size(); c += 3) {
            indexedTrianglePatch3d t;
            for (int k = 0; k < 3; ++k) {
                // The key stands for what has to weld: the node at 0.1, the single variant at 0.
                // Index 1687 thus becomes node 421 or stays as it is.
                const size_t key = tol > 0 ? drawn[c + k] / kVariants : drawn[c + k];
                const auto [it, added] = pointOf.emplace(key, uint32_t(pts.size()));
                // The point takes the place of the variant drawn first, which need not be the node
                // itself.
                if (added) pts.push_back(at[drawn[c + k]]);
                t.idx[k] = it->second;
            }
            if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) patches.push_back(t);
        }
        keepUsedPoints(pts, patches);
        meshReadInfo info;
        const mesh3d m = readText(mb::binaryStl(tris), tol, &info);
        EXPECT_EQ(m.points(), pts);
        EXPECT_EQ(m.patches(), patches);
        // The patches here are those the model kept, so the rest of the file's triangles must be
        // what the reader says it dropped.
        EXPECT_EQ(info.droppedTriangles, tris.size() - patches.size());
    }
}

TEST(StlReader, BadToleranceIsRefused) {
    // The bytes are a good file, so the tolerance alone has to cause the refusal. Comparisons with
    // a value that is not a number are false, and nothing would weld without a word.
    EXPECT_THROW(readText(mb::binaryStl(mb::square()), std::nan("")), qx::exception);
}

TEST(StlWriter, RoundTripAndReplace) {
    tempFolder tmp;
    // The source is itself read from floats and numbered by first use, so writing it as floats and
    // reading it back at 0 can give the same points and indices exactly.
    const mesh3d src = readText(mb::binaryStl({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0.5f, 0, 1, 0}}), 0);
    // The file exists with other content, so the write has to replace it and not just create it.
    const qx::file out = tmp.file("out.stl", "old");
    meshfactory::writeMeshToStl(src, out);
    meshReadInfo info;
    const mesh3d back = meshfactory::readMeshFromFile(out, 0, &info);
    EXPECT_EQ(info.format, meshFileFormat::stlBinary);
    EXPECT_EQ(back.points(), src.points());
    EXPECT_EQ(back.patches(), src.patches());

    // A folder in the way: the write fails and leaves it alone, with no temporary file behind.
    qx::directory(tmp.q() + u"/dir").create();
    EXPECT_THROW(meshfactory::writeMeshToStl(src, qx::file(tmp.q() + u"/dir")), qx::writeFileException);
    EXPECT_TRUE(qx::directory(tmp.q() + u"/dir").exists());
    // The one file left is the mesh written above; a temporary file from the failed write would
    // make it two.
    EXPECT_EQ(qx::directory(tmp.q()).fileIt().count(), 1u);
}

TEST(StlWriter, CornersBeyondTheFloatRangeAreRefused) {
    tempFolder tmp;
    // This is the largest finite float written as a double, so it converts without loss and marks
    // the last value that may be written.
    const double kFloatMax = 3.4028234663852886e38;
    const struct {
        double x;
        bool written;
    } cases[] = {{kFloatMax, true}, {-kFloatMax, true}, {1e39, false}, {-1e300, false}, {std::nan(""), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        // The mesh is built directly from doubles, since a binary file could not hold the values
        // beyond the float range.
        const mesh3d src({{0, 0, 0}, {c.x, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
        // Each case puts the old content back first, so a refused write can be seen to have left
        // it untouched.
        const qx::file out = tmp.file("out.stl", "old");
        if (c.written) {
            meshfactory::writeMeshToStl(src, out);
            EXPECT_EQ(meshfactory::readMeshFromFile(out, 0).points(), src.points());
        } else {
            // Written as infinite, the file would not read back: the old file stays, alone.
            EXPECT_THROW(meshfactory::writeMeshToStl(src, out), qx::writeFileException);
            EXPECT_EQ(tmp.read("out.stl"), "old");
            EXPECT_EQ(qx::directory(tmp.q()).fileIt().count(), 1u);
        }
    }
}
