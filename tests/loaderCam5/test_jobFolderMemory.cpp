// The job folder of a CAM5 load going away while memory runs out: a program of its own, as it
// replaces operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include "noMemory.h"
#include "partLoaderCAM5.h"

namespace {

// A failed load unwinds through the folder's destructor, often for want of memory; that must
// not end the host. The folder may stay; the test takes it away afterwards.
int dropFolderWithoutMemory() {
    std::string kept;
    {
        qxdental::cam5JobFolder job;
        if (!job.create()) return 10;
        kept = job.folder().utf8();
        if (!qx::file(job.folder(), u"JobInfo.cam5").create()) return 11;
        testSupport::noMemory = true;
    }
    testSupport::noMemory = false;
    std::error_code ec;
    std::filesystem::remove_all(kept, ec);
    return 0;
}

TEST(JobFolderDeathTest, GoesAwayWithoutMemoryWithoutEndingTheHost) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(dropFolderWithoutMemory()), ::testing::ExitedWithCode(0), "");
}

} // namespace
