// Device buffers of the OpenCL back end: a buffer's handle is the address of its list entry.
#include "clSupport.h"
#include "qxCompute/qxComputeLoggingHelper.h"
#include "qxCompute/qxComputeOpenCL.h"

namespace qxCompute {

// Creates an uninitialised buffer in the selected context and returns its handle. A missing
// context or an unknown hint gives invalidBufferHandle, while a failure of OpenCL itself, such as
// for size 0, leaves as cl::Error before anything is stored.
uint64_t ComputeApiOpenCL::createDeviceBuffer(uint64_t size, eBufferUsageHint usage) {
    if (selectedContext() == nullptr) return invalidBufferHandle;
    cl_mem_flags flags = 0;
    try {
        flags = lookup(bufferUsageFlags(), static_cast<int>(usage));
    } catch (const std::out_of_range& e) {
        logException("qxCompute::ComputeApiOpenCL::createDeviceBuffer", __LINE__, e);
        return invalidBufferHandle;
    }
    cl::Buffer buffer(selectedContext, flags, static_cast<size_t>(size));
    std::lock_guard<std::recursive_mutex> hold(mutex);
    deviceBuffers.push_back(buffer);
    // Handles rely on list entries staying at their address while others are added or removed; a
    // container that moves its elements would break them.
    return reinterpret_cast<uint64_t>(&deviceBuffers.back());
}

// Compares addresses without dereferencing the handle, so a stale number simply finds nothing. The
// lock ends on return, so the caller must not let the entry be freed while using the pointer.
cl::Buffer* ComputeApiOpenCL::findDeviceBuffer(uint64_t handle) {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    for (cl::Buffer& b : deviceBuffers)
        if (reinterpret_cast<uint64_t>(&b) == handle) return &b;
    return nullptr;
}

bool ComputeApiOpenCL::freeDeviceBuffer(const uint64_t& handle) {
    // Held across search and removal. findDeviceBuffer locks again on the same thread, which needs
    // the recursive mutex.
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (handle == invalidBufferHandle || deviceBuffers.empty()) return false;
    cl::Buffer* b = findDeviceBuffer(handle);
    if (!b) return false;
    deviceBuffers.remove_if([b](const cl::Buffer& e) { return &e == b; });
    return true;
}

bool ComputeApiOpenCL::uploadDataToDeviceBuffer(const uint64_t& handle, const void* data, uint64_t size,
                                                uint64_t offset) {
    if (selectedDevice() == nullptr || handle == invalidBufferHandle) return false;
    cl::Buffer* b = findDeviceBuffer(handle);
    if (!b) return false;
    try {
        cl::CommandQueue& queue = lookup(deviceQueues, selectedDevice());
        // CL_TRUE blocks until the data is copied, so the caller may reuse its memory at once. The
        // offset counts bytes from the buffer's start.
        queue.enqueueWriteBuffer(*b, CL_TRUE, static_cast<size_t>(offset), static_cast<size_t>(size), data);
    } catch (const std::out_of_range& e) {
        logException("qxCompute::ComputeApiOpenCL::uploadDataToDeviceBuffer", __LINE__, e);
        return false;
    }
    return true;
}

bool ComputeApiOpenCL::downloadDataFromDeviceBuffer(void* destination, const uint64_t& handle, uint64_t size) {
    if (selectedDevice() == nullptr || handle == invalidBufferHandle) return false;
    cl::Buffer* b = findDeviceBuffer(handle);
    if (!b) return false;
    try {
        cl::CommandQueue& queue = lookup(deviceQueues, selectedDevice());
        // Also blocking, and reads from the buffer's start; destination must have room for size
        // bytes. On the in-order queue it sees the results of kernels enqueued before.
        queue.enqueueReadBuffer(*b, CL_TRUE, 0, static_cast<size_t>(size), destination);
    } catch (const std::out_of_range& e) {
        logException("qxCompute::ComputeApiOpenCL::downloadDataFromDeviceBuffer", __LINE__, e);
        return false;
    }
    return true;
}

} // namespace qxCompute
