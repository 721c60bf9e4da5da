// A back end on the machine's OpenCL device (PoCL's CPU device here), with CPU devices accepted.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include "qxCompute/qxComputeApiManager.h"
#include "qxCompute/qxComputeOpenCL.h"

namespace cltest {

using qxCompute::ComputeApiOpenCL;

// The back end lives exactly as long as this object: it is created with it and handed to its own
// destroy at the end, rather than deleted here.
struct backEnd {
    ComputeApiOpenCL* api = new ComputeApiOpenCL();
    backEnd() = default;
    ~backEnd() { api->destroy(api); }
    ComputeApiOpenCL* operator->() const { return api; }
};

// TearDown also runs after a skip in SetUp, so the device filter goes back to GPUs on machines
// without a device too.
struct clFixture : ::testing::Test {
    backEnd b;
    void SetUp() override {
        // Has to come before initializeApi, which picks the device; with the default filter a
        // machine that has only a CPU device would be skipped.
        ComputeApiOpenCL::setAcceptedDeviceTypes(CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_CPU);
        if (b->initializeApi(qx::string(), nullptr) != qxCompute::iComputeApi::statusReady)
            GTEST_SKIP() << "no OpenCL device on this machine";
        qxCompute::qxComputeApiManager::instance()->enabled[qxCompute::qxComputeApiManager::OpenCL] = true;
    }
    void TearDown() override {
        ComputeApiOpenCL::setAcceptedDeviceTypes(CL_DEVICE_TYPE_GPU);
        qxCompute::qxComputeApiManager::instance()->enabled[qxCompute::qxComputeApiManager::OpenCL] = false;
    }

    // A buffer holding v; freed with the back end.
    template <class T>
    uint64_t upload(const std::vector<T>& v, qxCompute::iComputeApi::eBufferUsageHint usage =
                                                 qxCompute::iComputeApi::usageReadWrite) {
        // An empty vector still gets room for one element, so a size of zero is never asked for;
        // the upload below is then left out.
        uint64_t h = b->createDeviceBuffer(std::max<size_t>(v.size(), 1) * sizeof(T), usage);
        EXPECT_NE(h, qxCompute::invalidBufferHandle);
        if (!v.empty()) {
            EXPECT_TRUE(b->uploadDataToDeviceBuffer(h, v.data(), v.size() * sizeof(T), 0));
        }
        return h;
    }
    template <class T>
    std::vector<T> download(uint64_t h, size_t n) {
        std::vector<T> v(n);
        EXPECT_TRUE(b->downloadDataFromDeviceBuffer(v.data(), h, n * sizeof(T)));
        return v;
    }
};

} // namespace cltest
