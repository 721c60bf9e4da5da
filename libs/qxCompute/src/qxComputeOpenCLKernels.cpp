// Programs and kernels of the OpenCL back end: registration, building, arguments and runs.
#include <cstdio>
#include <cstring>
#include <cctype>
#include "clSupport.h"
#include "qxCompute/qxComputeApiManager.h"
#include "qxCompute/qxComputeLoggingHelper.h"
#include "qxCompute/qxComputeOpenCL.h"

namespace qxCompute {

namespace {

constexpr const char16_t* kBuildLogger = u"qxCompute::ComputeApiOpenCL::buildProgram";
constexpr const char16_t* kKernelLogger = u"qxCompute::ComputeApiOpenCL::getKernelFromProgram";

// The caller's options, then "-I." as an option of its own.
std::string buildOptions(const std::string& options) {
    // Empty options give "-I.", "-DA=1" gives "-DA=1 -I."; without the space the two would merge
    // into "-DA=1-I.". The cast is needed because isspace is undefined for negative char values.
    if (options.empty() || std::isspace(static_cast<unsigned char>(options.back()))) return options + "-I.";
    return options + " -I.";
}

std::string deviceName(const cl::Device& d) { return d.getInfo<CL_DEVICE_NAME>(); }

} // namespace

// Only stores the source and options; building waits for prepareAllRegisteredKernels. The first
// registration of an id wins: emplace ignores a repeat, and the id is returned either way.
std::string ComputeApiOpenCL::registerProgramBuildInfo(const std::string& programId, const std::string& source,
                                                       const std::string& options) {
    programBuildInfos.emplace(programId, std::make_pair(source, options));
    return programId;
}

// Links a kernel id to its program id and to the function name in the source. The program is not
// looked up yet, so the registration order is free.
std::string ComputeApiOpenCL::registerKernelBuildInfo(const std::string& kernelId, const std::string& programId,
                                                      const std::string& kernelName) {
    kernelBuildInfos.emplace(kernelId, std::make_pair(programId, kernelName));
    return kernelId;
}

// Builds what is registered but not yet built, so it can be called again after further
// registrations. After the first failure the rest is skipped, and a later call tries the failed
// entry again.
bool ComputeApiOpenCL::prepareAllRegisteredKernels() {
    // With OpenCL disabled there is nothing to prepare, which counts as success.
    if (!qxComputeApiManager::instance()->isApiEnabled(qxComputeApiManager::OpenCL)) return true;
    bool ok = true;
    for (const auto& [id, info] : programBuildInfos)
        if (ok && !programs.count(id)) ok = buildProgram(id, info.first, info.second);
    // Kernels come second because getKernelFromProgram needs the finished program.
    for (const auto& [id, info] : kernelBuildInfos)
        if (ok && !kernels.count(id)) ok = getKernelFromProgram(info.first, id);
    return ok;
}

// Compiles the source for all devices of the selected context and stores the program under its id.
// Failures are logged and reported as false. An id that is already built returns true at once,
// even if source or options differ.
bool ComputeApiOpenCL::buildProgram(const std::string& programId, const std::string& source,
                                    const std::string& options) {
    if (programs.count(programId)) return true;
    const qx::string id = wide(programId);
    if (selectedContext() == nullptr) {
        trace(kBuildLogger, u"OpenCL program build failed due to interface context: " + id);
        return false;
    }
    try {
        trace(kBuildLogger, u"OpenCL program build started: " + id);
        const char* text = source.c_str();
        const size_t length = source.size() + 1;
        cl_int err = CL_SUCCESS;
        cl::Program program(::clCreateProgramWithSource(selectedContext(), 1, &text, &length, &err));
        if (err != CL_SUCCESS) throw cl::Error(err, "clCreateProgramWithSource");
        // Throws std::out_of_range when the context has no device list; the outer handler turns
        // that into false.
        const std::vector<cl::Device>& devices = lookup(contextDevices, selectedContext());
        std::string list;
        for (const cl::Device& d : devices) list += "\"" + deviceName(d) + "\";";
        trace(kBuildLogger, u"OpenCL platform name: " + wide(selectedPlatform.getInfo<CL_PLATFORM_NAME>()) +
                                u"\nOpenCL devices list for current context: " + wide(list));
        // The inner try keeps program and devices in reach of its handlers, which need them to
        // fetch the build logs.
        try {
            // No completion callback: the build has finished when the call returns.
            program.build(devices, buildOptions(options).c_str());
            bool built = true;
            for (const cl::Device& d : devices) {
                const cl_int status = program.getBuildInfo<CL_PROGRAM_BUILD_STATUS>(d);
                if (status == CL_BUILD_SUCCESS) continue;
                // The loop goes on after a failure, so the log shows the messages of each failing
                // device and not just the first.
                built = false;
                trace(kBuildLogger, u"OpenCL program build detailed error: \n program id " + id + u"\n error code " +
                                        num(static_cast<int32_t>(status)) + u"\n device name " + wide(deviceName(d)) +
                                        u"\n build log " + wide(program.getBuildInfo<CL_PROGRAM_BUILD_LOG>(d)) + u"\n");
            }
            // A program that did not build on every device is not kept.
            if (!built) return false;
            programs.emplace(programId, std::make_pair(int32_t(0), program));
            trace(kBuildLogger, u"OpenCL program build ok: " + id);
            return true;
        } catch (const cl::Error& e) {
            trace(kBuildLogger, u"OpenCL program build cl-exception: " + id + u" code " + num(static_cast<int32_t>(e.err())));
            logException("qxCompute::ComputeApiOpenCL::buildProgram", __LINE__, e);
            // The build log exists per device, so each device with a build error is asked for its
            // own. If a query throws here, the outer handler catches it and the result is still
            // false.
            if (e.err() == CL_BUILD_PROGRAM_FAILURE) {
                for (const cl::Device& d : devices)
                    if (program.getBuildInfo<CL_PROGRAM_BUILD_STATUS>(d) == CL_BUILD_ERROR)
                        trace(kBuildLogger, u"OpenCL program build detailed error: " + wide(deviceName(d)) + u"\n" +
                                                wide(program.getBuildInfo<CL_PROGRAM_BUILD_LOG>(d)) + u"\n");
            }
            return false;
        } catch (...) {
            trace(kBuildLogger, u"OpenCL program build general exception" + id);
            loggingHelper::logMsg(u"something went horribly wrong in 'qxCompute::ComputeApiOpenCL::buildProgram'!\n");
            return false;
        }
    } catch (const std::out_of_range& e) {
        trace(kBuildLogger, u"OpenCL program build out_of_range exception" + id);
        logException("qxCompute::ComputeApiOpenCL::buildProgram", __LINE__, e);
    } catch (...) {
        // There is no cl::Error handler at this level, so a failed clCreateProgramWithSource or
        // device query also ends up here.
        trace(kBuildLogger, u"OpenCL program build general exception" + id);
        trace(kBuildLogger, u"OpenCL program build returns false" + id);
    }
    return false;
}

// Creates the kernel object once and keeps it under kernelId. Its program must have been built and
// its id registered, otherwise a lookup throws and the result is false.
bool ComputeApiOpenCL::getKernelFromProgram(const std::string& programId, const std::string& kernelId) {
    if (kernels.count(kernelId)) return true;
    const qx::string id = wide(kernelId);
    try {
        cl::Program& program = lookup(programs, programId).second;
        const std::string& name = lookup(kernelBuildInfos, kernelId).second;
        // The name must match a kernel function in the built program; otherwise the constructor
        // throws cl::Error, handled below.
        cl::Kernel kernel(program, name.c_str());
        kernels.emplace(kernelId, std::make_pair(int32_t(0), kernel));
        trace(kKernelLogger, u"qxCompute::ComputeApiOpenCL::getKernelFromProgram() done for " + id);
        return true;
    } catch (const cl::Error& e) {
        loggingHelper::logMsg(u"error " + num(static_cast<int32_t>(e.err())) +
                              u" in qxCompute::ComputeApiOpenCL::getKernelFromProgram: " + wide(e.what()) + u"\n");
        // The device names are an extra for the message. Gathering them may fail too, and the
        // empty handler makes sure the original error is still traced.
        qx::string names;
        try {
            for (const cl::Device& d : lookup(contextDevices, selectedContext())) names += u" " + wide(deviceName(d));
        } catch (...) {
        }
        trace(kKernelLogger, u"qxCompute::ComputeApiOpenCL::getKernelFromProgram() error for " + id + u" " +
                                 wide(e.what()) + u" with code " + num(static_cast<int32_t>(e.err())) + names);
    } catch (const std::out_of_range& e) {
        logException("qxCompute::ComputeApiOpenCL::getKernelFromProgram", __LINE__, e);
        trace(kKernelLogger, u"qxCompute::ComputeApiOpenCL::getKernelFromProgram() error for " + id + u" " + wide(e.what()));
    } catch (...) {
        trace(kKernelLogger, u"qxCompute::ComputeApiOpenCL::getKernelFromProgram() general exception for " + id);
    }
    return false;
}

// Binds a buffer to a kernel argument by its handle. An unknown handle binds null, and an unknown
// kernel id is only logged, whereas an index or argument refused by OpenCL is thrown to the caller
// as cl::Error.
void ComputeApiOpenCL::setKernelDeviceBufferArg(const std::string& kernelId, unsigned index, const uint64_t& handle) {
    try {
        cl::Kernel& kernel = lookup(kernels, kernelId).second;
        cl::Buffer* buffer = findDeviceBuffer(handle);
        // The buffer object's first and only member is its cl_mem; no buffer binds a null one.
        const cl_int err = ::clSetKernelArg(kernel(), index, sizeof(cl_mem), buffer ? &(*buffer)() : nullptr);
        if (err != CL_SUCCESS) throw cl::Error(err, "clSetKernelArg");
        // clSetKernelArg does not retain the memory object, so this copy holds a reference. The
        // buffer thus outlives freeDeviceBuffer until another buffer or null is bound to the same
        // argument.
        if (buffer) boundBuffers[{kernelId, index}] = *buffer;
        else boundBuffers.erase({kernelId, index});
    } catch (const std::out_of_range& e) {
        logException("qxCompute::ComputeApiOpenCL::setKernelDeviceBufferArg", __LINE__, e);
    }
}

// OpenCL copies size bytes from value during the call, so the caller's variable need not live
// until the run.
void ComputeApiOpenCL::setKernelArg(const std::string& kernelId, unsigned index, size_t size, const void* value) {
    try {
        cl::Kernel& kernel = lookup(kernels, kernelId).second;
        // An index or size OpenCL refuses leaves the argument unset; the run then fails.
        ::clSetKernelArg(kernel(), index, size, value);
    } catch (const std::out_of_range& e) {
        logException("qxCompute::ComputeApiOpenCL::setKernelArg", __LINE__, e);
    }
}

// In these overloads the C++ type of v fixes the byte count, which must match the kernel's
// parameter: a uint needs the unsigned int overload with 4 bytes, since the uint64_t one passes 8
// and is refused. Cast literals where the type is in doubt.
void ComputeApiOpenCL::setKernelValueArg(const std::string& k, unsigned i, double v) { setKernelArg(k, i, sizeof v, &v); }
void ComputeApiOpenCL::setKernelValueArg(const std::string& k, unsigned i, float v) { setKernelArg(k, i, sizeof v, &v); }
void ComputeApiOpenCL::setKernelValueArg(const std::string& k, unsigned i, uint64_t v) { setKernelArg(k, i, sizeof v, &v); }
void ComputeApiOpenCL::setKernelValueArg(const std::string& k, unsigned i, int v) { setKernelArg(k, i, sizeof v, &v); }
void ComputeApiOpenCL::setKernelValueArg(const std::string& k, unsigned i, unsigned int v) { setKernelArg(k, i, sizeof v, &v); }

// Runs a prepared kernel on the selected device and waits for it. globalSizes, and localSizes if
// given, must hold one entry per dimension; the last parameter is ignored.
bool ComputeApiOpenCL::runKernel(const std::string& kernelId, unsigned dimensions, const uint64_t* globalSizes,
                                 const uint64_t* localSizes, const uint64_t*) {
    if (selectedDevice() == nullptr) return false;
    try {
        cl::CommandQueue& queue = lookup(deviceQueues, selectedDevice());
        cl::Kernel& kernel = lookup(kernels, kernelId).second;
        // Both start empty. An empty local range leaves the work-group size to OpenCL; a given one
        // must suit the global size, or the enqueue may be refused.
        cl::NDRange global, local;
        switch (dimensions) {
        case 1:
            global = cl::NDRange(globalSizes[0]);
            if (localSizes) local = cl::NDRange(localSizes[0]);
            break;
        case 2:
            global = cl::NDRange(globalSizes[0], globalSizes[1]);
            if (localSizes) local = cl::NDRange(localSizes[0], localSizes[1]);
            break;
        case 3:
            global = cl::NDRange(globalSizes[0], globalSizes[1], globalSizes[2]);
            if (localSizes) local = cl::NDRange(localSizes[0], localSizes[1], localSizes[2]);
            break;
        // Other dimension counts leave the global range empty, so the enqueue is refused and the
        // function returns false.
        default:
            break;
        }
        // Wrong sizes and unset arguments show up at this call; they are printed and become false.
        try {
            queue.enqueueNDRangeKernel(kernel, cl::NullRange, global, local);
        } catch (const cl::Error& e) {
            std::fprintf(stderr, "exception in enqueue kernel: '%s', error code %d\n", e.what(), e.err());
            std::fflush(stderr);
            return false;
        }
        // Waits until the queue is empty, so the kernel has finished when true is returned. A
        // cl::Error raised here is not caught by the handler below and reaches the caller.
        queue.finish();
        return true;
    } catch (const std::out_of_range& e) {
        logException("qxCompute::ComputeApiOpenCL::runKernel", __LINE__, e);
        return false;
    }
}

} // namespace qxCompute
