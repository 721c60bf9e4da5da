// Margin point files: which files, which entries, the shift onto the part's margin, the kinds
// of line and curve, failures and dumps.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "createdPart.h"
#include "curveTexts.h"
#include "loaderValues.h"

using namespace qxdental;
using qxGeo::point3d;
using qxGeo::vector3d;

namespace {

std::string number(double d) { return u8(qx::toString(d)); }

// A square of four points around (cx, cy) at height z, half side 1; as ".pts" lines.
std::string square(double cx, double cy, double z = 0) {
    std::string s;
    const double d[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : d) s += number(cx + c[0]) + " " + number(cy + c[1]) + " " + number(z) + "\n";
    return s;
}

std::string contour(const std::string& name, const std::string& points) { return "contour " + name + "\n" + points; }

// The job's own margin: a "C1" line, the square around (cx, cy).
std::string referenceLine(double cx, double cy) {
    return "<Curves><Curve><Type>C1</Type><Points>" + square(cx, cy) + "</Points></Curve></Curves>";
}

const std::string kScheme = "<DentalScheme>11-12</DentalScheme>";

std::string order(const std::string& name) { return "<OrderName>" + name + "</OrderName>"; }

// Lines and curves of a part: "p1 5 (9 9 0)" (type, points, first point) a piece.
std::string summary(const part& p) {
    auto first = [](const qxGeo::polyline3d& poly) {
        if (poly.empty()) return std::string("()");
        const point3d q = poly.pointAt(0);
        return "(" + number(q.x()) + " " + number(q.y()) + " " + number(q.z()) + ")";
    };
    std::string s;
    for (const auto& l : p.prepLines())
        s += "p" + std::to_string(l->preparationType()) + " " + std::to_string(l->poly()->nrOfPoints()) + " " +
             first(*l->poly()) + ";";
    for (const auto& c : p.featureCurves())
        s += "f" + std::to_string(c->featureCurveType()) + " " + std::to_string(c->poly()->nrOfPoints()) + " " +
             first(*c->poly()) + ";";
    return s;
}

std::vector<toothMarginRecord> teeth(const char16_t* scheme) { return readDentalScheme(scheme).teeth; }

} // namespace

TEST(MarginFiles, ShiftFromTheFirstMatchedEntry) {
    struct row {
        const char* what;
        std::string rest;  // besides the scheme and the order name
        std::string file;
        std::string expect;
    };
    const row rows[] = {
        {"shift onto the reference line; entries before the first match skipped", referenceLine(10, 10),
         contour("Q", square(50, 50)) + contour("K", square(50, 50)) + contour("11", square(0, 0)) +
             contour("Q", square(0, 0)) + contour("D", square(0, 0, 2)) + contour("K", square(3, 0)),
         "p32 4 (9 9 0);p1 5 (9 9 0);f3 4 (9 9 2);f1 4 (12 9 0);"},
        {"a second entry of a tooth changes nothing", referenceLine(10, 10),
         contour("12", square(5, 5)) + contour("11", square(-20, 0)) + contour("Q", square(0, 0)),
         "p32 4 (9 9 0);p1 5 (4 4 0);"},
        {"no preparation line before: no shift", "",
         contour("11", square(7, 7)) + contour("Q", square(0, 0)) + contour("D", square(0, 0)),
         "p1 5 (-1 -1 0);f3 4 (-1 -1 0);"},
        {"a shift below 1e-6 moves nothing", referenceLine(10.0000005, 10),
         contour("11", square(10, 10)) + contour("Q", square(0, 0)), "p32 4 (9.0000005 9 0);p1 5 (-1 -1 0);"},
        {"no entry named after a tooth: nothing", referenceLine(10, 10),
         contour("13", square(0, 0)) + contour("Q", square(0, 0)) + contour("D", square(0, 0)), "p32 4 (9 9 0);"},
        {"names compare exactly", referenceLine(10, 10),
         contour("11", square(0, 0)) + contour("q", square(0, 0)) + contour("Q ", square(0, 0)) +
             contour("DK", square(0, 0)) + contour("011", square(0, 0)),
         "p32 4 (9 9 0);p1 5 (9 9 0);"},  // "Q " is trimmed to "Q"
        {"an already closed D or K loses a real point", "",
         contour("11", square(0, 0)) + contour("D", square(0, 0) + "-1 -1 0\n") + contour("K", "1 1 1\n2 2 2\n"),
         "f3 4 (-1 -1 0);f1 2 (1 1 1);"},
        // Finite coordinates near the largest double: a centre or a moved point out of range
        // ends the file; what went in before stays.
        {"a shift out of range", referenceLine(10, 10),
         contour("11", square(1.7e308, 0)) + contour("Q", square(0, 0)), "p32 4 (9 9 0);"},
        {"a point moved out of range", referenceLine(10, 10),
         contour("11", "-8e307 0 0\n-8e307 1 0\n") + contour("D", square(-8e307, 0)) +
             contour("Q", "1.7e308 0 0\n1.7e308 1 0\n") + contour("K", square(0, 0)),
         "p32 4 (9 9 0);f3 2 (0 8.5 0);"},
        {"contours of fewer than two points are neither aligned by nor added", referenceLine(10, 10),
         contour("11", "") + contour("12", "7 7 7\n") + contour("11", square(5, 5)) + contour("Q", "") +
             contour("D", "1 1 1\n") + contour("K", square(0, 0)),
         "p32 4 (9 9 0);f1 4 (4 4 0);"},
    };
    for (const row& r : rows) {
        createdPart c(kScheme + order("Ord") + r.rest);
        c.marginFile("Ord_m.pts", r.file);
        c.addCurves();
        EXPECT_EQ(summary(*c.part), r.expect) << r.what;
    }
}

TEST(MarginFiles, UndercutQOfDentures) {
    struct row {
        partType type;
        bool undercut;
    };
    const row rows[] = {
        {partType(13, 0, u""), true},
        {partType(14, 0, u""), true},
        {partType(14, 1, u""), true},  // the type index counts, not the construction
        {partType(2, 1, u""), false},
        {partType(), false},
    };
    for (const row& r : rows) {
        createdPart c("");
        c.marginFile("Ord.pts", contour("11", square(0, 0)) + contour("Q", square(0, 0)));
        ASSERT_TRUE(setFieldValue(*c.part, u"parttype", r.type));
        c.loader->loadMarginsFromPTS(c.part, u"Ord.pts", teeth(u"11"));
        ASSERT_EQ(c.part->prepLines().size(), 1u) << r.type.code();
        const auto& q = c.part->prepLines()[0];
        EXPECT_EQ(q->preparationType(), 1);
        EXPECT_EQ(q->undercut(), r.undercut) << r.type.code();
        EXPECT_EQ(q->insertionDirection(), r.undercut ? vector3d(0, 0, -1) : vector3d()) << r.type.code();
    }
}

// Through the curve stage: the part is a denture of the scheme's jaw by the time its margin
// point files are read, so their "Q" line is marked; a crown bridge's is not.
TEST(MarginFiles, QOfADentureJobThroughTheCurveStage) {
    struct row {
        const char* scheme;
        int jobType;
        bool undercut;
    };
    const row rows[] = {
        {"15-14", 33, true},   // upper jaw
        {"16-17", 53, true},   // lower jaw
        {"0", 56, true},       // upper jaw
        {"15-14", 40, false},  // crown bridge whatever the jaw
    };
    for (const row& r : rows) {
        const std::string tooth = std::string(r.scheme).substr(0, std::string(r.scheme).find('-'));
        createdPart c("<DentalScheme>" + std::string(r.scheme) + "</DentalScheme>" + order("Ord"));
        c.state.jobType = r.jobType;
        c.marginFile("Ord.pts", contour(tooth, square(0, 0)) + contour("Q", square(0, 0)));
        c.addCurves();
        ASSERT_EQ(c.part->prepLines().size(), 1u) << r.scheme << " " << r.jobType;
        const auto& q = c.part->prepLines()[0];
        EXPECT_EQ(q->preparationType(), 1);
        EXPECT_EQ(q->undercut(), r.undercut) << r.scheme << " " << r.jobType;
        EXPECT_EQ(q->insertionDirection(), r.undercut ? vector3d(0, 0, -1) : vector3d()) << r.scheme << " " << r.jobType;
    }
}

TEST(MarginFiles, WhichFilesAreRead) {
    const std::string q = contour("11", square(0, 0)) + contour("Q", square(0, 0));
    struct row {
        const char* what;
        std::string rest;
        std::vector<std::string> files;
        size_t lines;
        std::string container = "Job 1.cam5zip";
    };
    const row rows[] = {
        {"prefix, letter case ignored", order("Ord"), {"Ord.pts", "ord_2.PTS", "ORD x.pts", "Other.pts", "Ord.pts.bak"}, 3},
        {"empty order name: every point file", "<OrderName/>", {"a.pts", "b.pts", "c.txt"}, 2},
        {"no order name", "", {"a.pts"}, 0},
        {"a wildcard in the order name is a character", order("O*"), {"Ord.pts", "O*x.pts"}, 1},
        {"a question mark likewise", order("O?d"), {"Ord.pts"}, 0},
        {"a folder in the order name reaches no other folder", order("sub/Ord"), {"sub/Ord.pts", "Ord.pts"}, 0},
        {"AdditionalCurves, even empty", order("Ord") + "<AdditionalCurves/>", {"Ord.pts"}, 0},
        {"milled_teeth_oversize container", order("Ord"), {"Ord.pts"}, 0, "x_milled_teeth_oversize_1.cam5zip"},
        {"a similar container name", order("Ord"), {"Ord.pts"}, 1, "x_Milled_teeth_oversize_1.cam5zip"},
    };
    for (const row& r : rows) {
        createdPart c(kScheme + r.rest, r.container);
        for (const std::string& f : r.files) c.marginFile(f, q);
        c.addCurves();
        EXPECT_EQ(c.part->prepLines().size(), r.lines) << r.what;
    }
}

TEST(MarginFiles, SecondFileAlignsToTheFirstFilesQ) {
    createdPart c(kScheme + order("Ord") + referenceLine(10, 10));
    // Listed by name: "Ord_a" before "Ord_b".
    c.marginFile("Ord_b.pts", contour("11", square(-5, 0)) + contour("Q", square(0, 0)));
    c.marginFile("Ord_a.pts", contour("11", square(0, 0)) + contour("Q", square(100, 0)));
    c.addCurves();
    // File a: shift (10, 10); its Q lands around (110, 10). File b: onto that Q, shift (115, 10).
    EXPECT_EQ(summary(*c.part), "p32 4 (9 9 0);p1 5 (109 9 0);p1 5 (114 9 0);");
}

// Only records of kind 5 name teeth; a long scheme against a long file still finds its tooth.
TEST(MarginFiles, ToothRecordsThatAlign) {
    createdPart c(referenceLine(10, 10));
    c.addCurves();  // the job's line; no order name, so no file yet
    c.marginFile("Ord.pts", contour("11", square(0, 0)) + contour("Q", square(0, 0)));
    std::vector<toothMarginRecord> records = teeth(u"11");
    records[0].kind = 4;
    c.loader->loadMarginsFromPTS(c.part, u"Ord.pts", records);
    EXPECT_EQ(summary(*c.part), "p32 4 (9 9 0);");

    std::string scheme, file;
    for (int k = 0; k < 20000; ++k) {
        scheme += std::to_string(100 + k) + "-";
        file += contour("c" + std::to_string(k), "0 0 0\n1 0 0\n");
    }
    createdPart d(referenceLine(10, 10));
    d.addCurves();
    d.marginFile("Ord.pts", file + contour("20099", square(0, 0)) + contour("Q", square(0, 0)));
    d.loader->loadMarginsFromPTS(d.part, u"Ord.pts", teeth(qx::string::fromUtf8(scheme + "11").c_str()));
    EXPECT_EQ(summary(*d.part), "p32 4 (9 9 0);p1 5 (9 9 0);");
}

TEST(MarginFiles, FailuresKeepWhatWasAdded) {
    createdPart c("");
    // A part without a type: the "Q" fails after the "D" went in; the "K" after it is not read.
    qx::refPtr<part> untyped = part::create(qx::makeShared<qxGeo::mesh3d>(), 0);
    c.marginFile("Ord.pts", contour("11", square(0, 0)) + contour("D", square(0, 0)) + contour("Q", square(0, 0)) +
                                contour("K", square(0, 0)));
    c.loader->loadMarginsFromPTS(untyped, u"Ord.pts", teeth(u"11"));
    EXPECT_EQ(summary(*untyped), "f3 4 (-1 -1 0);");

    // A file that does not read adds nothing; a missing one is no failure.
    c.marginFile("Bad.pts", contour("11", square(0, 0)) + contour("Q", square(0, 0)) + "1 2\n");
    c.loader->loadMarginsFromPTS(c.part, u"Bad.pts", teeth(u"11"));
    c.loader->loadMarginsFromPTS(c.part, u"None.pts", teeth(u"11"));
    EXPECT_EQ(summary(*c.part), "");

    // Through the curve stage the next file goes on after a failed one.
    createdPart d(kScheme + order("Ord"));
    d.marginFile("Ord_1.pts", contour("Q", square(0, 0)) + "x\n");
    d.marginFile("Ord_2.pts", contour("11", square(0, 0)) + contour("K", square(0, 0)));
    d.addCurves();
    EXPECT_EQ(summary(*d.part), "f1 4 (-1 -1 0);");
}

TEST(MarginFiles, DebugDumps) {
    tempFolder dumps;
    ::setenv("CALVORA_LOG_DUMPDIR", dumps.path.c_str(), 1);
    qxlog::logManager::setLevel(u"partLoaderCAM5::loadMarginsFromPTS", qxlog::debug);
    auto files = [&] {
        std::vector<std::string> out;
        if (std::filesystem::exists(dumps.path))
            for (const auto& e : std::filesystem::recursive_directory_iterator(dumps.path))
                if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), dumps.path).string());
        std::sort(out.begin(), out.end());
        return out;
    };
    createdPart c("<Curves><Curve><Type>C1</Type><Points>0 0 0\n1 0 0</Points></Curve></Curves>");
    c.addCurves();
    c.marginFile("Ord.pts", contour("13", square(0, 0)) + contour("Q", square(0, 0)));
    c.loader->loadMarginsFromPTS(c.part, u"None.pts", teeth(u"11"));
    EXPECT_TRUE(files().empty());
    c.loader->loadMarginsFromPTS(c.part, u"Ord.pts", teeth(u"11"));  // no entry used
    const std::vector<std::string> expect = {
        "partLoaderZerk/loadMarginsFromPTS/1_poly.bnd",
        "partLoaderZerk/loadMarginsFromPTS/2_poly.bnd",
        "partLoaderZerk/loadMarginsFromPTS/nachher/Preplines/1_prepPoly.bnd",
    };
    EXPECT_EQ(files(), expect);
    qxlog::logManager::setLevel(u"partLoaderCAM5::loadMarginsFromPTS", qxlog::off);
    ::unsetenv("CALVORA_LOG_DUMPDIR");
}
