// The land file (.pol) byte for byte.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include "land.h"
#include "readAll.h"
#include "tempFolder.h"

namespace {


// Pins the format: in rings before ou rings, each kind numbered from 0, six decimals for x and y
// and a fixed 0.0 as the third number. An empty ring still writes its two tags, while an empty
// land writes nothing.
TEST(landFile, table)
{
    struct row {
        const char* what;
        std::vector<qxGeo::polyline2d> in, ou;
        const char* expected;
    };
    const row rows[] = {
        {"the example", {qxGeo::polyline2d({{0, 0}, {10, 0}, {10, 5.5}})}, {},
         "<in_0>\n0.000000 0.000000 0.0\n10.000000 0.000000 0.0\n10.000000 5.500000 0.0\n</in_0>\n"},
        {"an empty land", {}, {}, ""},
        {"one point", {qxGeo::polyline2d({{-2.5, 1.25}})}, {}, "<in_0>\n-2.500000 1.250000 0.0\n</in_0>\n"},
        {"an empty ring", {qxGeo::polyline2d()}, {}, "<in_0>\n</in_0>\n"},
        {"two in, one ou: numbering restarts", {qxGeo::polyline2d({{1, 2}}), qxGeo::polyline2d({{3, 4}})},
         {qxGeo::polyline2d({{5, 6}})},
         "<in_0>\n1.000000 2.000000 0.0\n</in_0>\n<in_1>\n3.000000 4.000000 0.0\n</in_1>\n"
         "<ou_0>\n5.000000 6.000000 0.0\n</ou_0>\n"},
    };
    // All rows write to one file name, so the empty land, which follows a row with text, also
    // shows that old content does not survive.
    tempFolder t;
    for (const row& r : rows) {
        qxdental::landBuffer l;
        for (const auto& p : r.in) l.addIn(p);
        for (const auto& p : r.ou) l.addOu(p);
        qxdental::writeLandFile(t.q() + u"/l.pol", l);
        EXPECT_EQ(readAll(t.at("l.pol")), r.expected) << r.what;
    }
}

TEST(landFile, wideNamesBecomeUtf8AndUnopenableFilesAreSkipped)
{
    tempFolder t;
    qxdental::landBuffer l;
    l.addIn(qxGeo::polyline2d({{1, 1}}));
    qxdental::writeLandFile(t.q() + u"/lnd-\u00e9.pol", l);
    // The name is given in UTF-16 and looked up by its two UTF-8 bytes.
    EXPECT_FALSE(readAll(t.at("lnd-\xc3\xa9.pol")).empty());
    // The folder does not exist, and the write must return without throwing.
    EXPECT_NO_THROW(qxdental::writeLandFile(t.q() + u"/missing/x.pol", l));
}

TEST(landFile, theRecordPointsAtTheRings)
{
    qxdental::landBuffer l;
    l.addIn(qxGeo::polyline2d({{1, 2}, {3, 4}}));
    l.addOu(qxGeo::polyline2d({{5, 6}}));
    // This pointer is read only while l still holds its rings; after the clear below, the test
    // goes through the copy's own record.
    const nestLand* r = l.record();
    ASSERT_EQ(r->in.count, 1);
    ASSERT_EQ(r->in.rings[0].count, 2);
    EXPECT_EQ(r->in.rings[0].points[1].x, 3);
    ASSERT_EQ(r->ou.count, 1);
    EXPECT_EQ(r->ou.rings[0].points[0].y, 6);
    qxdental::landBuffer copy(l);
    l.clear();
    // A copy that shared its points with l would lose them in the clear.
    EXPECT_EQ(copy.record()->in.rings[0].points[0].x, 1);
}

} // namespace
