// The OpenCL back end: initialisation, device records and the choice of one device.
#include "qxCompute/qxComputeOpenCL.h"
#include <atomic>
#include <cstring>
#include <sstream>
#include "clSupport.h"
#include "deviceChoice.h"
#include "qxCompute/qxComputeLoggingHelper.h"

namespace qxCompute {

namespace {

constexpr const char16_t* kInitLogger = u"qxCompute::ComputeApiOpenCL::initializeApi";
constexpr const char16_t* kCompileLogger = u"qxCompute::ComputeApiOpenCL::DeviceInfo::isCodeCompilable";

// Shared by all back-end objects and read anew for each device considered, so a change affects
// later initialisations, not a device already selected.
std::atomic<cl_device_type> gAcceptedTypes{CL_DEVICE_TYPE_GPU};

// Asks for the length first, then for the text. OpenCL counts the terminating NUL in that length,
// so trailing NULs are stripped; otherwise they would end up inside the joined log messages.
// Failures are thrown as cl::Error.
std::string deviceText(const cl::Device& d, cl_device_info what) {
    size_t n = 0;
    cl_int err = ::clGetDeviceInfo(d(), what, 0, nullptr, &n);
    if (err != CL_SUCCESS) throw cl::Error(err, "clGetDeviceInfo");
    std::string s(n, '\0');
    err = ::clGetDeviceInfo(d(), what, n, s.data(), nullptr);
    if (err != CL_SUCCESS) throw cl::Error(err, "clGetDeviceInfo");
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

// T must be the type OpenCL defines for the queried property: a smaller one makes the query fail
// with cl::Error.
template <class T>
T deviceValue(const cl::Device& d, cl_device_info what) {
    T v{};
    cl_int err = ::clGetDeviceInfo(d(), what, sizeof v, &v, nullptr);
    if (err != CL_SUCCESS) throw cl::Error(err, "clGetDeviceInfo");
    return v;
}

// The platform, device and vendor lines of Messages 2 and 3.
qx::string deviceLines(const std::string& platformName, const cl::Device& d) {
    return u"\tplatform name = ' " + wide(platformName) + u"'\n" + u"\tdevice name = ' " +
           wide(deviceText(d, CL_DEVICE_NAME)) + u"'\n" + u"\tvendor id = ' " + wide(deviceText(d, CL_DEVICE_VENDOR)) +
           u"'\n";
}

} // namespace

const char* depthRasterizationProgramText() { return depthRasterizationProgram; }

void ComputeApiOpenCL::setAcceptedDeviceTypes(cl_device_type types) { gAcceptedTypes.store(types); }
cl_device_type ComputeApiOpenCL::acceptedDeviceTypes() { return gAcceptedTypes.load(); }
bool ComputeApiOpenCL::acceptsDeviceType(cl_device_type type) { return isAcceptedType(type, acceptedDeviceTypes()); }

// Translates the API's usage hints into OpenCL flags. A hint without an entry makes lookup throw,
// which createDeviceBuffer turns into an invalid handle.
const std::map<int, cl_mem_flags>& bufferUsageFlags() {
    static const std::map<int, cl_mem_flags> table = {
        {iComputeApi::usageReadOnly, CL_MEM_READ_ONLY},
        {iComputeApi::usageWriteOnly, CL_MEM_WRITE_ONLY},
        {iComputeApi::usageReadWrite, CL_MEM_READ_WRITE}};
    return table;
}

ComputeApiOpenCL::ComputeApiOpenCL() = default;

// The cast is unchecked, so the pointer must come from a ComputeApiOpenCL made with new, as
// createOpenCLApi does. The caller's pointer is dangling afterwards and has to be cleared.
void ComputeApiOpenCL::destroy(iComputeApi* api) { delete static_cast<ComputeApiOpenCL*>(api); }

// Calling a cl wrapper yields its raw handle, which is null until considerDevice has chosen a
// device. Context and device are set together there.
bool ComputeApiOpenCL::isApiWorking() const { return selectedContext() != nullptr && selectedDevice() != nullptr; }

// Reads the properties used for rating the device. The first failing query ends the reading: it is
// logged, and the fields after it keep their initial values, so the constructor does not pass on a
// cl::Error.
ComputeApiOpenCL::DeviceInfo::DeviceInfo(const cl::Device& d) : device(d) {
    try {
        maxClockFrequency = deviceValue<cl_uint>(d, CL_DEVICE_MAX_CLOCK_FREQUENCY);
        maxComputeUnits = deviceValue<cl_uint>(d, CL_DEVICE_MAX_COMPUTE_UNITS);
        deviceType = deviceValue<cl_device_type>(d, CL_DEVICE_TYPE);
        std::istringstream words(deviceText(d, CL_DEVICE_EXTENSIONS));
        // OpenCL returns the extensions as one space-separated string; splitting it into words
        // lets supportsDoubles compare whole names instead of searching for a substring.
        for (std::string w; words >> w;) extensions.push_back(w);
    } catch (const cl::Error& e) {
        loggingHelper::logMsg(u"Error encountered while getting device info for performance estimation: " +
                              wide(e.what()) + u" (" + num(static_cast<int32_t>(e.err())) + u")\n");
    }
}

std::string ComputeApiOpenCL::DeviceInfo::name() const { return deviceText(device, CL_DEVICE_NAME); }
// Like isAmd, queries the device on each call and can throw cl::Error, which in considerDevice
// ends the handling of the current platform.
bool ComputeApiOpenCL::DeviceInfo::isNvidia() const { return deviceValue<cl_uint>(device, CL_DEVICE_VENDOR_ID) == 0x10DE; }
bool ComputeApiOpenCL::DeviceInfo::isAmd() const { return deviceValue<cl_uint>(device, CL_DEVICE_VENDOR_ID) == 0x1002; }
bool ComputeApiOpenCL::DeviceInfo::supportsDoubles() const {
    for (const auto& e : extensions)
        if (e == "cl_khr_fp64") return true;
    return false;
}

// Builds the embedded test program for this one device and reports whether that worked. Errors are
// traced and become false, so a device with a broken compiler is passed over while the search goes
// on.
bool ComputeApiOpenCL::DeviceInfo::isCodeCompilable(const cl::Context& context) const {
    // The device's name and vendor for the failure messages; a device that no longer answers
    // must not turn a failed test into an escaping exception.
    auto who = [this](const char16_t* sep, const char16_t* lead = u"\n Device name ") {
        try {
            return lead + wide(deviceText(device, CL_DEVICE_NAME)) + sep + wide(deviceText(device, CL_DEVICE_VENDOR));
        } catch (...) {
            return qx::string(lead) + u"?" + sep + u"?";
        }
    };
    try {
        const char* text = depthRasterizationProgram;
        const size_t length = std::strlen(text) + 1;
        cl_int err = CL_SUCCESS;
        // The wrapper takes over the raw handle and releases it at the end of the block, so
        // nothing of the test build is kept.
        cl::Program program(::clCreateProgramWithSource(context(), 1, &text, &length, &err));
        if (err != CL_SUCCESS) throw cl::Error(err, "clCreateProgramWithSource");
        // Without a completion callback the build has finished when the call returns.
        program.build(std::vector<cl::Device>{device}, "-I.");
        const cl_int status = program.getBuildInfo<CL_PROGRAM_BUILD_STATUS>(device);
        if (status != CL_BUILD_SUCCESS) {
            trace(kCompileLogger, u"OpenCL check device compile code failed with build info error: " +
                                      num(static_cast<int32_t>(status)) + who(u"\n Vendor "));
            return false;
        }
        trace(kCompileLogger, u"OpenCL device sample code compilation test passed for:" + who(u"\n Vendor "));
        return true;
    } catch (const cl::Error& e) {
        // The lead text passed to who begins with the bracket that closes the one opened before
        // the error code.
        trace(kCompileLogger, u"OpenCL check device compile code failed with error: " + wide(e.what()) + u"(" +
                                  num(static_cast<int32_t>(e.err())) + who(u" Vendor ", u")\n  Device name "));
    } catch (...) {
        trace(kCompileLogger, u"OpenCL check device compile code failed with unknown error." + who(u" Vendor "));
    }
    return false;
}

// Records one device and lets decideDevice judge it against the best so far. The queue and the
// DeviceInfo are stored for every device that gets this far, chosen or not; the choice object
// carries the result from device to device and across platforms.
void ComputeApiOpenCL::considerDevice(const cl::Platform& platform, const std::string& platformName,
                                      const cl::Context& context, const cl::Device& device, deviceChoice& choice) {
    // Queues are keyed by the raw device handle, which is how uploads, downloads and kernel runs
    // find the selected device's queue. The properties value 0 makes it an in-order queue. On a
    // repeated initialisation emplace keeps the existing entry.
    deviceQueues.emplace(device(), cl::CommandQueue(context, device, 0));
    const DeviceInfo info(device);
    deviceInfos.emplace(device(), info);
    const uint32_t estimate = info.performanceEstimate();

    // These values only feed the trace below, yet a failing query throws and leaves the platform's
    // remaining devices unconsidered.
    const auto localType = deviceValue<cl_device_local_mem_type>(device, CL_DEVICE_LOCAL_MEM_TYPE);
    const auto localSize = deviceValue<cl_ulong>(device, CL_DEVICE_LOCAL_MEM_SIZE);
    const auto clock = deviceValue<cl_uint>(device, CL_DEVICE_MAX_CLOCK_FREQUENCY);
    const auto units = deviceValue<cl_uint>(device, CL_DEVICE_MAX_COMPUTE_UNITS);
    const auto vendorId = deviceValue<cl_uint>(device, CL_DEVICE_VENDOR_ID);
    const std::string vendor = deviceText(device, CL_DEVICE_VENDOR), name = deviceText(device, CL_DEVICE_NAME);
    trace(kInitLogger, u"OpenCL device info:\n device = ' " + wide(name) + u"'\n vendor = ' " + wide(vendor) + u" (" +
                           num(vendorId) + u")'\n\thas " + num(units) + u" max compute units\n\thas " + num(clock) +
                           u" max clock frequency\n\thas " + num(static_cast<uint64_t>(localSize)) +
                           u" local mem size\n\thas " + num(static_cast<uint32_t>(localType)) +
                           u" local mem type\n\thas performance estimate: " + num(estimate) + u"\n\tis " +
                           (info.deviceType == CL_DEVICE_TYPE_GPU ? u"a GPU " : u"not a GPU ") + u" and " +
                           (info.supportsDoubles() ? u"supports doubles" : u"does not support doubles") + u"\n");

    // Order matters. If a preferred device with estimate 100 comes first, a later other device
    // with 500 is skipped. If the 500 comes first, it is chosen, and the preferred 100 is then
    // notBetter. An estimate of 0 is not chosen, because it must exceed best, which starts at 0.
    const choiceStep step = decideDevice(
        choice, info.deviceType, estimate, acceptedDeviceTypes(),
        [&] { return compileTests[device()] = info.isCodeCompilable(context); },
        [&] { return info.isNvidia() || info.isAmd(); });
    if (step == choiceStep::skipped) {
        trace(kInitLogger, u"OpenCL GPU device skipped as NVidia or AMD already found\n" + deviceLines(platformName, device) +
                               u"\testimated performance: " + num(estimate) + u"\n");
    } else if (step == choiceStep::chosen) {
        // A later, better device overwrites all three, so after the loops they describe the last
        // one chosen. They must change together, since buffers are made in the context and
        // commands go to the device's queue.
        selectedContext = context;
        selectedDevice = device;
        selectedPlatform = platform;
        trace(kInitLogger, u"OpenCL GPU device found\n" + deviceLines(platformName, device) + u"\tperformance: " +
                               num(choice.best) + u"\n");
    }
}

// Walks all platforms and their devices and leaves the best accepted one selected. Both parameters
// are ignored. Errors are collected in initErrors rather than thrown.
iComputeApi::eComputeApiStatus ComputeApiOpenCL::initializeApi(const qx::string&, void*) {
    std::string platformName;
    // platformName is captured by reference, so the error is filed under the platform being
    // handled at that moment, or under an empty name if listing the platforms fails.
    auto fail = [&](const cl::Error& e) {
        trace(kInitLogger, u"OpenCL initialization platform error" + wide(e.what()) + u"(" +
                               num(static_cast<int32_t>(e.err())) + u")");
        initErrors.push_back({platformName, e.what(), static_cast<int32_t>(e.err())});
    };
    initErrors.clear();
    compileTests.clear();
    try {
        platforms.clear();
        cl::Platform::get(&platforms);
        // Created once outside the loop, so devices of different platforms compete with each
        // other.
        deviceChoice choice;
        // A platform that fails is reported and left out; the others still get their chance.
        for (const cl::Platform& platform : platforms) {
            // Cleared before the name is queried; otherwise a failure of that query would be filed
            // under the previous platform.
            platformName.clear();
            try {
                platformName = platform.getInfo<CL_PLATFORM_NAME>();
                trace(kInitLogger, u"OpenCL platform name: " + wide(platformName));
                // OpenCL reads the properties as key and value pairs up to the closing 0.
                cl_context_properties props[] = {CL_CONTEXT_PLATFORM,
                                                 reinterpret_cast<cl_context_properties>(platform()), 0};
                // A platform met by an earlier initialisation keeps its context: its queues, device
                // lists and buffers belong to that one, and the new context is released.
                const cl::Context& context =
                    platformContexts.emplace(platform(), cl::Context(CL_DEVICE_TYPE_ALL, props)).first->second;
                // The list comes from the context that was kept, so its devices match the context
                // their queues are created in.
                const std::vector<cl::Device> devices = context.getInfo<CL_CONTEXT_DEVICES>();
                platformDevices.emplace(platform(), devices);
                contextDevices.emplace(context(), devices);
                for (const cl::Device& device : devices) considerDevice(platform, platformName, context, device, choice);
            } catch (const cl::Error& e) {
                fail(e);
            }
        }
    } catch (const cl::Error& e) {
        fail(e);
    } catch (...) {
        // The inner handler takes cl::Error alone; other exceptions land here and end the search
        // over the remaining platforms.
        trace(kInitLogger, u"OpenCL initialization platform unknown error");
        initErrors.push_back({platformName, {}, 0});
    }
    // The result depends on whether a device is selected, not on initErrors: one failing platform
    // beside a usable one still gives statusReady.
    return isApiWorking() ? statusReady : statusNotReady;
}

} // namespace qxCompute
