// calvora nest end to end: scenes in, messages, placements and the kernel's call journal out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "fileSizeLimit.h"
#include "realdata.h"
#include "runProgram.h"
#include "scopedEnv.h"
#include "qx/file.h"
#include "readAll.h"
#include "tempFolder.h"

namespace {


std::string squarePts(double cx, double cy, double side)
{
    const double h = side / 2;
    std::ostringstream o;
    o << cx - h << ',' << cy - h << ' ' << cx + h << ',' << cy - h << ' ' << cx + h << ',' << cy + h << ' ' << cx - h
      << ',' << cy + h;
    return o.str();
}

struct part {
    part(std::string i, double s = 8, std::string a = "nest=\"1\"", double px = 0, double py = 0, bool m = true)
        : id(std::move(i)), side(s), attrs(std::move(a)), x(px), y(py), milling(m) {}
    std::string id;
    double side;
    std::string attrs;
    double x, y;    // where the part lies (its transformation)
    bool milling;
    std::string millingPoints;  // default: the equator grown by 0.5 on each side
    std::string transform;      // default: the move to (x, y)
    std::string inside;         // further children of the part
};

struct sceneSpec {
    std::vector<std::string> properties = {"nxn_thr=2", "amo_thr=2"};
    std::vector<part> parts;
    std::string blankSide = "60";
    std::string nesting;      // default: the outline less 4 on each side
    std::string blankExtra, head;
};

std::string xml(const sceneSpec& s)
{
    const double side = std::stod(s.blankSide);
    std::ostringstream o;
    o << "<nestScene>\n" << s.head << "<fixture>\n";
    for (const std::string& p : s.properties) {
        const size_t eq = p.find('=');
        o << "  <property name=\"" << p.substr(0, eq) << "\" value=\"" << p.substr(eq + 1) << "\"/>\n";
    }
    o << "</fixture>\n<blank minZ=\"0\" maxZ=\"20\">\n  <outline>" << squarePts(0, 0, side) << "</outline>\n";
    o << "  <nestingOutline>" << (s.nesting.empty() ? squarePts(0, 0, side - 8) : s.nesting) << "</nestingOutline>\n";
    o << s.blankExtra;
    for (const part& p : s.parts) {
        o << "  <part id=\"" << p.id << "\" " << p.attrs << ">\n    <equator>" << squarePts(0, 0, p.side) << "</equator>\n";
        if (p.milling)
            o << "    <milling>" << (p.millingPoints.empty() ? squarePts(0, 0, p.side + 1) : p.millingPoints) << "</milling>\n";
        o << p.inside << "    <transform>";
        if (p.transform.empty()) o << "1 0 0 " << p.x << " 0 1 0 " << p.y << " 0 0 1 0 0 0 0 1";
        o << p.transform << "</transform>\n  </part>\n";
    }
    o << "</blank>\n</nestScene>\n";
    return o.str();
}

struct result {
    programRun run;
    std::string journal;
    std::string placed;
    int count(const std::string& call) const
    {
        int n = 0;
        for (size_t at = journal.find(call); at != std::string::npos; at = journal.find(call, at + 1)) ++n;
        return n;
    }
};

result nest(const sceneSpec& s, const tempFolder& t, std::vector<std::string> more = {}, const std::string& appdata = "appdata")
{
    std::ofstream(t.at("scene.xml")) << xml(s);
    ::setenv("CALVORA_NEST_JOURNAL", t.at("journal.txt").c_str(), 1);
    ::setenv("XDG_DATA_HOME", t.at(appdata).c_str(), 1);
    std::vector<std::string> args = {CALVORA_EXE, "nest", t.at("scene.xml"), "--out", t.at("placed.xml")};
    args.insert(args.end(), more.begin(), more.end());
    result r{runProgram(args), "", ""};
    ::unsetenv("CALVORA_NEST_JOURNAL");
    r.journal = readAll(t.at("journal.txt"));
    r.placed = readAll(t.at("placed.xml"));
    return r;
}

TEST(nestCommand, anEmptyListStillFixesTheBlankAndObstacles)
{
    tempFolder t;
    sceneSpec s;
    s.parts = {{"in-blank", 8, "nest=\"0\"", -10, -10}};
    s.blankExtra = "  <exclude>" + squarePts(15, 15, 4) + "</exclude>\n  <exclude available=\"0\">" + squarePts(-15, 15, 4) +
                   "</exclude>\n";
    const result r = nest(s, t);
    EXPECT_EQ(r.run.code, 0) << r.run.err;
    EXPECT_EQ(r.run.out, "Parts were nested.\n");
    EXPECT_EQ(r.journal.rfind("SetParam()\nSetRonde(in:1,ou:1;in:1,ou:0)\n", 0), 0u) << r.journal;
    EXPECT_EQ(r.count("SetMagnet()"), 2);  // one exclude area (the other is skipped) and the obstacle
    EXPECT_EQ(r.count("Fit_NxN"), 0);
}

TEST(nestCommand, resultMessagesAndCounts)
{
    struct row {
        const char* what;
        std::vector<part> parts;
        const char* out;
        int code;
    };
    const row rows[] = {
        {"one flagged part", {{"a", 8, "nest=\"1\" flags=\"1\""}}, "Part could not be nested.\na not placed\n", 1},
        {"one part", {{"a"}}, "Part was nested.\na placed\n", 0},
        {"all flagged", {{"a", 8, "nest=\"1\" flags=\"2\""}, {"b", 8, "nest=\"1\" flags=\"3\""}},
         "Parts could not be nested.\na not placed\nb not placed\n", 1},
        {"the second too big", {{"a"}, {"b", 70}, {"c"}}, "Only 2/3 part(s) were nested.\na placed\nb not placed\nc placed\n", 1},
        {"a flagged one counts in n", {{"a"}, {"b", 8, "nest=\"1\" flags=\"1\""}},
         "Only 1/2 part(s) were nested.\na placed\nb not placed\n", 1},
        // A line break in an id stays inside its line: it must not read as another part's result.
        {"an id with line breaks", {{"a placed&#10;b&#13;", 70}}, "Part could not be nested.\na placed\\nb\\r not placed\n", 1},
    };
    for (const row& r : rows) {
        tempFolder t;
        sceneSpec s;
        s.parts = r.parts;
        const result res = nest(s, t);
        EXPECT_EQ(res.run.out, r.out) << r.what << "\n" << res.run.err;
        EXPECT_EQ(res.run.code, r.code) << r.what;
    }
}

TEST(nestCommand, aPartThatFitsIsNestedWhenNoOverlapIsAllowed)
{
    tempFolder t;
    sceneSpec s;
    s.properties.push_back("fre_max=0");
    s.parts = {{"a"}};
    const result r = nest(s, t);
    EXPECT_EQ(r.run.out, "Part was nested.\na placed\n") << r.run.err;
}

TEST(nestCommand, theThirdPartAvoidsTheFirst)
{
    tempFolder t;
    sceneSpec s;
    s.parts = {{"a", 20}, {"b", 70}, {"c", 20}};
    const result r = nest(s, t);
    ASSERT_EQ(r.run.code, 1) << r.run.err;
    // a's final lands are in the fixed set before c is searched.
    const size_t firstAdd = r.journal.find("AddLands()", r.journal.find("Fit_NxN"));
    const size_t lastSearch = r.journal.rfind("Fit_NxN");
    EXPECT_LT(firstAdd, lastSearch) << r.journal;
    // c's green (milling 21 grown by 0.2) may not reach a's equator (20), nor c's grown equator a's
    // milling outline: the centres lie at least 10.7 + 10 apart in x or y.
    std::vector<std::pair<double, double>> at;
    std::istringstream in(r.placed);
    std::string line;
    while (std::getline(in, line)) {
        const size_t p = line.find("<transform>");
        if (p == std::string::npos) continue;
        std::istringstream m(line.substr(p + 11));
        double v[16];
        for (double& x : v) m >> x;
        at.emplace_back(v[3], v[7]);
    }
    ASSERT_EQ(at.size(), 3u);
    EXPECT_GE(std::max(std::fabs(at[0].first - at[2].first), std::fabs(at[0].second - at[2].second)), 20.7 - 1e-3);
}

// Its bend lies beyond the blank (x > 30): the larger arm runs outside the nesting area
// (y > 26), the smaller one inside it.
part uCutByTheEdge()
{
    part u("o", 8, "nest=\"0\"");
    u.millingPoints = "-29,26.5 32,26.5 32,22 10,22 10,20 40,20 40,29.5 -29,29.5";
    return u;
}

TEST(nestCommand, obstacleRules)
{
    struct row {
        const char* what;
        std::vector<part> parts;
        int magnets;
    };
    const row rows[] = {
        {"a part of the blank not requested", {{"o", 8, "nest=\"0\"", 10, 10}}, 1},
        {"requested parts are no obstacles", {{"a", 8, "nest=\"1\"", 10, 10}}, 0},
        {"flagged requested parts are", {{"a", 8, "nest=\"1\" flags=\"1\"", 10, 10}}, 1},
        {"excluded parts are not", {{"o", 8, "nest=\"0\" excluded=\"1\"", 10, 10}}, 0},
        {"outside the nesting area", {{"o", 8, "nest=\"0\"", 200, 200}}, 0},
        {"no milling outline: still in the way", {{"o", 8, "nest=\"0\"", 200, 200, false}}, 1},
        {"a U cut in two by the blank's edge, its larger arm outside the nesting area", {uCutByTheEdge()}, 1},
    };
    for (const row& r : rows) {
        tempFolder t;
        sceneSpec s;
        s.parts = r.parts;
        const result res = nest(s, t);
        EXPECT_EQ(res.count("SetMagnet()"), r.magnets) << r.what << "\n" << res.journal;
    }
}

TEST(nestCommand, rotationModes)
{
    struct row {
        const char* what;
        std::string rotTyp, attrs;
        const char* mode;
        bool intervals;
    };
    const row rows[] = {
        {"rot_typ 1", "1", "", "SetRotat(1)", false},
        {"rot_typ 2 with ranges", "2", "angleRanges=\"0,90;180,270\"", "SetRotat(4)", true},
        {"rot_typ 2 without ranges", "2", "", "SetRotat(0)", false},
        {"negative rot_typ counts as large", "-1", "angleRanges=\"0,360\"", "SetRotat(4)", true},
        {"rotation locked", "2", "rotationLocked=\"1\" angleRanges=\"0,360\"", "SetRotat(0)", false},
        {"tilt locked", "1", "tiltLocked=\"1\"", "SetRotat(0)", false},
        {"ns180pref beats the lock", "2", "rotationLocked=\"1\" ns180pref=\"true\"", "SetRotat(1)", false},
        {"ns180pref not a boolean", "0", "ns180pref=\"maybe\"", "SetRotat(0)", false},
    };
    for (const row& r : rows) {
        tempFolder t;
        sceneSpec s;
        s.properties.push_back("rot_typ=" + r.rotTyp);
        s.parts = {{"a", 8, "nest=\"1\" " + r.attrs}};
        const result res = nest(s, t);
        EXPECT_EQ(res.count(r.mode), 1) << r.what << "\n" << res.journal;
        EXPECT_EQ(res.count("SetAngIv(2)") + res.count("SetAngIv(1)"), r.intervals ? 1 : 0) << r.what;
        const bool rotating = std::string(r.mode) != "SetRotat(0)";
        EXPECT_EQ(res.count("GetAngle()"), rotating ? 1 : 0) << r.what;
    }
}

TEST(nestCommand, localModeAndTheOverlapFlag)
{
    {
        tempFolder t;
        sceneSpec s;
        s.head = "<start location=\"2\"/>\n";
        s.parts = {{"a"}};
        const result r = nest(s, t);
        EXPECT_EQ(r.count("Set_NxN()"), 1) << r.journal;
        EXPECT_EQ(r.count("Fit_NxN"), 0);
    }
    for (const char* flag : {"0", "1"}) {
        tempFolder t;
        sceneSpec s;
        s.properties.push_back(std::string("pro_overl=") + flag);
        s.parts = {{"big", 70}};
        const result r = nest(s, t);
        EXPECT_EQ(r.run.code, 1);
        EXPECT_EQ(r.count("DetOverl"), flag[0] == '0' ? 1 : 0) << flag;
        EXPECT_EQ(r.count(flag[0] == '0' ? "Fit_Fre_(0)" : "Fit_Fre(0)"), 1) << flag;
    }
}

TEST(nestCommand, mendedFaults)
{
    struct row {
        const char* what;
        sceneSpec scene;
        const char* out;
    };
    sceneSpec noMilling;
    noMilling.parts = {{"a", 8, "nest=\"1\"", 0, 0, false}};
    sceneSpec noArea;
    noArea.nesting = " ";
    noArea.parts = {{"a"}};
    sceneSpec noClearance;
    noClearance.properties.insert(noClearance.properties.end(), {"pro_overl=0", "off_osc=-100"});
    noClearance.parts = {{"a"}};
    // Without a security offset nothing measures the equator on our side before the kernel does:
    // it lies 5e9 away, beyond the kernel's grid, while the milling outline is in the blank.
    sceneSpec beyondReach;
    beyondReach.head = "<setting name=\"partsecurityoffset\" value=\"0\"/>\n";
    beyondReach.parts = {{"a", 8, "nest=\"1\"", 5e9, 0}};
    beyondReach.parts[0].millingPoints = "-5000000004.5,-4.5 -4999999995.5,-4.5 -4999999995.5,4.5 -5000000004.5,4.5";
    sceneSpec flatMilling;
    flatMilling.head = beyondReach.head;
    flatMilling.parts = {{"a", 40}};
    flatMilling.parts[0].millingPoints = "-20,0 0,0 20,0";
    // Any overlap taken, up to the largest double, and a grid the kernel does not search.
    sceneSpec unsearched;
    unsearched.properties.insert(unsearched.properties.end(), {"fre_max=1.7976931348623157e308", "nxn_del=0.001"});
    unsearched.parts = {{"a", 8, "nest=\"1\"", 200, 200}};
    const row rows[] = {
        {"a part without milling outline is not nested", noMilling, "Part could not be nested.\na not placed\n"},
        {"a clearance that leaves nothing of the part", noClearance, "Part could not be nested.\na not placed\n"},
        {"an empty usable outline places nothing", noArea, "Part could not be nested.\na not placed\n"},
        {"a part beyond the kernel's grid is not nested", beyondReach, "Part could not be nested.\na not placed\n"},
        {"a milling outline without area", flatMilling, "Part could not be nested.\na not placed\n"},
        {"a part no search placed, whatever the limit", unsearched, "Part could not be nested.\na not placed\n"},
    };
    for (const row& r : rows) {
        tempFolder t;
        const result res = nest(r.scene, t);
        EXPECT_EQ(res.run.out, r.out) << r.what << "\n" << res.run.err;
        EXPECT_EQ(res.run.code, 1) << r.what;
    }
}

TEST(nestCommand, debugFilesOnlyWithLogLevel)
{
    for (int level : {0, 1}) {
        tempFolder t;
        sceneSpec s;
        s.properties.push_back("log_lev=" + std::to_string(level));
        s.parts = {{"in", 8, "nest=\"0\"", 15, 15}, {"a"}, {"b", 70}, {"c"}};
        nest(s, t);
        const std::string root = t.at("appdata/Orvalis/Stavix");
        std::vector<std::string> names;
        for (const char* f : {"lnd-gre-done-0.pol", "lnd-red-done-0.pol", "par.ini", "lnd-red-done-1.pol", "lnd-gre-done-1.pol",
                              "qua-red-done-n.stl", "qua-gre-done-n.stl", "lnd-red-todo-1.pol", "lnd-gre-todo-1.pol",
                              "qua-red-todo-1.stl", "Trf-lnd-todo-1.txt", "lnd-red-todo-2.pol", "lnd-red-todo-3.pol",
                              "qua-red-todo-3.stl", "Trf-lnd-todo-3.txt"})
            names.push_back(f);
        if (level == 0) {
            EXPECT_FALSE(std::ifstream(t.at("appdata")).good() || qx::directory(t.q() + u"/appdata").exists());
            continue;
        }
        qx::fileIterator models = qx::directory(qx::string::fromUtf8(root)).dirIt();
        ASSERT_EQ(models.count(), 1u);
        const std::string folder = models.fullName().toUtf8();
        for (const std::string& n : names) EXPECT_TRUE(std::ifstream(folder + "/" + n).good()) << n;
        EXPECT_FALSE(std::ifstream(folder + "/qua-red-todo-2.stl").good());  // the rejected part
        const std::string trafo = readAll(folder + "/Trf-lnd-todo-1.txt");
        EXPECT_EQ(std::count(trafo.begin(), trafo.end(), '\n'), 4) << trafo;
    }
}

// The mean point of each ring of a debug land file, in file order.
std::vector<std::pair<double, double>> ringCentres(const std::string& text)
{
    std::vector<std::pair<double, double>> out;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (line.rfind("</", 0) == 0) {
            out.back().first /= n;
            out.back().second /= n;
        } else if (line.rfind('<', 0) == 0) {
            out.emplace_back(0, 0);
            n = 0;
        } else {
            double x = 0, y = 0;
            std::istringstream(line) >> x >> y;
            out.back().first += x;
            out.back().second += y;
            ++n;
        }
    }
    return out;
}

TEST(nestCommand, connectorLabelAndFrameLieWhereTheirPartLies)
{
    tempFolder t;
    sceneSpec s;
    s.properties.insert(s.properties.end(), {"pro_conct=1", "log_lev=1"});
    part in{"in", 8, "nest=\"0\""};
    in.transform = "0 -1 0 15 1 0 0 15 0 0 1 0 0 0 0 1";  // a quarter turn, then the move to (15, 15)
    in.inside = "    <connector diameter=\"2\">6,0,0</connector>\n    <label>3,3,0 3.5,3,0 3,3.5,0</label>\n"
                "    <frame><complete>" + squarePts(1, 0, 12) + "</complete></frame>\n";
    s.parts = {in};
    const result r = nest(s, t);
    ASSERT_EQ(r.run.code, 0) << r.run.err;
    qx::fileIterator models = qx::directory(qx::string::fromUtf8(t.at("appdata/Orvalis/Stavix"))).dirIt();
    ASSERT_EQ(models.count(), 1u);
    const std::string folder = models.fullName().toUtf8();
    // red: equator, connector circle, label hull, frame; green: milling, connector circle.
    const std::vector<std::pair<double, double>> red = ringCentres(readAll(folder + "/lnd-red-done-1.pol"));
    const std::vector<std::pair<double, double>> green = ringCentres(readAll(folder + "/lnd-gre-done-1.pol"));
    const std::pair<double, double> wantRed[] = {{15, 15}, {15, 21}, {15 - 19.0 / 6, 15 + 19.0 / 6}, {15, 16}};
    ASSERT_EQ(red.size(), 4u);
    ASSERT_EQ(green.size(), 2u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(red[k].first, wantRed[k].first, 1e-5) << "red ring " << k;
        EXPECT_NEAR(red[k].second, wantRed[k].second, 1e-5) << "red ring " << k;
    }
    EXPECT_NEAR(green[1].first, 15, 1e-5);
    EXPECT_NEAR(green[1].second, 21, 1e-5);
}

TEST(nestCommand, debugFilesTheKernelCannotNameAreSkipped)
{
    tempFolder t;
    sceneSpec s;
    s.properties.push_back("log_lev=1");
    s.parts = {{"a"}};
    const std::string deep = "appdata/" + std::string(200, 'd');  // the folder path passes 259 bytes
    const result r = nest(s, t, {}, deep);
    EXPECT_EQ(r.run.code, 0) << r.run.err;
    qx::fileIterator models = qx::directory(qx::string::fromUtf8(t.at(deep + "/Orvalis/Stavix"))).dirIt();
    ASSERT_EQ(models.count(), 1u);
    const std::string folder = models.fullName().toUtf8();
    ASSERT_GT(folder.size() + std::string("/par.ini").size(), 259u);
    EXPECT_TRUE(std::ifstream(folder + "/lnd-gre-done-0.pol").good());  // written by us, any length
    for (const char* kernelFile : {"par.ini", "qua-red-done-n.stl", "Trf-lnd-todo-1.txt"})
        EXPECT_FALSE(std::ifstream(folder + "/" + kernelFile).good()) << kernelFile;
}

TEST(nestCommand, aDataFolderNamedInNoTextGetsTheDebugFiles)
{
    tempFolder t;
    sceneSpec s;
    s.properties.push_back("log_lev=1");
    s.parts = {{"a"}};
    const result r = nest(s, t, {}, "appdata-\xff");
    EXPECT_EQ(r.run.code, 0) << r.run.err;
    EXPECT_EQ(r.run.out, "Part was nested.\na placed\n");
    qx::fileIterator models = qx::directory(t.q() + u"/appdata-\xDCFF/Orvalis/Stavix").dirIt();
    ASSERT_EQ(models.count(), 1u);
    const std::string folder = models.dirEntry().utf8();
    for (const char* f : {"par.ini", "lnd-gre-done-0.pol", "lnd-red-done-0.pol"})
        EXPECT_TRUE(std::ifstream(folder + "/" + f).good()) << f;
}

TEST(nestCommand, badScenesAndUsage)
{
    struct row {
        const char* what;
        std::string text;
        const char* reason;
    };
    const row rows[] = {
        {"not XML", "<nestScene>\n<blank>", ":2: "},
        {"no blank", "<nestScene/>", "needs a blank"},
        {"a bad number", "<nestScene><blank>\n<outline>0,0 1,x 2,2</outline></blank></nestScene>", ":2: outline"},
        {"NaN", "<nestScene><blank><outline>0,0 1,nan 2,2</outline></blank></nestScene>", "not a finite number"},
        {"short transform", "<nestScene><blank><outline>0,0 1,0 1,1</outline><part id=\"a\"><transform>1 2</transform></part></blank></nestScene>",
         "16 numbers"},
        {"a part without equator or mesh",
         "<nestScene><blank><outline>0,0 1,0 1,1</outline>\n<part id=\"a\" nest=\"1\"><milling>0,0 1,0 1,1</milling></part>"
         "</blank></nestScene>",
         ":2: part needs an equator or a mesh"},
        // A mesh that is missing or no regular file is answered as every input (InputsAndOutputs.NestInputs);
        // one that holds no mesh is the scene's fault.
        {"a file that is no mesh", "<nestScene><blank><outline>0,0 1,0 1,1</outline><part id=\"a\" mesh=\"bad.stl\"/></blank></nestScene>",
         "mesh: "},
        // The plug-in takes parts of one id for one part.
        {"an id given twice",
         "<nestScene><blank><outline>0,0 9,0 9,9</outline><part id=\"a\"><equator>0,0 1,0 1,1</equator></part>\n"
         "<part id=\"a\" nest=\"1\"><equator>0,0 1,0 1,1</equator></part></blank></nestScene>",
         ":2: a second part \"a\""},
    };
    for (const row& r : rows) {
        tempFolder t;
        std::ofstream(t.at("bad.stl")) << "no mesh\n";
        std::ofstream(t.at("scene.xml")) << r.text;
        const programRun p = runProgram({CALVORA_EXE, "nest", t.at("scene.xml")});
        EXPECT_EQ(p.code, 4) << r.what;
        EXPECT_NE(p.err.find(r.reason), std::string::npos) << r.what << ": " << p.err;
        EXPECT_NE(p.err.find("scene.xml"), std::string::npos) << r.what;
    }
    EXPECT_EQ(runProgram({CALVORA_EXE, "nest"}).code, 64);
    tempFolder t;
    sceneSpec s;
    s.parts = {{"a"}};
    std::ofstream(t.at("scene.xml")) << xml(s);
    EXPECT_EQ(runProgram({CALVORA_EXE, "nest", t.at("scene.xml"), "--plugin", t.at("nothing.so")}).code, 2);
}

// A run that fails says so in one line on standard error, in the form of every command's failure.
TEST(nestCommand, aFailureIsOneLine)
{
    tempFolder t;
    sceneSpec s;
    s.parts = {{"a"}};
    std::ofstream(t.at("scene.xml")) << xml(s);
    // Without a fixture the plug-in answers false.
    std::ofstream(t.at("bare.xml")) << "<nestScene><blank minZ=\"0\" maxZ=\"20\"><outline>" << squarePts(0, 0, 60)
                                    << "</outline><part id=\"a\" nest=\"1\"><equator>" << squarePts(0, 0, 8)
                                    << "</equator></part></blank></nestScene>\n";
    // A file that is there but is no library: the loader's own refusal.
    std::ofstream(t.at("nothing.so")) << "no library\n";
    struct row {
        std::vector<std::string> args;
        std::string err;  // its beginning
    };
    const row rows[] = {
        {{t.at("bare.xml")}, "calvora: the nesting plug-in answered false (no fixture, no fixture properties or no slot area)\n"},
        {{t.at("scene.xml"), "--plugin", t.at("nothing.so")}, "calvora: cannot load " + t.at("nothing.so")},
    };
    for (const row& r : rows) {
        std::vector<std::string> args = {CALVORA_EXE, "nest"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const programRun p = runProgram(args);
        EXPECT_EQ(p.code, 2) << r.args[0] << "\n" << p.err;
        EXPECT_EQ(p.err.substr(0, r.err.size()), r.err) << p.err;
        EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
    }
}

// The journal is an output of the run like --out: a name that cannot be one is refused before
// anything is placed, printed or written.
TEST(nestCommand, aJournalThatCannotBeWrittenIsRefusedFirst)
{
    tempFolder t;
    ASSERT_EQ(::mkdir(t.at("journal.txt").c_str(), 0700), 0);
    sceneSpec s;
    s.parts = {{"a"}};
    const result r = nest(s, t);
    EXPECT_EQ(r.run.code, 64) << r.run.err;
    EXPECT_EQ(r.run.err.rfind("calvora: CALVORA_NEST_JOURNAL: " + t.at("journal.txt") + ": a folder, not a file", 0), 0u)
        << r.run.err;
    EXPECT_EQ(r.run.out, "");
    EXPECT_FALSE(std::ifstream(t.at("placed.xml")).good());
}

// The journal is written as every output is: one that is the scene by another name (a link to
// it, a second hard link) is refused before the run, and a write that fails is said with its
// reason, where a plain stream wrote over the scene, or cut the journal short, and the run ended
// with 0.
TEST(nestCommand, theJournalIsWrittenAsEveryOutputIs)
{
    enum class how { symlink, hardLink, sizeLimit };
    for (const how h : {how::symlink, how::hardLink, how::sizeLimit}) {
        tempFolder t;
        sceneSpec s;
        s.parts = {{"a"}};
        const std::string scene = xml(s);
        std::ofstream(t.at("scene.xml")) << scene;
        const int linked = h == how::symlink    ? ::symlink("scene.xml", t.at("journal.txt").c_str())
                           : h == how::hardLink ? ::link(t.at("scene.xml").c_str(), t.at("journal.txt").c_str())
                                                : 0;
        ASSERT_EQ(linked, 0);
        ::setenv("CALVORA_NEST_JOURNAL", t.at("journal.txt").c_str(), 1);
        const std::vector<std::string> args = {CALVORA_EXE, "nest", t.at("scene.xml")};
        const programRun p = h == how::sizeLimit ? runUnderFileSizeLimit(100, args) : runProgram(args);
        ::unsetenv("CALVORA_NEST_JOURNAL");
        EXPECT_EQ(readAll(t.at("scene.xml")), scene);
        if (h == how::sizeLimit) {
            EXPECT_EQ(p.code, 2) << p.err;
            EXPECT_EQ(p.err, "calvora: Error writing file " + t.at("journal.txt") + ": File too large\n");
            EXPECT_FALSE(std::ifstream(t.at("journal.txt")).good());
            continue;
        }
        EXPECT_EQ(p.code, 64) << p.err;
        EXPECT_EQ(p.err.rfind("calvora: CALVORA_NEST_JOURNAL: " + t.at("journal.txt") + ": also an input of this run\n", 0),
                  0u) << p.err;
        EXPECT_EQ(p.out, "");
        struct stat st;
        ASSERT_EQ(::lstat(t.at("journal.txt").c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), h == how::symlink) << "the link stays as it was";
    }
    // A journal beside the scene, at a name of its own, is written.
    tempFolder t;
    sceneSpec s;
    s.parts = {{"a"}};
    std::ofstream(t.at("scene.xml")) << xml(s);
    const scopedEnv journal("CALVORA_NEST_JOURNAL", t.at("journal.txt").c_str());
    const programRun p = runProgram({CALVORA_EXE, "nest", t.at("scene.xml")});
    EXPECT_EQ(p.code, 0) << p.err;
    EXPECT_EQ(readAll(t.at("journal.txt")).rfind("SetParam()\n", 0), 0u);
}

TEST(nestCommand, aPlacedSceneInAnotherFolderStillNamesItsMeshes)
{
    tempFolder t;
    ASSERT_EQ(::mkdir(t.at("in").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(t.at("out").c_str(), 0700), 0);
    std::ofstream(t.at("in/m.stl")) << "solid m\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 8 0 0\n"
                                       "   vertex 0 8 0\n  endloop\n endfacet\nendsolid m\n";
    std::ofstream(t.at("in/scene.xml"))
        << "<nestScene><fixture><property name=\"nxn_thr\" value=\"2\"/><property name=\"amo_thr\" value=\"2\"/>"
           "</fixture><blank minZ=\"0\" maxZ=\"20\"><outline>" << squarePts(0, 0, 60)
        << "</outline><part id=\"a\" nest=\"1\" margin=\"1\" mesh=\"m.stl\"/></blank></nestScene>\n";
    // Beside the scene the name stays as written; elsewhere it still leads to the scene's mesh.
    for (const char* out : {"in/placed.xml", "out/placed.xml"}) {
        const programRun p = runProgram({CALVORA_EXE, "nest", t.at("in/scene.xml"), "--out", t.at(out)});
        ASSERT_EQ(p.code, 0) << out << p.err;
        const std::string placed = readAll(t.at(out));
        EXPECT_EQ(placed.find("mesh=\"m.stl\"") != std::string::npos, out[0] == 'i') << placed;
        const programRun again = runProgram({CALVORA_EXE, "nest", t.at(out)});
        EXPECT_EQ(again.code, 0) << out << again.err;
        EXPECT_EQ(again.out, "Part was nested.\na placed\n") << out;
    }
}

TEST(nestCommand, aPlacedSceneWhoseTransformWasSplitReadsBack)
{
    // A comment or a CDATA section splits the text of a transformation into pieces that the
    // reader joins; the placed scene holds the new numbers only, and reads back.
    for (const char* split : {"1 0 0 0 <!-- row 2 --> 0 1 0 0 0 0 1 0 0 0 0 1",
                              "<![CDATA[1 0 0 0]]> 0 1 0 0 0 0 1 0 0 0 0 1"}) {
        tempFolder t;
        sceneSpec s;
        s.parts = {{"o", 8, "nest=\"0\""}, {"a"}};
        s.parts[0].transform = split;
        const result r = nest(s, t);
        ASSERT_EQ(r.run.code, 0) << split << r.run.err;
        EXPECT_NE(r.placed.find("<transform>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</transform>"), std::string::npos)
            << split << "\n" << r.placed;
        const programRun again = runProgram({CALVORA_EXE, "nest", t.at("placed.xml")});
        EXPECT_EQ(again.code, 0) << split << again.err;
        EXPECT_EQ(again.out, "Part was nested.\na placed\n") << split;
    }
}

TEST(nestCommand, realCrownsAsSilhouettesInADisc)
{
    REALDATA_OR_SKIP("stl");
    const auto crowns = realdata::files("stl", "crown.stl");
    ASSERT_FALSE(crowns.empty());
    std::ostringstream disc, inner;
    for (int k = 0; k < 180; ++k) {
        const double a = 2 * M_PI * k / 180;
        disc << 49.25 * std::cos(a) << ',' << 49.25 * std::sin(a) << ' ';
        inner << 46.5 * std::cos(a) << ',' << 46.5 * std::sin(a) << ' ';
    }
    std::ostringstream o;
    o << "<nestScene><fixture><property name=\"rot_typ\" value=\"1\"/><property name=\"nxn_del\" value=\"4\"/>"
      << "<property name=\"nxn_thr\" value=\"2\"/><property name=\"amo_thr\" value=\"2\"/></fixture>"
      << "<blank minZ=\"0\" maxZ=\"20\"><outline>" << disc.str() << "</outline><nestingOutline>" << inner.str()
      << "</nestingOutline>\n";
    int n = 0;
    for (int round = 0; round < 3; ++round)
        for (const std::string& c : crowns)
            o << "<part id=\"crown" << n++ << "\" nest=\"1\" margin=\"1\" mesh=\"" << c << "\"/>\n";
    o << "</blank></nestScene>\n";
    tempFolder t;
    std::ofstream(t.at("crowns.xml")) << o.str();
    const programRun p = runProgram({CALVORA_EXE, "nest", t.at("crowns.xml")});
    EXPECT_EQ(p.code, 0) << p.out << p.err;
    EXPECT_EQ(p.out.find("not placed"), std::string::npos) << p.out;
}

} // namespace

namespace {

// Squares of the given sides (ids a, b, ...) to place in a 30 x 20 nesting outline, without
// clearance, overlap or turns: the milling outline is the equator.
sceneSpec squaresIn30By20(const std::vector<double>& sides, const std::string& errCos = "")
{
    sceneSpec s;
    s.head = "<setting name=\"partsecurityoffset\" value=\"0\"/>\n";
    s.properties.insert(s.properties.end(), {"fre_max=0", "off_osc=0", "rot_typ=0"});
    if (!errCos.empty()) s.properties.push_back("err_cos=" + errCos);
    s.blankSide = "32";
    s.nesting = "-15,-10 15,-10 15,10 -15,10";
    for (size_t k = 0; k < sides.size(); ++k) {
        part q(std::string(1, char('a' + k)), sides[k]);
        q.millingPoints = squarePts(0, 0, sides[k]);
        s.parts.push_back(q);
    }
    return s;
}

// Each part's final transformation (16 numbers) and whether it was placed, in scene order.
struct placement {
    bool placed;
    std::vector<double> t;
};

std::vector<placement> placements(const std::string& placedScene)
{
    std::vector<placement> out;
    for (size_t at = placedScene.find("<part "); at != std::string::npos; at = placedScene.find("<part ", at + 1)) {
        const size_t end = placedScene.find("</part>", at);
        const std::string p = placedScene.substr(at, end - at);
        const size_t tr = p.find("<transform>");
        std::istringstream m(p.substr(tr + 11));
        placement q{p.find("placed=\"1\"") != std::string::npos, std::vector<double>(16)};
        for (double& x : q.t) m >> x;
        out.push_back(q);
    }
    return out;
}

// The parts a to g of a request, each searched: the k-th part is the k-th searched.
std::string placedIds(const std::vector<placement>& at)
{
    std::string ids;
    for (size_t k = 0; k < at.size(); ++k)
        if (at[k].placed) ids += char('a' + k);
    return ids;
}

} // namespace

// A call is one request: the kernel's parameters are set once, and each part is searched once,
// in list order; a part that finds no place is left out and the next one is searched. From the
// default anchor (the middle of the top) the first square of 12 takes the middle of a 30 x 20
// outline and leaves no room for a second; six squares of 5 fill the top and leave none for one
// of 18 after them. Both scenes used to run the request again (SetParam two and three times).
TEST(nestCommand, eachCallIsOneRequestThatSearchesEachPartOnce)
{
    struct row {
        const char* what;
        sceneSpec scene;
        const char* ids;  // the parts placed
    };
    sceneSpec fourOf8, fourOf20;
    fourOf8.parts = {{"a", 8}, {"b", 8}, {"c", 8}, {"d", 8}};
    fourOf20.parts = {{"a", 20}, {"b", 20}, {"c", 20}, {"d", 20}};
    const row rows[] = {
        {"four of 8, all fit", fourOf8, "abcd"},
        {"four of 20 in 52", fourOf20, "ab"},
        {"four of 12 in 30 x 20", squaresIn30By20({12, 12, 12, 12}), "a"},
        {"four of 12 from the upper left corner", squaresIn30By20({12, 12, 12, 12}, "0"), "ab"},
        {"six of 5, then one of 18", squaresIn30By20({5, 5, 5, 5, 5, 5, 18}), "abcdef"},
        {"one of 18, then six of 5", squaresIn30By20({18, 5, 5, 5, 5, 5, 5}), "abcdefg"},
    };
    for (const row& r : rows) {
        tempFolder t;
        const result res = nest(r.scene, t);
        EXPECT_EQ(res.run.code, std::string(r.ids).size() == r.scene.parts.size() ? 0 : 1) << r.what << "\n" << res.run.err;
        EXPECT_EQ(placedIds(placements(res.placed)), r.ids) << r.what;
        EXPECT_EQ(res.count("SetParam()"), 1) << r.what;
        EXPECT_EQ(res.count("SetRonde("), 1) << r.what;
        EXPECT_EQ(res.count("Fit_NxN"), static_cast<int>(r.scene.parts.size())) << r.what;
        EXPECT_EQ(res.count("AddLands()"), static_cast<int>(std::string(r.ids).size())) << r.what;
    }
}

// With log_lev set, each part placed leaves the kernel's fixed set after it and its placement,
// numbered as its lands are, and that placement is where the part ends; a part not placed
// leaves neither. The files used to be those of a first run whose places a second one moved.
TEST(nestCommand, theDebugFilesOfAPlacementAreThoseOfThePartsPlace)
{
    for (const char* errCos : {"", "0"}) {
        SCOPED_TRACE(errCos);
        tempFolder t;
        sceneSpec s = squaresIn30By20({12, 12, 12, 12}, errCos);
        s.properties.push_back("log_lev=1");
        const result r = nest(s, t);
        qx::fileIterator models = qx::directory(qx::string::fromUtf8(t.at("appdata/Orvalis/Stavix"))).dirIt();
        ASSERT_EQ(models.count(), 1u);
        const std::string folder = models.fullName().toUtf8() + "/";
        const std::vector<placement> at = placements(r.placed);
        ASSERT_EQ(at.size(), 4u);
        EXPECT_TRUE(at[0].placed);
        for (size_t k = 1; k <= at.size(); ++k) {
            const std::string n = std::to_string(k);
            EXPECT_TRUE(std::ifstream(folder + "lnd-red-todo-" + n + ".pol").good()) << k;
            for (const std::string& f : {"qua-red-todo-" + n + ".stl", "qua-gre-todo-" + n + ".stl", "Trf-lnd-todo-" + n + ".txt"})
                EXPECT_EQ(std::ifstream(folder + f).good(), at[k - 1].placed) << f;
            const std::string text = at[k - 1].placed ? readAll(folder + "Trf-lnd-todo-" + n + ".txt") : "";
            if (text.empty()) continue;
            std::istringstream trafo(text);
            for (size_t v = 0; v < 16; ++v) {
                double x = NAN;
                trafo >> x;
                EXPECT_NEAR(x, at[k - 1].t[v], 2e-6) << "part " << k << ", number " << v;  // the parts started at 0
            }
        }
    }
}
