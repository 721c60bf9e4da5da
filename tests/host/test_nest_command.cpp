// calvora nest end to end on small scenes made here.
#include <gtest/gtest.h>
#include <algorithm>
#include <regex>
#include <string>
#include <vector>
#include "qxGeo/meshfactory.h"
#include "runProgram.h"
#include "tempFolder.h"

namespace {

struct rect {
    double x0, x1, y0, y1;
};

// Closed boxes from z 0 to 5 in one mesh, one shell each.
void writeBoxes(const qx::file& target, const std::vector<rect>& boxes)
{
    qxGeo::mesh3d mesh;
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const rect& b : boxes) {
        const auto first = static_cast<uint32_t>(mesh.nrOfPoints());
        for (double x : {b.x0, b.x1})
            for (double y : {b.y0, b.y1})
                for (double z : {0.0, 5.0}) mesh.addPoint(qxGeo::point3d(x, y, z));
        for (const auto& f : faces) {
            mesh.addPatch({{first + f[0], first + f[1], first + f[2]}});
            mesh.addPatch({{first + f[0], first + f[2], first + f[3]}});
        }
    }
    qxGeo::meshfactory::writeMeshToStl(mesh, target);
}

// A part already in a strip 14 x 5.2 (the mesh), and two 3 x 3 squares to place beside it.
const char* kStripScene = R"(<?xml version="1.0" encoding="UTF-8"?>
<nestScene>
  <setting name="partsecurityoffset" value="0"/>
  <fixture>
    <property name="fre_max" value="0"/>
    <property name="off_osc" value="0"/>
    <property name="nxn_del" value="0.5"/>
    <property name="rot_typ" value="0"/>
  </fixture>
  <blank id="strip" minZ="0" maxZ="10">
    <outline>-8,-3.6 8,-3.6 8,3.6 -8,3.6</outline>
    <nestingOutline>-7,-2.6 7,-2.6 7,2.6 -7,2.6</nestingOutline>
    <part id="in-blank" nest="0" mesh="shells.stl"/>
    <part id="sq-1" nest="1"><equator>0,0 3,0 3,3 0,3</equator><milling>0,0 3,0 3,3 0,3</milling></part>
    <part id="sq-2" nest="1"><equator>0,0 3,0 3,3 0,3</equator><milling>0,0 3,0 3,3 0,3</milling></part>
  </blank>
</nestScene>
)";

double overlap(const rect& a, const rect& b)
{
    return std::max(0.0, std::min(a.x1, b.x1) - std::max(a.x0, b.x0)) *
           std::max(0.0, std::min(a.y1, b.y1) - std::max(a.y0, b.y0));
}

// Every shell of a mesh is in the way, not only the largest one: with the second box (or a
// speck) left out, both squares were placed, one of them on it.
TEST(NestCommand, EveryShellOfAMeshIsInTheWay)
{
    const rect left{-6, -2, -2, 2};
    const struct {
        const char* what;
        std::vector<rect> shells;
        int placed;
    } cases[] = {
        {"one box: room for both", {left}, 2},
        {"two boxes: only the gap is free", {left, {2, 6, -2, 2}}, 1},
        {"a box and a speck", {left, {3.9, 4.1, -0.1, 0.1}}, 1},
    };
    for (const auto& c : cases) {
        tempFolder t;
        writeBoxes(t.file("shells.stl"), c.shells);
        t.file("scene.xml", kStripScene);
        const programRun o = runProgram({CALVORA_EXE, "nest", t.at("scene.xml"), "--out", t.at("placed.xml")});
        ASSERT_EQ(o.code, c.placed == 2 ? 0 : 1) << c.what << "\n" << o.out << o.err;
        const std::string placed = t.read("placed.xml");
        const std::regex square(R"(<part id="sq-\d" nest="1" placed="1">[^]*?<transform>1 0 0 (\S+) 0 1 0 (\S+) )");
        int n = 0;
        for (auto it = std::sregex_iterator(placed.begin(), placed.end(), square); it != std::sregex_iterator(); ++it) {
            const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
            for (const rect& s : c.shells) EXPECT_LT(overlap({x, x + 3, y, y + 3}, s), 1e-4) << c.what << " at " << x << " " << y;
            ++n;
        }
        EXPECT_EQ(n, c.placed) << c.what << "\n" << placed;
    }
}

} // namespace
