// The plug-in as the host loads it: binding, counting, and a load through the real library.
#include <gtest/gtest.h>
#include "cam5Job.h"
#include "plugin.h"

using namespace qxdental;

TEST(Cam5Binding, CanUnloadOverALife) {
    calvora::plugin<iPartLoader> lib(LOADER_CAM5, "createLoader");
    EXPECT_TRUE(lib.canUnload());
    qx::refPtr<iPartLoader> a = lib.create();
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_EQ(a->interfaceVersion(), 1);
    EXPECT_FALSE(lib.canUnload());
    qx::refPtr<iPartLoader> b = lib.create();
    a->addRef();
    a->release();
    EXPECT_EQ(a->refCount(), 1);
    lib.release(a);
    EXPECT_FALSE(lib.canUnload());
    lib.release(b);
    EXPECT_TRUE(lib.canUnload());
    lib.unload();
}

// The plug-in finds the decryptor beside itself.
TEST_F(cam5JobTest, LoadThroughThePlugin) {
    const std::string c = pack("job.cam5zip", {{"Surface_A.stl", stlOf(3)},
                                               {"JobInfo.cam5", jobInfo("33", "Surface_A.stl")}});
    calvora::plugin<iPartLoader> lib(LOADER_CAM5, "createLoader");
    qx::refPtr<iPartLoader> object = lib.create();
    loadOptions o;
    o.fullDentureHandling = true;
    {
        const qx::refPtr<part> p = object->load(u16(c), o);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->mesh()->nrOfPatches(), 3u);
    }
    lib.release(object);
    EXPECT_TRUE(lib.canUnload());
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(std::filesystem::path(calls()[0].argv[0]).filename(), "WielandCAMDecryptor.exe");
}
