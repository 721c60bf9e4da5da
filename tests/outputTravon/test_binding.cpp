/*
 * Loads outputTravon.so from the folder that qx::getModulePath reports and checks what a host
 * relies on. Objects come from "createInterface", and canUnload must be false while one of them
 * lives, so unload comes last, after both are released.
 */
#include <gtest/gtest.h>
#include "plugin.h"
#include "qx/file.h"
#include "qxDental/iCalculationOutput.h"
#include "recorder.h"

namespace {

std::string pluginPath() {
    qx::directory bin;
    qx::getModulePath(qx::string(), bin);
    return bin.utf8() + "/outputTravon.so";
}

} // namespace

TEST(binding, countsObjectsAndReportsConstants) {
    calvora::plugin<qxdental::iCalculationOutput> p(pluginPath(), "createInterface");
    EXPECT_TRUE(p.canUnload());
    auto a = p.create();
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_FALSE(p.canUnload());
    auto b = p.create();
    EXPECT_EQ(a->interfaceVersion(), 2);
    EXPECT_EQ(a->displayName(), u"Travon double spindel");
    EXPECT_EQ(a->moduleName(), u"outputTravon");
    EXPECT_TRUE(a->isAvailable());
    EXPECT_FALSE(a->parameters());
    EXPECT_FALSE(a->preCalculationParams());
    EXPECT_FALSE(a->preCalculationInterview());
    // Both start filled, so the empty results show that outputLocation clears them before any
    // initialize.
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
