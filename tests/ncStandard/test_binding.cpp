// The host contract of an NC output plug-in, through dlopen; built into each plug-in's tests
// with its file and names.
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "plugin.h"
#include "qx/file.h"
#include "qxDental/iCalculationOutput.h"

namespace {

// The macro is pasted between the two literals at compile time, so the build must define
// PLUGIN_MODULE as a string literal; a variable would not compile here.
std::string pluginPath() {
    qx::directory bin;
    qx::getModulePath(qx::string(), bin);
    return bin.utf8() + "/" PLUGIN_MODULE ".so";
}

} // namespace

// Unloading is allowed before the first object, refused while one of the two lives and allowed
// again after the second release.
TEST(binding, countsObjectsAndReportsConstants) {
    calvora::plugin<qxdental::iCalculationOutput> p(pluginPath(), "createInterface");
    EXPECT_TRUE(p.canUnload());
    auto a = p.create();
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_FALSE(p.canUnload());
    auto b = p.create();
    EXPECT_EQ(a->interfaceVersion(), 2);
    EXPECT_EQ(a->displayName(), qx::string::fromUtf8(PLUGIN_DISPLAY_NAME));
    EXPECT_EQ(a->moduleName(), qx::string::fromUtf8(PLUGIN_MODULE));
    EXPECT_TRUE(a->isAvailable());
    EXPECT_FALSE(a->parameters());
    EXPECT_FALSE(a->preCalculationParams());
    EXPECT_FALSE(a->preCalculationInterview());
    // Both values start filled, so finding them empty afterwards proves that outputLocation
    // cleared them.
    qx::directory folder(u"/x");
    qx::string name = u"y";
    a->outputLocation(folder, name);
    EXPECT_TRUE(folder.empty());
    EXPECT_TRUE(name.empty());
    p.release(a);
    EXPECT_FALSE(p.canUnload());
    p.release(b);
    EXPECT_TRUE(p.canUnload());
    p.unload();
}

// Four threads make 50 create and release pairs each, 200 in all; a lost count would show as a
// plug-in that still refuses to unload.
TEST(binding, objectsCountedAcrossThreads) {
    calvora::plugin<qxdental::iCalculationOutput> p(pluginPath(), "createInterface");
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&p] {
            for (int i = 0; i < 50; ++i) {
                auto object = p.create();
                p.release(object);
            }
        });
    // The joins come first because the workers use p by reference and the count is settled only
    // once they have ended.
    for (std::thread& w : workers) w.join();
    EXPECT_TRUE(p.canUnload());
    p.unload();
}
