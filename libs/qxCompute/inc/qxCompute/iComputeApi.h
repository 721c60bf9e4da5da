// The interface of a compute back end: device choice, device buffers, programs and kernels.
#pragma once
#include <cstdint>
#include <string>
#include "qx/string.h"

namespace qxCompute {

// Puts a compute back end behind pure virtual calls, so callers need none of its own types: device
// buffers travel as 64-bit handles, programs and kernels as string identifiers. A kernel's
// registration names its program by identifier, and the argument setters and runKernel name the
// kernel the same way, so these strings tie the steps together.
struct iComputeApi {
    enum eComputeApiStatus : int { statusReady = 0, statusNotReady = 1 };
    enum eBufferUsageHint : int { usageReadOnly = 0, usageWriteOnly = 1, usageReadWrite = 2 };

    // Deletes the back end passed in (the manager passes the back end itself).
    virtual void destroy(iComputeApi* api) = 0;
    virtual eComputeApiStatus initializeApi(const qx::string& options, void* reserved) = 0;
    virtual bool isApiWorking() const = 0;

    // The handle for no buffer is invalidBufferHandle, all bits set, so zero must not be taken to
    // mean that.
    virtual uint64_t createDeviceBuffer(uint64_t size, eBufferUsageHint usage) = 0;
    virtual bool freeDeviceBuffer(const uint64_t& handle) = 0;
    virtual bool uploadDataToDeviceBuffer(const uint64_t& handle, const void* data, uint64_t size, uint64_t offset) = 0;
    // Takes no offset, unlike the upload, and puts the host pointer before the handle.
    virtual bool downloadDataFromDeviceBuffer(void* destination, const uint64_t& handle, uint64_t size) = 0;

    virtual std::string registerProgramBuildInfo(const std::string& programId, const std::string& source,
                                                 const std::string& options) = 0;
    virtual std::string registerKernelBuildInfo(const std::string& kernelId, const std::string& programId,
                                                const std::string& kernelName) = 0;
    virtual bool prepareAllRegisteredKernels() = 0;
    virtual void setKernelDeviceBufferArg(const std::string& kernelId, unsigned index, const uint64_t& handle) = 0;
    // The value's C++ type picks the overload: 1.0 goes as a double, 1.0f as a float. A signed
    // 64-bit value is ambiguous and needs a cast.
    virtual void setKernelValueArg(const std::string& kernelId, unsigned index, double value) = 0;
    virtual void setKernelValueArg(const std::string& kernelId, unsigned index, float value) = 0;
    virtual void setKernelValueArg(const std::string& kernelId, unsigned index, uint64_t value) = 0;
    virtual void setKernelValueArg(const std::string& kernelId, unsigned index, int value) = 0;
    virtual void setKernelValueArg(const std::string& kernelId, unsigned index, unsigned int value) = 0;
    virtual bool runKernel(const std::string& kernelId, unsigned dimensions, const uint64_t* globalSizes,
                           const uint64_t* localSizes, const uint64_t* unused) = 0;
    virtual bool buildProgram(const std::string& programId, const std::string& source, const std::string& options) = 0;
    // Program identifier first, the reverse of registerKernelBuildInfo; both are strings, so a
    // swap still compiles.
    virtual bool getKernelFromProgram(const std::string& programId, const std::string& kernelId) = 0;

protected:
    // Not deleted through this interface: destroy does it.
    ~iComputeApi() = default;
};

// The handle that names no buffer.
inline constexpr uint64_t invalidBufferHandle = ~uint64_t(0);

} // namespace qxCompute
