// The single-job extractor going away while memory runs out: a program of its own, as it
// replaces operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include "noMemory.h"
#include "recorder.h"
#include "singleJobExtractor.h"
#include "tempFolder.h"

namespace {

// A failed post-processing unwinds through the extractor's destructor, often for want of
// memory; removing its files then must not end the host.
int dropExtractorWithoutMemory() {
    tempFolder t;
    recorder rec;
    qx::directory(t.q() + u"/pp/Travon_POST_Left").create(true);
    t.file("pp/Travon_POST_Left/Travon_Left.mdf", "\"postprocessor\" := \"C:\\x\\L.zva\"\n");
    t.file("blank.lx", R"(<L><Machine name="Travon">Travon.mdf</Machine><Mdf>/m</Mdf>
<NC-Job name="A"><Property name="ncDefaultName">N</Property><Property name="ncDefaultPath">/P</Property>
<Jobs><Job name="1: a" url="j1.pof"/></Jobs></NC-Job></L>)");
    t.file("travon.cfg", "[1]\n*JOBID 1\n*WZKO_Z 0 0 1\n");
    {
        travon::singleJobExtractor x(t.file("blank.lx"), qx::directory(t.q() + u"/pp"),
                                     qx::refPtr<qxdental::iStockContext>(), &rec);
        if (!x.hasJobs()) return 10;
        testSupport::noMemory = true;
    }
    testSupport::noMemory = false;
    return 0;
}

TEST(ExtractorDeathTest, GoesAwayWithoutMemoryWithoutEndingTheHost) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(dropExtractorWithoutMemory()), ::testing::ExitedWithCode(0), "");
}

} // namespace
