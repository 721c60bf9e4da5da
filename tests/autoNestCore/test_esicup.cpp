// The kernel on real strip-packing instances, the way the nesting benchmark runs them: every
// placement checked against the bin and the other items by exact Clipper operations, the
// result the same on one thread and on four.
#include <gtest/gtest.h>
#include <cstring>
#include "esicupNest.h"
#include "realdata.h"

namespace {

struct row {
    const char* name;
    size_t items;  // the first items only, to keep the test cheap
};

TEST(esicupPlacements, neverOverlapNorLeaveTheBinAndDoNotDependOnThreads)
{
    REALDATA_OR_SKIP("esicup");
    const row rows[] = {{"fu", 0}, {"swim", 4}};
    for (const row& r : rows) {
        esicup::instance in;
        ASSERT_TRUE(esicup::load(realdata::dir("esicup") + "/" + r.name + ".json", r.name, in)) << r.name;
        const std::vector<esicup::placed> one = esicup::nest(in, 1, r.items);
        const std::vector<esicup::placed> four = esicup::nest(in, 4, r.items);
        EXPECT_GE(one.size(), 4u) << r.name;
        EXPECT_LE(esicup::worstOverlap(in, one), 1e-4) << r.name;
        ASSERT_EQ(one.size(), four.size()) << r.name;
        for (size_t k = 0; k < one.size(); ++k) {
            EXPECT_EQ(one[k].item, four[k].item) << r.name;
            EXPECT_EQ(std::memcmp(one[k].t, four[k].t, sizeof one[k].t), 0) << r.name << " item " << one[k].item;
        }
    }
}

} // namespace
