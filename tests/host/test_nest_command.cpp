// calvora nest end to end on small scenes made here.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "qxGeo/meshfactory.h"
#include "runProgram.h"
#include "shellMeshes.h"
#include "tempFolder.h"

namespace {

using shellMeshes::corners;
using shellMeshes::rect;

// A shell seen from above: its outline less its hole (none: an empty hole).
struct shell {
    corners outline, hole;
};

// Points as a scene gives them: "x,y" separated by blanks.
std::string pointsText(const corners& c)
{
    std::ostringstream o;
    for (const qxGeo::point2d& p : c) o << p.x() << ',' << p.y() << ' ';
    return o.str();
}

// A scene's start up to its fixture: no security offset, no overlap, no turns, and the property
// lines given.
std::string sceneHead(const std::string& properties)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<nestScene>
  <setting name="partsecurityoffset" value="0"/>
  <fixture>
    <property name="fre_max" value="0"/>
    <property name="off_osc" value="0"/>
    <property name="rot_typ" value="0"/>
)" + properties + "  </fixture>\n";
}

// The scene: the fixed part in the blank given by shells.stl, and rectangles (squares where
// height is side) to place in the nesting outline beside it, on a grid of the given step.
std::string sceneText(const rect& outline, int squares, double side, double height, double step)
{
    const rect blank{outline.x0 - 1, outline.x1 + 1, outline.y0 - 1, outline.y1 + 1};
    const std::string square = pointsText(rect{0, side, 0, height}.ring());
    std::ostringstream o, grid;
    grid << "    <property name=\"nxn_del\" value=\"" << step << "\"/>\n";
    o << sceneHead(grid.str()) << R"(  <blank id="strip" minZ="0" maxZ="10">
    <outline>)" << pointsText(blank.ring()) << "</outline>\n    <nestingOutline>" << pointsText(outline.ring())
      << "</nestingOutline>\n    <part id=\"in-blank\" nest=\"0\" mesh=\"shells.stl\"/>\n";
    for (int k = 1; k <= squares; ++k)
        o << "    <part id=\"sq-" << k << "\" nest=\"1\"><equator>" << square << "</equator><milling>" << square
          << "</milling></part>\n";
    o << "  </blank>\n</nestScene>\n";
    return o.str();
}

// The area of a convex polygon inside the rectangle (the polygon clipped at each side in turn).
double areaInside(corners p, const rect& r)
{
    const struct {
        double nx, ny, at;  // inside: nx x + ny y <= at
    } sides[] = {{-1, 0, -r.x0}, {1, 0, r.x1}, {0, -1, -r.y0}, {0, 1, r.y1}};
    for (const auto& s : sides) {
        corners kept;
        for (size_t k = 0; k < p.size(); ++k) {
            const qxGeo::point2d& a = p[k];
            const qxGeo::point2d& b = p[(k + 1) % p.size()];
            const double da = s.nx * a.x() + s.ny * a.y() - s.at, db = s.nx * b.x() + s.ny * b.y() - s.at;
            if (da <= 0) kept.push_back(a);
            if ((da < 0) != (db < 0) && da != db) {
                const double t = da / (da - db);
                kept.emplace_back(a.x() + t * (b.x() - a.x()), a.y() + t * (b.y() - a.y()));
            }
        }
        p.swap(kept);
    }
    double twice = 0;
    for (size_t k = 0; k < p.size(); ++k)
        twice += p[k].x() * p[(k + 1) % p.size()].y() - p[(k + 1) % p.size()].x() * p[k].y();
    return std::fabs(twice) / 2;
}

double overlap(const rect& square, const shell& s)
{
    return areaInside(s.outline, square) - (s.hole.empty() ? 0 : areaInside(s.hole, square));
}

rect boundsOf(const corners& c)
{
    rect b{c[0].x(), c[0].x(), c[0].y(), c[0].y()};
    for (const qxGeo::point2d& p : c) b = {std::min(b.x0, p.x()), std::max(b.x1, p.x()), std::min(b.y0, p.y()), std::max(b.y1, p.y())};
    return b;
}

double gap(const rect& a, const rect& b)
{
    return std::hypot(std::max({0.0, a.x0 - b.x1, b.x0 - a.x1}), std::max({0.0, a.y0 - b.y1, b.y0 - a.y1}));
}

struct scene {
    const char* what;
    std::vector<shell> shells;
    rect outline;
    int squares;
    double side;
    int placed;      // how many squares find room
    int nearSpecks;  // at least this many squares come within 0.5 of a speck
    double step = 0.5;  // nxn_del
    double height = 0;  // of the parts, rectangles; 0: squares
    double partHeight() const { return height > 0 ? height : side; }
};

scene boxes(const char* what, const std::vector<rect>& boxes, int placed)
{
    scene s{what, {}, {-7, 7, -2.6, 2.6}, 2, 3, placed, 0};
    for (const rect& b : boxes) s.shells.push_back({b.ring(), {}});
    return s;
}

// A box and a cloud of specks (0.02 legs, 5 high), as scan debris leaves them.
scene boxAndSpecks()
{
    scene s{"a box and 400 specks", {{rect{1, 5, 1, 5}.ring(), {}}}, {0, 16, 0, 11}, 30, 1.5, 30, 6};
    for (const corners& c : shellMeshes::speckCloud(400, {8, 14, 4, 9}, 0.02, 79)) s.shells.push_back({c, {}});
    return s;
}

// The layout of the timing scenes (bench/nesting/speckScene.py): a box and n specks scattered
// over x 8..14, y 4..9, and 200 squares of 1.5 in -15..15 x -10..10.
scene timingScene(const char* what, size_t n, int nearSpecks)
{
    scene s{what, {{rect{-6, -2, -2, 2}.ring(), {}}}, {-15, 15, -10, 10}, 200, 1.5, 200, nearSpecks};
    for (const corners& c : shellMeshes::speckCloud(n, {8, 14, 4, 9}, 0.02, 5)) s.shells.push_back({c, {}});
    return s;
}

// Six shells of 5 x 5 in a row, 6 apart, and ten squares of 5: each gap takes one square.
scene shellRow(double step)
{
    scene s{"six shells of 5 in a row", {}, {-1, 61, -1, 6}, 10, 5, 5, 0, step};
    for (int k = 0; k < 6; ++k) s.shells.push_back({rect{11.0 * k, 11.0 * k + 5, 0, 5}.ring(), {}});
    return s;
}

// Specks (triangles with legs of 0.05) on a grid of pitch 1 over x -14..13, y -9..8, each moved by
// up to 0.3 each way: a band about 1.65 high stays free along the top of the nesting outline
// -15..15 x -10..10. The parts: squares or bars of the given size.
scene speckGrid(const char* what, int parts, double side, double height, int placed, double step)
{
    scene s{what, {}, {-15, 15, -10, 10}, parts, side, placed, 0, step, height};
    std::mt19937 g(91);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    for (int j = -9; j <= 8; ++j)
        for (int i = -14; i <= 13; ++i) {
            const double x = i + jitter(g), y = j + jitter(g);
            s.shells.push_back({{{x, y}, {x + 0.05, y}, {x, y + 0.05}}, {}});
        }
    return s;
}

// A frame holding a frame holding a box, each a shell: the shells nested three deep.
scene nestedThreeDeep()
{
    return {"shells nested three deep",
            {{rect{2, 12, 2, 12}.ring(), rect{4, 10, 4, 10}.ring()},
             {rect{5, 9, 5, 9}.ring(), rect{6, 8, 6, 8}.ring()},
             {rect{6.5, 7.5, 6.5, 7.5}.ring(), {}}},
            {0, 20, 0, 14},
            12,
            3,
            8,
            0};
}

void writeShells(const qx::file& target, const std::vector<shell>& shells)
{
    qxGeo::mesh3d mesh;
    for (const shell& s : shells) {
        if (s.hole.empty()) {
            shellMeshes::addPrism(mesh, s.outline);
            continue;
        }
        shellMeshes::addFrame(mesh, boundsOf(s.outline), boundsOf(s.hole));
    }
    qxGeo::meshfactory::writeMeshToStl(mesh, target);
}

// Places the scene's squares and checks each against every shell exactly: no square overlaps a
// shell, to a hundred-thousandth of a millimetre (the printed placement's rounding).
void expectNoSquareOnAShell(const scene& c)
{
    tempFolder t;
    writeShells(t.file("shells.stl"), c.shells);
    t.file("scene.xml", sceneText(c.outline, c.squares, c.side, c.partHeight(), c.step));
    const programRun o = runProgram({CALVORA_EXE, "nest", t.at("scene.xml"), "--out", t.at("placed.xml")});
    ASSERT_EQ(o.code, c.placed == c.squares ? 0 : 1) << c.what << "\n" << o.out << o.err;
    const std::string placed = t.read("placed.xml");
    const std::regex square(R"(<part id="sq-\d+" nest="1" placed="1">[^]*?<transform>1 0 0 (\S+) 0 1 0 (\S+) )");
    int n = 0, near = 0;
    for (auto it = std::sregex_iterator(placed.begin(), placed.end(), square); it != std::sregex_iterator(); ++it) {
        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]), e = 1e-5;
        const rect inset{x + e, x + c.side - e, y + e, y + c.partHeight() - e};
        bool close = false;
        for (const shell& s : c.shells) {
            const double apart = gap(inset, boundsOf(s.outline));
            close = close || (s.outline.size() == 3 && apart < 0.5);
            if (apart > 0) continue;  // their boxes do not meet
            EXPECT_LE(overlap(inset, s), 1e-12) << c.what << " at " << x << " " << y;
        }
        near += close;
        ++n;
    }
    EXPECT_EQ(n, c.placed) << c.what << "\n" << placed;
    EXPECT_GE(near, c.nearSpecks) << c.what;
}

// Every shell of a mesh is in the way, not only the largest one: with the second box (or a
// speck) left out, both squares were placed, one of them on it. No square overlaps a shell, to
// a hundred-thousandth of a millimetre (the printed placement's rounding), however many
// shells there are and however they lie in each other.
TEST(NestCommand, EveryShellOfAMeshIsInTheWay)
{
    const rect left{-6, -2, -2, 2};
    const scene cases[] = {
        boxes("one box: room for both", {left}, 2),
        boxes("two boxes: only the gap is free", {left, {2, 6, -2, 2}}, 1),
        boxes("a box and a speck", {left, {3.9, 4.1, -0.1, 0.1}}, 1),
        boxAndSpecks(),
        nestedThreeDeep(),
    };
    for (const scene& c : cases) expectNoSquareOnAShell(c);
}

// The scenes timed against one box over the specks: however the specks are covered, every
// square finds room and none lies on a speck.
TEST(NestCommand, TheTimingScenesKeepEverySpeckClear)
{
    for (const scene& c : {timingScene("1,000 specks", 1000, 4), timingScene("4,000 specks", 4000, 4)})
        expectNoSquareOnAShell(c);
}

// Sparse specks 1 apart: the parts cannot pass between them, so they are debris to the parts and
// merged; the band along the top takes them all. With the debris size at the squares' area over
// their diagonal the specks stayed apart, their no-fit regions cost too much and the search fell
// to the grid of the step, which missed the band: no part was placed.
TEST(NestCommand, SparseSpecksTheyCannotPassBetweenLeaveTheBandFree)
{
    for (const scene& c : {speckGrid("20 squares of 1.5", 20, 1.5, 0, 20, 6.5), speckGrid("six bars of 8 x 0.7", 6, 8, 0.7, 6, 3)}) {
        ASSERT_EQ(c.shells.size(), 504u);
        expectNoSquareOnAShell(c);
    }
}

// Shells of 5 are no debris beside squares of 5: the gaps between them, each wide enough for a
// square, stay free at every grid step (at the default 6.5 the cover once closed them all and
// no square was placed).
TEST(NestCommand, GapsASquareFitsThroughStayFreeAtEveryGridStep)
{
    for (double step : {6.5, 0.5, 3.0}) {
        SCOPED_TRACE(step);
        expectNoSquareOnAShell(shellRow(step));
    }
}

} // namespace

namespace {

// Squares of the given ids and sides to place in an empty 30 x 20 nesting outline.
std::string squaresScene(const std::vector<std::pair<std::string, double>>& squares, const std::string& properties = "")
{
    std::ostringstream o;
    o << sceneHead(properties) << R"(  <blank id="plate" minZ="0" maxZ="10">
    <outline>-16,-11 16,-11 16,11 -16,11</outline>
    <nestingOutline>-15,-10 15,-10 15,10 -15,10</nestingOutline>
)";
    for (const auto& [id, side] : squares) {
        const std::string ring = pointsText(rect{0, side, 0, side}.ring());
        o << "    <part id=\"" << id << "\" nest=\"1\"><equator>" << ring << "</equator><milling>" << ring
          << "</milling></part>\n";
    }
    o << "  </blank>\n</nestScene>\n";
    return o.str();
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

} // namespace

// A part that finds no place is not drawn in the blank: drawn where it was given (over the
// blank and the parts placed, filled as a part placed) it read as two parts overlapping. It
// is listed under the key by its id instead, as text whatever the id holds.
TEST(NestCommand, ThePictureDrawsThePartsPlacedAndListsTheOthers)
{
    tempFolder t;
    t.file("scene.xml", squaresScene({{"small-1", 4}, {"huge &lt;&amp;&gt;", 40}, {"small-&lt;2&gt;", 4}}));
    const programRun o = runProgram({CALVORA_EXE, "nest", t.at("scene.xml"), "--svg", t.at("picture.svg")});
    ASSERT_EQ(o.code, 1) << o.out << o.err;
    EXPECT_NE(o.out.find("huge <&> not placed"), std::string::npos) << o.out;
    const std::string svg = t.read("picture.svg");
    EXPECT_EQ(count(svg, "fill=\"mistyrose\""), 2u) << svg;   // the two squares placed
    EXPECT_EQ(count(svg, "stroke=\"green\""), 2u) << svg;     // and their milling outlines
    EXPECT_EQ(svg.find(" L40 "), std::string::npos) << svg;   // nothing of the square of 40
    const size_t list = svg.find(">not placed:</text>");
    ASSERT_NE(list, std::string::npos) << svg;
    EXPECT_NE(svg.find(">huge &lt;&amp;&gt;</text>", list), std::string::npos) << svg;
    EXPECT_EQ(svg.find("small-", list), std::string::npos) << svg;
    EXPECT_EQ(count(svg, "<text"), count(svg, "</text>"));
}

namespace {

// The lower left corners of the parts placed, from the scene written by --out (parts not
// turned).
std::vector<std::pair<double, double>> placedCorners(const std::string& placed)
{
    const std::regex part(R"(placed="1">[^]*?<transform>1 0 0 (\S+) 0 1 0 (\S+) )");
    std::vector<std::pair<double, double>> out;
    for (auto it = std::sregex_iterator(placed.begin(), placed.end(), part); it != std::sregex_iterator(); ++it)
        out.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return out;
}

} // namespace

// The anchors and the order of the list decide how many parts fit: each part is searched once.
// Four squares of 12 in a 30 x 20 nesting outline: from the default anchor (the top, above the
// middle) the first takes the middle of the top edge and no second fits beside it; from a
// corner two fit side by side, the first in that corner. Six squares of 5 listed before one of
// 18 leave it no room; listed after it, all fit.
TEST(NestCommand, TheAnchorsAndTheOrderDecideHowManyFit)
{
    const std::vector<std::pair<std::string, double>> four = {{"a", 12}, {"b", 12}, {"c", 12}, {"d", 12}};
    struct row {
        const char* anchor;  // err_cos and err_mag; empty: the default
        size_t placed;
        double x, y;  // the first square's lower left corner
    };
    const row rows[] = {
        {"", 1, -6, -2}, {"0", 2, -15, -2}, {"2", 2, 3, -2}, {"6", 2, -15, -10}, {"8", 2, 3, -10},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.anchor);
        tempFolder t;
        std::string property;
        for (const char* key : {"err_cos", "err_mag"})
            if (*r.anchor) property += std::string("    <property name=\"") + key + "\" value=\"" + r.anchor + "\"/>\n";
        t.file("scene.xml", squaresScene(four, property));
        const programRun o = runProgram({CALVORA_EXE, "nest", t.at("scene.xml"), "--out", t.at("placed.xml")});
        ASSERT_EQ(o.code, 1) << o.out << o.err;
        EXPECT_EQ(o.out.substr(0, o.out.find('\n')), "Only " + std::to_string(r.placed) + "/4 part(s) were nested.");
        const auto at = placedCorners(t.read("placed.xml"));
        ASSERT_EQ(at.size(), r.placed);
        EXPECT_NEAR(at[0].first, r.x, 1e-4);
        EXPECT_NEAR(at[0].second, r.y, 1e-4);
        for (const auto& [x, y] : at) {
            EXPECT_GE(x, -15 - 1e-9);
            EXPECT_LE(x + 12, 15 + 1e-9);
            EXPECT_GE(y, -10 - 1e-9);
            EXPECT_LE(y + 12, 10 + 1e-9);
        }
        if (at.size() == 2) {
            EXPECT_GE(std::fabs(at[0].first - at[1].first), 12 - 1e-5);  // side by side, apart
        }
    }
    for (const bool largeFirst : {false, true}) {
        SCOPED_TRACE(largeFirst ? "large first" : "large last");
        std::vector<std::pair<std::string, double>> mix;
        for (int k = 1; k <= 6; ++k) mix.emplace_back("small-" + std::to_string(k), 5);
        mix.insert(largeFirst ? mix.begin() : mix.end(), {"large", 18});
        tempFolder t;
        t.file("scene.xml", squaresScene(mix));
        const programRun o = runProgram({CALVORA_EXE, "nest", t.at("scene.xml"), "--out", t.at("placed.xml")});
        EXPECT_EQ(o.code, largeFirst ? 0 : 1) << o.out << o.err;
        EXPECT_EQ(o.out.find("large not placed") != std::string::npos, !largeFirst) << o.out;
        EXPECT_EQ(placedCorners(t.read("placed.xml")).size(), largeFirst ? 7u : 6u);
    }
}
