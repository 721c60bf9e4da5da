// Point files: entries, names, merging, line ends and the errors; the polyline helpers they feed.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "qx/exception.h"
#include "qxGeo/geoException.h"
#include "qxGeo/polylinefactory.h"
#include "tempFolder.h"

using namespace qxGeo;

namespace {

polyline3dSet read(const std::string& text, double tol = 0.001) {
    polyline3dSet set;
    polylinefactory::readPolylinesFromText(text, u"t.pts", tol, set);
    return set;
}

// The entry's "contourname", or "-" when it has none.
std::string nameOf(const polyline3dSet::entry& e) {
    // An absent property gives "-", while a bare "contour" line gives a property holding an empty
    // string, so the two cases stay distinguishable.
    const qx::genericValue* v = e.properties.find(qx::scString(u"contourname"));
    if (!v) return "-";
    qx::string s;
    EXPECT_TRUE(v->getValue(s));
    return s.toUtf8();
}

// Joins the messages of the whole exception chain, because the file name and the line number may
// sit in different links of it.
std::string chainOf(const qx::exception& e) {
    std::string all;
    for (const qx::string& l : e.chain()) all += l.toUtf8() + "\n";
    return all;
}

} // namespace

TEST(PointFile, EntriesNamesAndPoints) {
    // Points ahead of the first contour line form an entry without a name. Blanks around a name
    // are dropped but those inside it stay, as in "11 upper". Blank lines neither end an entry nor
    // start one, so the point after them still belongs to Q. The last line counts although it has
    // no line end.
    const polyline3dSet set = read("1 2 3\n"
                                   "\t4\t5 6 \n"
                                   "contour   Q \t\n"
                                   "\n"
                                   "  \n"
                                   "-1.5e1 +2 .5\r\n"
                                   "contour 11 upper\r\n"
                                   "contour\n"
                                   "7 8 9");
    ASSERT_EQ(set.size(), 4u);
    const char* names[] = {"-", "Q", "11 upper", ""};
    const size_t counts[] = {2, 1, 0, 1};
    for (size_t i = 0; i < set.size(); ++i) {
        EXPECT_EQ(nameOf(set.at(i)), names[i]) << i;
        ASSERT_TRUE(set.at(i).polyline) << i;  // an entry without points has an empty polyline
        EXPECT_EQ(set.at(i).polyline->nrOfPoints(), counts[i]) << i;
    }
    EXPECT_EQ(set.at(0).polyline->pointAt(1), point3d(4, 5, 6));
    EXPECT_EQ(set.at(1).polyline->pointAt(0), point3d(-15, 2, 0.5));
    EXPECT_EQ(set.at(3).polyline->pointAt(0), point3d(7, 8, 9));
}

TEST(PointFile, EmptyTextsAndByteOrderMark) {
    EXPECT_TRUE(read("").empty());
    EXPECT_TRUE(read("\n\r\n \t\n").empty());
    // The literal is split after \xBF because a hex escape takes in every hex digit that follows,
    // and the c of "contour" is one.
    const polyline3dSet set = read("\xEF\xBB\xBF" "contour K\n0 0 0\n");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(nameOf(set.at(0)), "K");
}

TEST(PointFile, PointsCloserThanTheToleranceMerge) {
    struct row {
        const char* what;
        double tol;
        size_t points;
    };
    // Half a thousandth, then a thousandth from the start, then further on and back.
    const std::string text = "0 0 0\n0.0005 0 0\n0.001 0 0\n0.003 0 0\n0 0 0\n";
    // Only a distance below the tolerance merges, measured from the last point kept. With 0.001,
    // the point at 0.0005 is dropped; 0.001 is then compared with 0, not with 0.0005, and stays,
    // which gives 4. With 0.0011 it goes as well, which gives 3. The closing 0 0 0 survives in
    // both because its neighbour is 0.003 away, though it equals the first point.
    const row rows[] = {
        {"zero tolerance merges nothing", 0, 5},
        {"negative tolerance merges nothing", -1, 5},
        {"0.001: the half step merges, a step of exactly tol stays", 0.001, 4},
        {"0.0011: the thousandth merges too", 0.0011, 3},
        {"huge: all after the first merge", 1e9, 1},
    };
    for (const row& r : rows) {
        const polyline3dSet set = read(text, r.tol);
        ASSERT_EQ(set.size(), 1u) << r.what;
        EXPECT_EQ(set.at(0).polyline->nrOfPoints(), r.points) << r.what;
    }
    // Merging compares with the last point kept, across no entry boundary.
    const polyline3dSet two = read("contour a\n1 1 1\ncontour b\n1 1 1\n", 0.1);
    EXPECT_EQ(two.at(1).polyline->nrOfPoints(), 1u);
}

TEST(PointFile, OtherLinesFailWithTheirNumber) {
    struct row {
        const char* text;
        int line;
    };
    // Line numbers start at 1 and count blank lines. Numbers must be finite and use a point for
    // decimals, the keyword must match in case and as a whole word, one \r at most belongs to the
    // line end, and a name must be valid UTF-8.
    const row rows[] = {
        {"1 2\n", 1},
        {"contour a\n1 2 3\n1 2 3 4\n", 3},
        {"\n\n1 2 x\n", 3},
        {"1 2 inf\n", 1},
        {"nan 2 3\n", 1},
        {"1 2 1e999\n", 1},
        {"1,5 2 3\n", 1},
        {"contours a\n", 1},
        {"Contour a\n", 1},
        {"1 2 3\r\r\n", 1},
        {"contour \xFF\n", 1},
        {"1 2 3\n\n\n\nend\n", 5},
    };
    for (const row& r : rows) {
        polyline3dSet set;
        // The set starts with one entry, so a reader that emptied it before failing on the first
        // line would show up as size 0.
        set.add(qx::makeShared<polyline3d>());
        try {
            polylinefactory::readPolylinesFromText(r.text, u"bad.pts", 0.001, set);
            ADD_FAILURE() << "read: " << r.text;
        } catch (const qx::readFileException& e) {
            // The outer exception names the failed read and carries the format error as its cause.
            // The cast also gives null when there is no cause, so the assertion covers both cases.
            const auto* cause = dynamic_cast<const formatError*>(e.cause());
            ASSERT_NE(cause, nullptr) << r.text;
            const std::string all = chainOf(e);
            EXPECT_NE(all.find("bad.pts"), std::string::npos) << all;
            // The colon is part of the search so that a longer number with the same first digits
            // doesn't match.
            EXPECT_NE(all.find("line " + std::to_string(r.line) + ":"), std::string::npos) << r.text << "\n" << all;
        }
        EXPECT_EQ(set.size(), 1u) << "the set is replaced only by a complete read: " << r.text;
    }
}

TEST(PointFile, FromFile) {
    tempFolder t;
    t.write("m.pts", "contour D\n1 0 0\n0 1 0\n");
    polyline3dSet set;
    polylinefactory::readPolylinesFromFile(qx::file(qx::string::fromUtf8(t.at("m.pts"))), 0.001, set);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set.at(0).polyline->nrOfPoints(), 2u);
    EXPECT_THROW(polylinefactory::readPolylinesFromFile(qx::file(qx::string::fromUtf8(t.at("none.pts"))), 0.001, set),
                 qx::fileException);
    t.write("bad.pts", "1 2 3\nx\n");
    try {
        polylinefactory::readPolylinesFromFile(qx::file(qx::string::fromUtf8(t.at("bad.pts"))), 0.001, set);
        ADD_FAILURE();
    } catch (const qx::readFileException& e) {
        // Read from a file, the error carries the path, where the text form uses the name passed
        // to it.
        EXPECT_NE(chainOf(e).find(t.at("bad.pts")), std::string::npos) << chainOf(e);
    }
}

// DOS tools ("copy /a") end text files with Ctrl-Z; elsewhere it is a wrong line.
TEST(PointFile, CtrlZAtTheEndEndsTheText) {
    tempFolder t;
    // The byte may stand on a line of its own or directly behind the last number; either way both
    // points count and no further entry arises.
    for (const char* text : {"contour D\r\n1 0 0\r\n0 1 0\r\n\x1A", "contour D\n1 0 0\n0 1 0\x1A"}) {
        SCOPED_TRACE(text);
        t.write("z.pts", text);
        polyline3dSet set;
        polylinefactory::readPolylinesFromFile(qx::file(qx::string::fromUtf8(t.at("z.pts"))), 0.001, set);
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set.at(0).polyline->nrOfPoints(), 2u);
        EXPECT_EQ(read(text).size(), 1u);
    }
    polyline3dSet set;
    EXPECT_THROW(polylinefactory::readPolylinesFromText("1 2 3\n\x1A\n", u"z.pts", 0.001, set), qx::readFileException);
}

// The file is read in blocks: lines across block ends, a line longer than a block, and a
// failing line far in must give what the whole text gives.
TEST(PointFile, LargeFileReadsAsItsText) {
    std::string text = "contour " + std::string(700000, 'n') + "\r\n";
    // Neighbouring points lie more than 1 apart, so the tolerance merges none and all 60000
    // remain. Both kinds of line end are mixed so that block ends can meet either.
    for (int k = 0; k < 60000; ++k)
        text += std::to_string(k) + ".125 " + std::to_string(-k) + " " + std::to_string(k % 7) + (k % 3 ? "\n" : "\r\n");
    text += "contour last\n1 2 3";  // no line end at the file's end
    tempFolder t;
    t.write("big.pts", text);
    polyline3dSet fromFile, fromText;
    polylinefactory::readPolylinesFromFile(qx::file(qx::string::fromUtf8(t.at("big.pts"))), 0.001, fromFile);
    polylinefactory::readPolylinesFromText(text, u"big.pts", 0.001, fromText);
    ASSERT_EQ(fromFile.size(), 2u);
    ASSERT_EQ(fromText.size(), 2u);
    EXPECT_EQ(nameOf(fromFile.at(0)).size(), 700000u);
    EXPECT_EQ(fromFile.at(0).polyline->points(), fromText.at(0).polyline->points());
    EXPECT_EQ(fromFile.at(0).polyline->nrOfPoints(), 60000u);
    EXPECT_EQ(nameOf(fromFile.at(1)), "last");
    EXPECT_EQ(fromFile.at(1).polyline->pointAt(0), point3d(1, 2, 3));

    // The leading \n ends the unfinished "1 2 3". One name line, 60000 points, "contour last" and
    // its point make 60003 lines, so the wrong one is 60004.
    t.write("bad.pts", text + "\n1 2 three\n");
    try {
        polylinefactory::readPolylinesFromFile(qx::file(qx::string::fromUtf8(t.at("bad.pts"))), 0.001, fromFile);
        ADD_FAILURE();
    } catch (const qx::readFileException& e) {
        EXPECT_NE(chainOf(e).find("line 60004:"), std::string::npos) << chainOf(e);
    }
    EXPECT_EQ(fromFile.size(), 2u);
}

TEST(Polyline3d, RegionCenterLeavesOutTheClosingRepeat) {
    polyline3d square({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    EXPECT_EQ(square.regioncenter(matrix3d::kIdent), point3d(1, 1, 0));
    square.close(1e-12);
    EXPECT_EQ(square.nrOfPoints(), 5u);
    EXPECT_EQ(square.regioncenter(matrix3d::kIdent), point3d(1, 1, 0));
    // With the first point repeated, a plain mean over five points is (0.8, 0.8, 0); regioncenter
    // skips the repeat and stays at (1, 1, 0).
    EXPECT_NE(square.barycenter(matrix3d::kIdent), point3d(1, 1, 0));
    matrix3d shift;
    shift.setTranslation(vector3d(0, 0, 5));
    EXPECT_EQ(square.regioncenter(shift), point3d(1, 1, 5));
    // Nearly closed is not a repeat.
    const polyline3d open({{0, 0, 0}, {3, 0, 0}, {1e-13, 0, 0}});
    // The last point differs from the first by 1e-13 and still counts: (0 + 3 + 0) / 3 is about 1.
    // Dropped as a repeat, it would give 1.5.
    EXPECT_NEAR(open.regioncenter(matrix3d::kIdent).x(), 1.0, 1e-12);
    EXPECT_EQ(polyline3d().regioncenter(matrix3d::kIdent), point3d::kOrigin);
    // A single point is first and last at once and must not be left out as its own repeat.
    EXPECT_EQ(polyline3d({{4, 5, 6}}).regioncenter(matrix3d::kIdent), point3d(4, 5, 6));
}

TEST(Polyline3d, SetZComponentAndRemoveLastPoint) {
    polyline3d p({{1, 2, 3}, {4, 5, 6}});
    // The value replaces each z and isn't added to it: 3 becomes -7, not -4.
    p.setZComponent(-7);
    EXPECT_EQ(p.pointAt(0), point3d(1, 2, -7));
    EXPECT_EQ(p.pointAt(1), point3d(4, 5, -7));
    p.removeLastPoint();
    p.removeLastPoint();
    // The third call meets an empty polyline and has to leave it empty.
    p.removeLastPoint();
    EXPECT_TRUE(p.empty());
}
