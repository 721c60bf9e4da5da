// The plug-in as the host loads it: binding, counting, and a load through the real library.
#include <gtest/gtest.h>
#include <thread>
#include <vector>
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

// The host may make and release loaders on several threads: the module's count must not lose
// an update (the ThreadSanitizer pass sees a race on a plain counter).
TEST(Cam5Binding, CountsObjectsOfSeveralThreads) {
    calvora::plugin<iPartLoader> lib(LOADER_CAM5, "createLoader");
    calvora::flatLibrary raw(LOADER_CAM5);
    const auto createLoader = raw.function<void (*)(iPartLoader**)>("createLoader");
    createLoader(nullptr);  // no place to put the object: nothing made, nothing counted
    EXPECT_TRUE(lib.canUnload());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([createLoader] {
            for (int k = 0; k < 200; ++k) {
                iPartLoader* object = nullptr;
                createLoader(&object);
                object->release();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(lib.canUnload());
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
