// Margin lines per tooth, the polyline reader, border lines of dentures, emergence removal.
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include "caseFolder.h"
#include "partFields.h"
#include "qxDentalpart/partType.h"
#include "qxGeo/meshTopology.h"
#include "qxGeo/meshfactory.h"
#include "qxGeo/polylineMatcher.h"
#include "qxappBase/appGlobals.h"
#include "realdata.h"

using namespace qxdental;

namespace {

// A polyline element of `count` points on a unit circle.
std::string poly(const char* name, int count = 4) {
    std::string s = std::string("<") + name + ">";
    // Steps of 1.5 rad bring four points to 4.5 rad, short of a full turn. First and last point
    // therefore differ, and the reader has to close the line itself: four points written become
    // five read.
    for (int k = 0; k < count; ++k) s += vec("Vec3", std::cos(k * 1.5), std::sin(k * 1.5), 0);
    return s + "</" + name + ">";
}

// A loaded case with a part made from `stl`; lines come from createMarginLine.
struct marginCase {
    // Members are destroyed in reverse order, so the folder, declared first, goes after the loader
    // and the part that were made from files in it.
    caseFolder c;
    qx::refPtr<partLoaderExocad> loader = newLoader();
    qx::refPtr<part> p;
    // The order matters: the STL is set first, then the construction info is matched against it,
    // and the part is created last. `entryInner` lands inside the same entry as tooth 11, which is
    // where a test puts values such as PartType that steer the later margin line.
    explicit marginCase(const std::string& stl, const std::string& entryInner = "") {
        loader->setFile(c.stl(stl));
        loader->loadConstructionInfo(c.ci("c.constructioninfo", caseFolder::entry(stl, caseFolder::teeth({"11"}) +
                                                                                        entryInner)));
        loader->createPart(p, 0, false);
    }
    void margin(const std::string& toothInner, bool flag = false) {
        // The three trailing flags stay false, so that `flag` is the one input varied besides the
        // XML. The Number 11 in the tooth element agrees with the tooth of the entry written by
        // the constructor.
        const bool no = false;
        loader->createMarginLine(element("<Tooth><Number>11</Number>" + toothInner + "</Tooth>"), p, flag, no, no, no);
    }
};

// A plain copy of what the tests compare, so that a whole list of lines can be checked with one
// EXPECT_EQ and printed when it differs.
struct lineFacts {
    int type;
    bool hasDirection;
    qxGeo::vector3d direction;
    bool undercut;
    bool operator==(const lineFacts&) const = default;
};

// The order of the part's lines is kept, so a comparison also fixes the order in which they are
// created: an implant gives its type 8 line before its type 4 line.
std::vector<lineFacts> facts(const part& p) {
    std::vector<lineFacts> out;
    // A line without an insertion direction shows up as the null vector, and `hasDirection` is
    // derived from that.
    for (const auto& l : p.prepLines())
        out.push_back({l->preparationType(), l->insertionDirection() != qxGeo::vector3d(), l->insertionDirection(),
                       l->undercut()});
    return out;
}

// Lets gtest print readable values. It is found by argument lookup because it stands in the same
// namespace as lineFacts. `hasDirection` is not printed, since a null vector already shows it.
std::ostream& operator<<(std::ostream& o, const lineFacts& f) {
    return o << "{" << f.type << " (" << f.direction.x() << " " << f.direction.y() << " " << f.direction.z() << ") "
             << f.undercut << "}";
}

} // namespace

// Reconstruction type, STL name and entry values together pick the branch. An axis of (0, 0, 1)
// mostly comes out negated, while the type 32 lines keep its sign. The flag shows up as undercut
// just on lines that also have a direction: "standard without axis" passes true and still expects
// false.
TEST(MarginLines, Branches) {
    const qxGeo::vector3d z(0, 0, 1), none;
    struct row {
        const char* what;
        const char* stl;
        // `tooth` goes into the Tooth element given to createMarginLine, `entry` into the
        // construction info loaded before it. The same kind of value is looked for in one place or
        // the other, so moving it between the two changes the row.
        std::string tooth;
        std::string entry;
        bool biteSplint;
        std::vector<lineFacts> lines;
    };
    // For implants axisscrew opens the way to a direction, but AxisImplant supplies it when both
    // exist: with (1, 0, 0) and (0, 0, 1) the result is -z. AxisImplant alone gives none. For post
    // and core the estimate is negated but not normalised, (0, 0, 2) becoming (0, 0, -2), and a
    // null estimate counts as no direction. A margin of a single point creates no line.
    const row rows[] = {
        {"reduced inlay", "c_11_overpress.stl", "<ReconstructionType>ReducedInlay</ReconstructionType>" +
                                                    vec("axis", 0, 0, 1) + poly("margin"),
         "", true, {{2, true, -z, false}}},
        {"offesetinlay without axis", "c_11.stl", "<ReconstructionType>offesetinlay</ReconstructionType>" + poly("margin"),
         "", false, {{2, false, none, false}}},
        {"veneer without extended types: standard", "c_11.stl",
         "<ReconstructionType>Veneer</ReconstructionType>" + vec("axis", 0, 0, 1) + poly("margin"), "", true,
         {{1, true, -z, true}}},
        {"prosthetic tooth", "c_11.stl",
         "<ReconstructionType>ProstheticTooth</ReconstructionType>" + vec("axisprostheticbasepocket", 0, 0, 1) +
             poly("prostheticbasepocketmargin") + vec("axisprostheticbase", 0, 0, 1) + poly("prostheticbasemargin"),
         "", true, {{32, true, z, false}, {1, true, -z, false}}},
        {"prosthetic tooth of a bridge: standard", "c_11_bridge_cad.stl",
         "<ReconstructionType>ProstheticTooth</ReconstructionType>" + poly("prostheticbasemargin") + poly("margin"),
         "", false, {{1, false, none, false}}},
        {"overpress without the coping value", "c_11_Overpress.stl",
         "<ReconstructionType>crown</ReconstructionType>" + vec("axisoverpress", 0, 0, 1) + poly("marginoverpress"),
         "", false, {{2, true, -z, false}}},
        {"implant with AxisImplant", "c_11.stl",
         "<ReconstructionType>crown</ReconstructionType>" + vec("AxisImplant", 0, 0, 1) + vec("axisscrew", 1, 0, 0) +
             poly("marginemergenceprofile") + poly("marginimplantgeometry"),
         "<PartType>abutment</PartType>", false, {{8, true, -z, false}, {4, true, -z, false}}},
        {"implant with axisscrew only", "c_11.stl",
         "<ImplantType>WithoutAbutment</ImplantType><ReconstructionType>crown</ReconstructionType>" +
             vec("axisscrew", 0, 0, 1) + poly("marginemergenceprofile"),
         "", false, {{8, true, -z, false}}},
        {"implant without axisscrew: no directions", "c_11.stl",
         "<ReconstructionType>crown</ReconstructionType>" + vec("AxisImplant", 0, 0, 1) +
             poly("marginemergenceprofile") + poly("marginimplantgeometry") + poly("MarginThimbleCrown") +
             vec("AxisThimbleCrownBottom", 0, 0, 1),
         "<PartType>Abutment</PartType>", true, {{8, false, none, false}, {4, false, none, false}, {32, true, z, true}}},
        {"post and core", "c_11.stl", "<ReconstructionType>crown</ReconstructionType>" + poly("MarginEndoCrownPost"),
         "<PartType>postandcore</PartType>" + vec("EstimatedDirectionForCAM", 0, 0, 2), false,
         {{2, true, qxGeo::vector3d(0, 0, -2), false}}},
        {"post and core, null estimate", "c_11.stl",
         "<ReconstructionType>crown</ReconstructionType>" + poly("MarginEndoCrownPost"),
         "<PartType>postandcore</PartType>" + vec("EstimatedDirectionForCAM", 0, 0, 0), false, {{2, false, none, false}}},
        {"thimble substructure", "c_11.stl",
         "<ReconstructionType>crown</ReconstructionType>" + poly("MarginThimbleCrown") + poly("margin"),
         "<IsThimbleSubstructureDesign>true</IsThimbleSubstructureDesign>", true, {{32, false, none, false}}},
        {"thimble suprastructure", "c_11.stl",
         "<ReconstructionType>crown</ReconstructionType>" + poly("margin") + vec("AxisThimbleCrownBottom", 0, 0, 1),
         "<IsThimbleSuprastructureDesign>true</IsThimbleSuprastructureDesign>", true, {{1, true, -z, true}}},
        {"standard without axis", "c_11.stl", "<ReconstructionType>crown</ReconstructionType>" + poly("margin"), "",
         true, {{1, false, none, false}}},
        {"standard, one point", "c_11.stl", "<ReconstructionType>crown</ReconstructionType>" + poly("margin", 1), "",
         false, {}},
    };
    for (const row& r : rows) {
        // createMarginLine adds to the part it is given, so each row needs a new one or the lines
        // would pile up.
        marginCase m(r.stl, r.entry);
        m.margin(r.tooth, r.biteSplint);
        EXPECT_EQ(facts(*m.p), r.lines) << r.what;
    }
}

TEST(MarginLines, VeneerAndOverpressSettings) {
    const std::string veneer = "<ReconstructionType>veneer</ReconstructionType>" + poly("margin");
    // Set before the case is built and emptied after the margin call, so that both creating the
    // part and creating the line see type 17. With it a veneer gives type 2; the same
    // reconstruction type falls to the standard type 1 in the Branches test, where the set is
    // empty.
    partTypeSet::setExtendedParttypes({17});
    marginCase a("c_11.stl");
    a.margin(veneer, true);
    partTypeSet::setExtendedParttypes({});
    EXPECT_EQ(facts(*a.p), (std::vector<lineFacts>{{2, false, {}, false}}));

    const std::string over = "<ReconstructionType>x</ReconstructionType>" + poly("marginoverpress");
    // "COPING" gives type 1 and "coping " type 2: the value is compared without case, but blanks
    // are not trimmed. An empty value behaves like an unset one. The first pair is spelled out
    // because the element type of the braced list is deduced from it.
    for (const auto& [value, type] : {std::pair{"COPING", 1}, {"coping ", 2}, {"", 2}}) {
        appGlobals::instance().setValue(u"margin_overpress", u16(value));
        marginCase m("c_11_overpress.stl");
        m.margin(over);
        // ASSERT rather than EXPECT, as the next statement indexes the first line.
        ASSERT_EQ(m.p->prepLines().size(), 1u);
        EXPECT_EQ(m.p->prepLines()[0]->preparationType(), type) << value;
    }
    // The globals are shared by the whole test program, so the setting must not stay behind for
    // other overpress cases, which expect it to be absent.
    appGlobals::instance().clear();
}

// The abutment top axis is negated with its length kept, 0.5 becoming -0.5, and one of length
// 0.00005 is treated as no axis. The post and core axis is taken with its sign as it stands. None
// of these teeth has a margin, so the direction does not depend on a line being created.
TEST(MarginLines, OcclusalDirections) {
    struct row { const char* what; std::string entry; std::string tooth; qxGeo::vector3d expected; };
    const row rows[] = {
        {"abutment top too short", "<PartType>abutment</PartType>", vec("AxisAbutmentTop", 0, 0, 0.00005), {}},
        {"abutment top", "<PartType>abutment</PartType>", vec("AxisAbutmentTop", 0, 0, 0.5), {0, 0, -0.5}},
        {"post and core", "<PartType>postandcore</PartType>", vec("AxisEndoCrownPost", 0, 0.5, 0), {0, 0.5, 0}},
        {"standard sets none", "", vec("AxisAbutmentTop", 0, 0, 1), {}},
    };
    for (const row& r : rows) {
        marginCase m("c_11.stl", r.entry);
        m.margin("<ReconstructionType>crown</ReconstructionType>" + r.tooth);
        EXPECT_EQ(m.p->occlusalDirection(), r.expected) << r.what;
    }
}

TEST(MarginLines, PolylineReader) {
    // The same object is passed to every read. The counts 3, 4 and 5 that follow show that a
    // successful read replaces the earlier points instead of adding to them.
    qx::sharedPtr<qxGeo::polyline3d> out = qx::makeShared<qxGeo::polyline3d>();
    const qxGeo::polyline3d* before = out.get();
    readPolyline(element(poly("m", 1)), out);
    EXPECT_EQ(out.get(), before);  // one point: untouched
    readPolyline(element(poly("m", 2)), out);
    EXPECT_EQ(out->nrOfPoints(), 3u);  // two points are closed
    // Four points whose last repeats the first. The unknown element after them must be passed
    // over, and the lower-case "vec3" is read just as the "Vec3" that poly writes.
    const std::string square = "<m>" + vec("vec3", 0, 0, 0) + vec("vec3", 1, 0, 0) + vec("vec3", 1, 1, 0) +
                               vec("vec3", 0, 0, 0) + "<other/></m>";
    readPolyline(element(square), out);
    EXPECT_EQ(out->nrOfPoints(), 4u);  // ends agree: not closed again
    readPolyline(element(poly("m", 4)), out);
    EXPECT_EQ(out->nrOfPoints(), 5u);
    marginCase m("c_11.stl");
    // Caught by hand because EXPECT_THROW alone would not let the test look into the exception:
    // its "Node" parameter has to name the coordinate that failed, not the margin around it.
    try {
        m.margin("<ReconstructionType>crown</ReconstructionType><margin>" + vec("vec3", 0, 0, 0) +
                 "<vec3><x>1</x><y>b</y><z>0</z></vec3></margin>");
        FAIL();
    } catch (const qx::invalidXMLNodeError& e) {
        EXPECT_EQ(*e.message().params().find(u"Node"), u"y");
    }
    // This tooth has no ReconstructionType, which every other tooth in these tests carries.
    EXPECT_THROW(m.margin("<margin/>"), qx::missingXMLNodeError);
}

namespace {

// An open grid of n x n quads in the plane: one boundary loop of 4n edges.
qx::sharedPtr<qxGeo::mesh3d> grid(int n, double shiftX = 0) {
    auto m = qx::makeShared<qxGeo::mesh3d>();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) m->addPoint({i + shiftX, double(j), 0});
    // Points are stored row by row, so (i, j) has index j * (n + 1) + i. In a 2 x 2 grid the far
    // corner (2, 2) is 2 * 3 + 2 = 8, a number the test with touching grids relies on.
    auto at = [&](int i, int j) { return uint32_t(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Both triangles run the same way round and share the diagonal. Inner edges thus
            // belong to two triangles and outer ones to a single triangle, which is what makes
            // them the border.
            m->addPatch({{at(i, j), at(i + 1, j), at(i + 1, j + 1)}});
            m->addPatch({{at(i, j), at(i + 1, j + 1), at(i, j + 1)}});
        }
    return m;
}

qx::sharedPtr<qxGeo::mesh3d> joined(const qxGeo::mesh3d& a, const qxGeo::mesh3d& b) {
    // Works on a copy, so `a` stays as it was. The points of `b` are added as separate ones.
    auto m = qx::makeShared<qxGeo::mesh3d>(a);
    m->addMesh(b);
    return m;
}

} // namespace

// The walk starts at the smallest index on the border, point 0. Its border neighbours in a 3 x 3
// grid are 1 and 4, and it goes to 1, that is to (1, 0, 0). This makes start and direction
// repeatable for the same mesh.
TEST(BorderLines, OneLoopFromTheSmallestEdge) {
    qxGeo::polyline3d line;
    ASSERT_TRUE(partLoaderExocad::findBoundary(grid(3), line));
    ASSERT_EQ(line.nrOfPoints(), 13u);  // m + 1 for m = 12 edges
    EXPECT_EQ(line.pointAt(0), qxGeo::point3d(0, 0, 0));
    EXPECT_EQ(line.pointAt(1), qxGeo::point3d(1, 0, 0));  // towards the smaller neighbour index
    EXPECT_EQ(line.pointAt(12), line.pointAt(0));
    EXPECT_EQ(line.length(), 12);

    // Closed and empty meshes have no border.
    auto tetra = qx::makeShared<qxGeo::mesh3d>(
        std::vector<qxGeo::point3d>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        std::vector<qxGeo::indexedTrianglePatch3d>{{{0, 2, 1}}, {{0, 1, 3}}, {{1, 2, 3}}, {{0, 3, 2}}});
    // Every edge of the tetrahedron belongs to two triangles, so nothing is left for a border.
    // `line` still holds the grid's loop, which the check below uses to show that a failed search
    // leaves the output alone.
    EXPECT_FALSE(partLoaderExocad::findBoundary(tetra, line));
    EXPECT_FALSE(partLoaderExocad::findBoundary(qx::makeShared<qxGeo::mesh3d>(), line));
    EXPECT_EQ(line.nrOfPoints(), 13u);  // untouched
}

TEST(BorderLines, SeveralLoopsGiveTheLongestSimpleLoop) {
    qxGeo::polyline3d line;
    // Apart: a 2 x 2 and a 3 x 3 grid.
    ASSERT_TRUE(partLoaderExocad::findBoundary(joined(*grid(2), *grid(3, 10)), line));
    // The loops have 8 and 12 edges. The longer one is taken although the smaller grid comes first
    // in the mesh, and 12 edges give 13 points with the closing one.
    EXPECT_EQ(line.nrOfPoints(), 13u);
    EXPECT_EQ(line.length(), 12);
    // Touching in one corner: the 2 x 2 grid's (2, 2) is the 3 x 3 grid's first point.
    auto touching = grid(2);
    // Moved by 2 in x here and by 2 in y when its points are added, so its first point lands on
    // (2, 2).
    const qxGeo::mesh3d big = *grid(3, 2);
    const uint32_t offset = uint32_t(touching->nrOfPoints());
    for (const auto& p : big.points()) touching->addPoint({p.x(), p.y() + 2, p.z()});
    for (const auto& t : big.patches()) {
        qxGeo::indexedTrianglePatch3d s = t;
        // Index 0 of the big grid becomes 8, the corner of the small one, which makes it one
        // shared vertex with four border edges. All other indices move by the offset of 9. The
        // copy of point 0 added above remains unused. A walk that ran straight through the corner
        // could join both borders into a loop of 20 edges; the result must still be the 12 edges
        // of the big grid.
        for (uint32_t& i : s.idx) i = i == 0 ? 8 : i + offset;
        touching->addPatch(s);
    }
    ASSERT_TRUE(partLoaderExocad::findBoundary(touching, line));
    EXPECT_EQ(line.nrOfPoints(), 13u);
    EXPECT_EQ(line.pointAt(0), line.pointAt(12));
    // x and y are enough to tell the points apart, as both grids lie in the plane z = 0.
    std::set<std::pair<double, double>> seen;
    for (size_t k = 0; k < 12; ++k) seen.insert({line.pointAt(k).x(), line.pointAt(k).y()});
    EXPECT_EQ(seen.size(), 12u);  // simple
}

TEST(BorderLines, RealCrownsAndPreparations) {
    REALDATA_OR_SKIP("stl");
    for (const std::string& f : realdata::files("stl", ".stl")) {
        qx::sharedPtr<qxGeo::mesh3d> mesh;
        qxGeo::meshfactory::readMeshFromFile(qx::file(u16(f)), 0.01, mesh, true, 0x3E00);
        // A separate count over the same mesh, used as the reference for the size of the loop
        // found.
        const qxGeo::meshEdgeCounts counts = qxGeo::countEdges(*mesh);
        qxGeo::polyline3d line;
        ASSERT_TRUE(partLoaderExocad::findBoundary(mesh, line)) << f;
        EXPECT_EQ(line.pointAt(0), line.pointAt(line.nrOfPoints() - 1)) << f;
        std::set<std::tuple<double, double, double>> seen;
        // The last point repeats the first, so it is left out; with it the set could never be as
        // large as the number of points.
        for (size_t k = 0; k + 1 < line.nrOfPoints(); ++k)
            seen.insert({line.pointAt(k).x(), line.pointAt(k).y(), line.pointAt(k).z()});
        EXPECT_EQ(seen.size(), line.nrOfPoints() - 1) << f << ": not simple";
        // Files without "pna" in their name must have a single border loop, and the line has to
        // run through all of its edges. The others have more border edges than the line found, so
        // there equality would be wrong.
        if (f.find("pna") == std::string::npos) {
            EXPECT_EQ(counts.boundaryLoops, 1u) << f;
            EXPECT_EQ(line.nrOfPoints(), counts.boundaryEdges + 1) << f;
        } else {
            EXPECT_LT(line.nrOfPoints(), counts.boundaryEdges + 1) << f;
        }
    }
}

TEST(BorderLines, DenturesOnly) {
    const std::string stlText = caseFolder::squareStl();
    struct row { const char* what; partType type; std::vector<double> lengths; std::vector<int> kept; size_t added; };
    // Lengths of type-1 lines (0: a type-2 line); kept: the remaining lines' lengths, in order.
    const row rows[] = {
        {"crown", partType(2, 0, u""), {}, {}, 0},
        {"lower denture, no preparation: the border", partType(13, 1, u""), {}, {}, 1},
        {"upper denture, one preparation", partType(14, 0, u""), {10}, {10}, 0},
        {"upper denture, keep the longest", partType(14, 0, u""), {10, 12.5, 0, 12.5}, {12, 0, 12}, 0},
    };
    for (const row& r : rows) {
        caseFolder c;
        auto loader = newLoader();
        loader->setFile(c.stl("case.stl"));
        qx::refPtr<part> p;
        loader->createPart(p, 0, false);
        // The type is set after the part has been created, so the row decides it and not the file
        // name "case.stl".
        setPartType(*p, r.type);
        for (double len : r.lengths) {
            auto pl = qx::makeShared<qxGeo::polyline3d>();
            pl->addPoint({0, 0, 0});
            // A length of 0 marks a type 2 line in the row; it still gets real geometry, 3 long.
            pl->addPoint({len == 0 ? 3.0 : len, 0, 0});
            auto line = prepLine::create(qx::const_sharedPtr<qxGeo::polyline3d>(pl));
            line->setPreparationType(len == 0 ? 2 : 1);
            p->addPrepLine(line);
        }
        loader->calcBorderLines(p);
        std::vector<int> kept;
        // An added border is expected at the end of the list. It is cut off here and checked on
        // its own below.
        for (size_t k = 0; k < p->prepLines().size() - r.added; ++k) {
            const auto& l = p->prepLines()[k];
            // The conversion to int cuts 12.5 down to 12, which is why the expected lists say 12.
            kept.push_back(l->preparationType() == 1 ? int(readPoly(*l)->length()) : 0);
        }
        EXPECT_EQ(kept, r.kept) << r.what;
        if (r.added) {
            EXPECT_EQ(p->prepLines().back()->preparationType(), 1);
            EXPECT_EQ(readPoly(*p->prepLines().back())->nrOfPoints(), 5u) << r.what;  // the square's 4 edges
        }
    }
}

TEST(EmergenceCurves, RemovedWhereTheyMatchTheirBase) {
    // The offset moves the whole curve along z, so two lines with the same points are exactly that
    // far apart everywhere: 0.05 counts as a match, 0.09 does not.
    auto line = [](int type, double offset) {
        auto pl = qx::makeShared<qxGeo::polyline3d>();
        for (int k = 0; k < 5; ++k) pl->addPoint({std::cos(k * 1.5), std::sin(k * 1.5), offset});
        auto l = prepLine::create(qx::const_sharedPtr<qxGeo::polyline3d>(pl));
        l->setPreparationType(type);
        return l;
    };
    struct row { const char* what; std::vector<std::pair<int, double>> lines; std::vector<int> remaining; };
    // A type 8 line goes when a matching base comes later in the list; a base in front of it does
    // not count, as {4, 8} shows. In the last row both type 8 lines are removed in one call, and
    // the remaining lines keep their order.
    const row rows[] = {
        {"no emergence lines", {{1, 0}, {4, 0}}, {1, 4}},
        {"matching base", {{8, 0.05}, {4, 0}}, {4}},
        {"too far", {{8, 0.09}, {4, 0}}, {8, 4}},
        {"no base after it", {{4, 0}, {8, 0}}, {4, 8}},
        {"two matching", {{8, 0}, {4, 0}, {1, 0}, {8, 0.01}, {4, 0}}, {4, 1, 4}},
    };
    for (const row& r : rows) {
        caseFolder c;
        auto loader = newLoader();
        loader->setFile(c.stl("case.stl"));
        qx::refPtr<part> p;
        loader->createPart(p, 0, false);
        for (const auto& [type, offset] : r.lines) p->addPrepLine(line(type, offset));
        loader->removeEmergenceCurves(p);
        std::vector<int> types;
        for (const auto& l : p->prepLines()) types.push_back(l->preparationType());
        EXPECT_EQ(types, r.remaining) << r.what;
    }
}

TEST(EmergenceCurves, Matcher) {
    qxGeo::polyline3d a({{0, 0, 0}, {10, 0, 0}}), b({{0, 0.05, 0}, {5, 0.05, 0}, {10, 0.05, 0}}),
        shortB({{0, 0, 0}, {5, 0, 0}});
    // The lines are compared by distance, not point by point: `a` has two points and `b` three,
    // and b's middle point lies beside a's single segment. They are 0.05 apart, hence the match at
    // 0.08 and none at 0.04.
    EXPECT_TRUE(qxGeo::polylineMatcher::match(a, b, 0.08));
    EXPECT_FALSE(qxGeo::polylineMatcher::match(a, b, 0.04));
    // Every point of `shortB` lies on `a`, so a check from that side alone would report a match.
    // The points of `a` have to be looked at as well.
    EXPECT_FALSE(qxGeo::polylineMatcher::match(a, shortB, 0.08));  // a's far end is not near
    // An empty line matches nothing, however wide the tolerance.
    EXPECT_FALSE(qxGeo::polylineMatcher::match(a, qxGeo::polyline3d(), 1));
}
