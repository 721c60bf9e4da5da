// The OpenCL back end: every platform and device, one chosen device, buffers, programs, kernels.
#pragma once
#ifndef CL_HPP_TARGET_OPENCL_VERSION
#define CL_HPP_TARGET_OPENCL_VERSION 120
#endif
#ifndef CL_HPP_MINIMUM_OPENCL_VERSION
#define CL_HPP_MINIMUM_OPENCL_VERSION 120
#endif
#ifndef CL_HPP_ENABLE_EXCEPTIONS
#define CL_HPP_ENABLE_EXCEPTIONS
#endif
#include <CL/opencl.hpp>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include "qxCompute/iComputeApi.h"
#include "qxCompute/qxComputeApi.h"

namespace qxCompute {

struct QXCOMPUTE_API ComputeApiOpenCL final : iComputeApi {
    // The recorded properties of one device.
    struct DeviceInfo {
        explicit DeviceInfo(const cl::Device& d);
        DeviceInfo() = default;

        cl::Device device;
        uint32_t maxClockFrequency = 0;
        uint32_t maxComputeUnits = 0;
        uint64_t deviceType = 0;
        std::vector<std::string> extensions;

        // Clock times compute units, wrapping in 32 bits.
        uint32_t performanceEstimate() const { return maxClockFrequency * maxComputeUnits; }
        // These three ask the device again and throw cl::Error when it does not answer.
        std::string name() const;
        bool isNvidia() const;
        bool isAmd() const;
        bool supportsDoubles() const;
        // Builds the embedded test program for this device in context.
        bool isCodeCompilable(const cl::Context& context) const;
    };

    ComputeApiOpenCL();

    void destroy(iComputeApi* api) override;
    eComputeApiStatus initializeApi(const qx::string& options, void* reserved) override;
    bool isApiWorking() const override;

    uint64_t createDeviceBuffer(uint64_t size, eBufferUsageHint usage) override;
    bool freeDeviceBuffer(const uint64_t& handle) override;
    bool uploadDataToDeviceBuffer(const uint64_t& handle, const void* data, uint64_t size,
                                                uint64_t offset) override;
    bool downloadDataFromDeviceBuffer(void* destination, const uint64_t& handle, uint64_t size) override;

    std::string registerProgramBuildInfo(const std::string& programId, const std::string& source,
                                                       const std::string& options) override;
    std::string registerKernelBuildInfo(const std::string& kernelId, const std::string& programId,
                                                      const std::string& kernelName) override;
    bool prepareAllRegisteredKernels() override;
    void setKernelDeviceBufferArg(const std::string& kernelId, unsigned index,
                                                const uint64_t& handle) override;
    void setKernelValueArg(const std::string& kernelId, unsigned index, double value) override;
    void setKernelValueArg(const std::string& kernelId, unsigned index, float value) override;
    void setKernelValueArg(const std::string& kernelId, unsigned index, uint64_t value) override;
    void setKernelValueArg(const std::string& kernelId, unsigned index, int value) override;
    void setKernelValueArg(const std::string& kernelId, unsigned index, unsigned int value) override;
    bool runKernel(const std::string& kernelId, unsigned dimensions, const uint64_t* globalSizes,
                                 const uint64_t* localSizes, const uint64_t* unused) override;
    // Reached through the interface only.
    QXCOMPUTE_HIDDEN bool buildProgram(const std::string& programId, const std::string& source,
                                       const std::string& options) override;
    QXCOMPUTE_HIDDEN bool getKernelFromProgram(const std::string& programId, const std::string& kernelId) override;

    // Which device types may be chosen: a device qualifies when its type is exactly one of these
    // bits. The default is CL_DEVICE_TYPE_GPU; CL_DEVICE_TYPE_CPU lets a CPU device stand in.
    static void setAcceptedDeviceTypes(cl_device_type types);
    static cl_device_type acceptedDeviceTypes();
    // Whether the accepted types take a device of this type, as the choice decides it.
    static bool acceptsDeviceType(cl_device_type type);

    std::vector<cl::Platform> platforms;
    std::map<cl_platform_id, cl::Context> platformContexts;
    std::map<cl_platform_id, std::vector<cl::Device>> platformDevices;
    std::map<cl_context, std::vector<cl::Device>> contextDevices;
    std::map<cl_device_id, cl::CommandQueue> deviceQueues;
    std::map<cl_device_id, DeviceInfo> deviceInfos;
    std::recursive_mutex mutex;
    std::list<cl::Buffer> deviceBuffers;
    cl::Context selectedContext;
    cl::Device selectedDevice;
    cl::Platform selectedPlatform;
    std::map<std::string, std::pair<std::string, std::string>> programBuildInfos;
    std::map<std::string, std::pair<std::string, std::string>> kernelBuildInfos;
    std::map<std::string, std::pair<int32_t, cl::Program>> programs;
    std::map<std::string, std::pair<int32_t, cl::Kernel>> kernels;

    // An OpenCL error of the last initialisation: the failed call and its code, on the named
    // platform (none: before any platform). An error that is no OpenCL error has no call.
    struct InitError {
        std::string platform;
        std::string call;
        int32_t code = 0;
    };
    // What the trace lines tell of the last initialisation, kept for callers that say why no
    // device was chosen: the errors that ended it or left a platform out, and the compile test's
    // result for each device it was run on.
    std::vector<InitError> initErrors;
    std::map<cl_device_id, bool> compileTests;

    // The buffer object stored under handle, or null.
    cl::Buffer* findDeviceBuffer(uint64_t handle);

private:
    ~ComputeApiOpenCL() = default;
    void considerDevice(const cl::Platform& platform, const std::string& platformName, const cl::Context& context,
                        const cl::Device& device, struct deviceChoice& choice);
    void setKernelArg(const std::string& kernelId, unsigned index, size_t size, const void* value);

    // The buffer bound to each kernel argument, by kernel identifier and index. OpenCL takes no
    // reference of its own: a buffer freed while bound would leave the kernel pointing at released
    // memory, so it lives on here until the argument is set again.
    std::map<std::pair<std::string, unsigned>, cl::Buffer> boundBuffers;
};

// The embedded test program: depthRasterization.cl with its headers inlined.
QXCOMPUTE_API const char* depthRasterizationProgramText();

// The table of buffer-usage flags.
const std::map<int, cl_mem_flags>& bufferUsageFlags();

} // namespace qxCompute
