/*
 * Switches the compute manager between its OpenCL and its second back end and checks which one is
 * enabled, working and present after each step; a further test starts an OpenCL back end with no
 * platform installed. The manager is one object per process, so the fixture selects 0 before and
 * after each test. Checks that need an untouched manager or their own environment run in a child
 * process, whose exit code is 0 on success and otherwise the number of the check that failed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include "qx/log.h"
#include "qxCompute/qxComputeApiManager.h"
#include "qxCompute/qxComputeOpenCL.h"
#include "tempFolder.h"

namespace qxCompute {
// The tests' view of the manager's private steps.
struct managerProbe {
    static bool initializeComputeApis() { return qxComputeApiManager::instance()->initializeComputeApis(); }
};
} // namespace qxCompute

namespace {

using namespace qxCompute;
using M = qxComputeApiManager;

// The accepted device types are static and outlive a test, so they go back to GPUs only; otherwise
// the test of the default filter would depend on the order of the tests.
struct manager : ::testing::Test {
    M* m = M::instance();
    void SetUp() override { computeApiSelection(0); }
    void TearDown() override {
        computeApiSelection(0);
        ComputeApiOpenCL::setAcceptedDeviceTypes(CL_DEVICE_TYPE_GPU);
    }
};

bool anyGpu() {
    try {
        std::vector<cl::Platform> platforms;
        cl::Platform::get(&platforms);
        for (const auto& p : platforms) {
            // Each platform has its own try block, so an error from one does not end the search
            // through the others.
            std::vector<cl::Device> gpus;
            try {
                p.getDevices(CL_DEVICE_TYPE_GPU, &gpus);
            } catch (const cl::Error&) {
            }
            if (!gpus.empty()) return true;
        }
    } catch (const cl::Error&) {
    }
    // Also reached when the platform query itself throws, so a machine without any platform counts
    // as having no GPU.
    return false;
}

int freshProcess() {
    M* m = M::instance();
    if (m->isApiEnabled(M::OpenCL) || m->isApiEnabled(M::secondApi)) return 1;
    if (m->isApiEnabledAndWorking(M::OpenCL) || m->isApiEnabledAndWorking(M::secondApi)) return 2;
    // The second API counts as working with no back end object behind it, while OpenCL needs one
    // to ask.
    if (!m->isApiWorking(M::secondApi)) return 3;
    if (m->isApiWorking(M::OpenCL)) return 4;  // no back end to ask
    if (m->apis[0] || m->apis[1]) return 5;
    return 0;
}

TEST(ComputeManagerDeathTest, FreshProcess) {
    // This style starts the test program again for the child, so no earlier test has touched its
    // manager.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(freshProcess()), ::testing::ExitedWithCode(0), "");
}

TEST_F(manager, DefaultFilterFindsNoGpuHere) {
    computeApiSelection(1);
    EXPECT_TRUE(m->isApiEnabled(M::OpenCL));
    ASSERT_NE(m->apis[M::OpenCL], nullptr);
    if (!anyGpu()) {
        EXPECT_FALSE(m->isApiEnabledAndWorking(M::OpenCL)) << "only GPUs by default";
    }
    // The pointer is kept to show that selecting or enabling OpenCL again leaves the existing back
    // end in place instead of making a new one.
    iComputeApi* first = m->apis[M::OpenCL];
    computeApiSelection(1);
    EXPECT_EQ(m->apis[M::OpenCL], first) << "no second back end";
    m->setApiEnabled(true, M::OpenCL);
    EXPECT_EQ(m->apis[M::OpenCL], first);
    EXPECT_FALSE(managerProbe::initializeComputeApis()) << "a back end exists already";
}

TEST_F(manager, SelectionsSwitchBackEnds) {
    // The wider filter has to be set before the selection, which creates the back end and lets it
    // choose its device.
    ComputeApiOpenCL::setAcceptedDeviceTypes(CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_CPU);
    computeApiSelection(1);
    const bool haveDevice = m->isApiEnabledAndWorking(M::OpenCL);
    if (!haveDevice) GTEST_SKIP() << "no OpenCL device";
    EXPECT_TRUE(m->isApiWorking(M::OpenCL));
    computeApiSelection(2);
    EXPECT_EQ(m->apis[M::OpenCL], nullptr);
    EXPECT_TRUE(m->isApiEnabledAndWorking(M::secondApi));
    EXPECT_FALSE(m->isApiEnabledAndWorking(M::OpenCL));
    computeApiSelection(2);
    EXPECT_TRUE(m->isApiEnabled(M::secondApi));
    // Values other than 0, 1 and 2 leave the current selection as it was: they neither switch nor
    // disable.
    for (int other : {3, -1}) {
        computeApiSelection(other);
        EXPECT_TRUE(m->isApiEnabled(M::secondApi));
        EXPECT_FALSE(m->isApiEnabled(M::OpenCL));
    }
    m->setApiEnabled(false, M::secondApi);
    EXPECT_FALSE(m->isApiEnabled(M::secondApi));
    computeApiSelection(0);
    EXPECT_FALSE(m->isApiEnabled(M::OpenCL));
    EXPECT_FALSE(m->isApiEnabled(M::secondApi));
    EXPECT_EQ(m->apis[M::OpenCL], nullptr);
    EXPECT_TRUE(managerProbe::initializeComputeApis()) << "OpenCL disabled: nothing to do";
    EXPECT_EQ(m->apis[M::OpenCL], nullptr);
}

TEST_F(manager, UnknownApiValuesAreIgnored) {
    // Neither value names an API, so each call has to turn it away before using it as an index;
    // the answer is then false.
    const auto bad = static_cast<M::eComputeApi>(7);
    m->setApiEnabled(true, bad);
    EXPECT_FALSE(m->isApiEnabled(bad));
    EXPECT_FALSE(m->isApiWorking(bad));
    EXPECT_FALSE(m->isApiEnabledAndWorking(static_cast<M::eComputeApi>(-1)));
}

// Without any OpenCL platform: the platform error trace names clGetPlatformIDs and nothing is chosen.
int withoutPlatforms() {
    tempFolder t;
    const std::string log = t.at("log.txt");
    // The variables must be set before this process makes its first OpenCL call, because the
    // loader looks for its vendors then. The folder they name is not created here.
    setenv("OCL_ICD_VENDORS", t.at("no-vendors").c_str(), 1);
    setenv("OPENCL_VENDOR_PATH", t.at("no-vendors").c_str(), 1);
    setenv("CALVORA_LOG", "qxCompute=trace", 1);
    setenv("CALVORA_LOG_FILE", log.c_str(), 1);
    // Runs after the two log variables are set, so that the trace of the failed start goes to the
    // file read below.
    qxlog::logManager::configure();
    auto* api = new ComputeApiOpenCL();
    const auto status = api->initializeApi(qx::string(), nullptr);
    const bool working = api->isApiWorking();
    // Kept for callers that say why nothing was chosen: the loader's failed call and its code.
    const bool errorKept = api->initErrors.size() == 1 && api->initErrors[0].call == "clGetPlatformIDs" &&
                           api->initErrors[0].code == -1001 && api->initErrors[0].platform.empty();
    api->destroy(api);
    qxlog::logManager::configure();
    std::ifstream f(log);
    const std::string text((std::istreambuf_iterator<char>(f)), {});
    if (status != iComputeApi::statusNotReady) return 1;
    if (working) return 2;
    if (text.find("OpenCL initialization platform errorclGetPlatformIDs(-1001)") == std::string::npos) return 3;
    if (!errorKept) return 4;
    return 0;
}

TEST(ComputeBackEndDeathTest, NoPlatformInstalled) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(withoutPlatforms()), ::testing::ExitedWithCode(0), "");
}

} // namespace
