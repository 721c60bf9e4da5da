// An OpenCL driver that the ICD loader takes like any vendor's: one platform, "Calvora fake
// OpenCL", with the devices $CALVORA_FAKE_CL_DEVICES lists, comma-separated: "gpu", "cpu", or
// "gpu-nobuild" (a GPU whose compiler refuses every program). Unset or empty: no device, so a
// context cannot be made. It answers the queries of a device choice (platform and device facts,
// contexts, queues, program builds); it runs nothing: a kernel is never found.
// Each device has 4 compute units at 1000 MHz and the vendor id 0xCA1.
#define CL_TARGET_OPENCL_VERSION 300
#include <CL/cl_icd.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

// C linkage keeps the name unmangled for lookup by name, and default visibility exports it even
// when the library is built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// The ICD loader finds the driver's functions through a pointer at the very start of each object,
// so `dispatch` must stay the first member here and in the structs below. A virtual function would
// put its table pointer there instead and break each call made through the loader.
struct _cl_platform_id {
    cl_icd_dispatch* dispatch;
};
struct _cl_device_id {
    cl_icd_dispatch* dispatch;
    cl_device_type type;
    // False for "gpu-nobuild" alone; buildProgram reads it to decide the outcome.
    bool builds;
    std::string name;
};
// The objects a caller creates and releases.
struct counted {
    // As the base class comes first in the derived objects, this pointer is at their start too.
    cl_icd_dispatch* dispatch;
    // Starts at 1, the reference of the caller who created the object. It is atomic because retain
    // and release may come from several threads.
    std::atomic<int> refs{1};
};
struct _cl_context : counted {
    // Points into the list kept by devices(); the context does not own these.
    std::vector<cl_device_id> devices;
};
struct _cl_command_queue : counted {};
struct _cl_program : counted {
    // Copied from the context when the program is created, so the program needs no reference to
    // the context afterwards.
    std::vector<cl_device_id> devices;
    cl_build_status status = CL_BUILD_NONE;
};

namespace {

// Declared ahead because the platform and the created objects need the table's address, while its
// definition names the functions that follow.
cl_icd_dispatch& dispatch();

// The table is a local static of dispatch(), built on the first call, so it is ready even though
// this runs during static initialisation.
_cl_platform_id gPlatform{&dispatch()};

// The devices named by the environment, made once.
std::vector<_cl_device_id>& devices() {
    // Filled once and never resized afterwards, which keeps the element addresses handed out as
    // cl_device_id valid. A change of the environment variable after the first call has no effect.
    static std::vector<_cl_device_id> all = [] {
        std::vector<_cl_device_id> made;
        const char* list = std::getenv("CALVORA_FAKE_CL_DEVICES");
        std::istringstream words(list ? list : "");
        for (std::string w; std::getline(words, w, ',');) {
            // Tests the beginning of the word, so "gpu" and "gpu-nobuild" are both GPUs. Words
            // that are neither this nor exactly "cpu" are skipped, for instance an empty one or "
            // cpu" with a leading blank.
            const bool gpu = w.rfind("gpu", 0) == 0;
            if (!gpu && w != "cpu") continue;
            // The number counts the devices made so far, over both types and without skipped
            // words: "gpu,foo,cpu" gives "fake gpu 1" and "fake cpu 2".
            made.push_back({&dispatch(), gpu ? cl_device_type(CL_DEVICE_TYPE_GPU) : cl_device_type(CL_DEVICE_TYPE_CPU),
                            w != "gpu-nobuild", "fake " + w + " " + std::to_string(made.size() + 1)});
        }
        return made;
    }();
    return all;
}

// Copies an answer as OpenCL's info queries do.
cl_int answer(const void* data, size_t size, size_t capacity, void* value, size_t* sizeRet) {
    // A null `value` asks for the size alone, whatever the capacity. A buffer that is too small
    // gets the error with neither output written.
    if (value) {
        if (capacity < size) return CL_INVALID_VALUE;
        std::memcpy(value, data, size);
    }
    if (sizeRet) *sizeRet = size;
    return CL_SUCCESS;
}
cl_int answerText(const std::string& text, size_t capacity, void* value, size_t* sizeRet) {
    // The terminating zero counts as part of the answer: "Fake" takes 5 bytes.
    return answer(text.c_str(), text.size() + 1, capacity, value, sizeRet);
}
template <class T>
cl_int answerValue(T v, size_t capacity, void* value, size_t* sizeRet) {
    // The size reported is that of T, so call sites cast literals to the type the query is defined
    // with, such as cl_uint or cl_ulong; a plain int constant could give the wrong size.
    return answer(&v, sizeof v, capacity, value, sizeRet);
}

template <class T>
cl_int retain(T* object) {
    if (!object) return CL_INVALID_VALUE;
    // Pairs with release: each retain calls for one more release before the object goes.
    ++object->refs;
    return CL_SUCCESS;
}
template <class T>
cl_int release(T* object) {
    if (!object) return CL_INVALID_VALUE;
    // Decrement and test use one atomic result, so of several threads just one sees 0 and deletes.
    // T is the object's full type, which matters because `counted` has no virtual destructor.
    if (--object->refs == 0) delete object;
    return CL_SUCCESS;
}

cl_int CL_API_CALL getPlatformIDs(cl_uint entries, cl_platform_id* platforms, cl_uint* count) {
    // An array with room for nothing is refused; a null array with `count` is the normal way to
    // ask for the number first.
    if (platforms && entries == 0) return CL_INVALID_VALUE;
    if (platforms) platforms[0] = &gPlatform;
    if (count) *count = 1;
    return CL_SUCCESS;
}

cl_int CL_API_CALL getPlatformInfo(cl_platform_id, cl_platform_info what, size_t capacity, void* value,
                                   size_t* sizeRet) {
    switch (what) {
    case CL_PLATFORM_NAME: return answerText("Calvora fake OpenCL", capacity, value, sizeRet);
    case CL_PLATFORM_VENDOR: return answerText("Calvora", capacity, value, sizeRet);
    case CL_PLATFORM_VERSION: return answerText("OpenCL 1.2 fake", capacity, value, sizeRet);
    case CL_PLATFORM_PROFILE: return answerText("FULL_PROFILE", capacity, value, sizeRet);
    case CL_PLATFORM_EXTENSIONS: return answerText("cl_khr_icd", capacity, value, sizeRet);
    case CL_PLATFORM_ICD_SUFFIX_KHR: return answerText("Fake", capacity, value, sizeRet);
    // An unlisted query is an error, so a caller that starts asking for another fact needs a case
    // for it here.
    default: return CL_INVALID_VALUE;
    }
}

// `type` is a bit mask: GPU and CPU combined finds both kinds, and a mask with neither bit, such
// as CL_DEVICE_TYPE_ACCELERATOR, finds none. CL_DEVICE_TYPE_ALL is compared on its own.
std::vector<cl_device_id> devicesOf(cl_device_type type) {
    std::vector<cl_device_id> found;
    for (_cl_device_id& d : devices())
        if (type == CL_DEVICE_TYPE_ALL || (d.type & type)) found.push_back(&d);
    return found;
}

cl_int CL_API_CALL getDeviceIDs(cl_platform_id, cl_device_type type, cl_uint entries, cl_device_id* out,
                                cl_uint* count) {
    const std::vector<cl_device_id> found = devicesOf(type);
    // With no match, neither `out` nor `count` is written; callers must go by the return code.
    if (found.empty()) return CL_DEVICE_NOT_FOUND;
    // Copies no more than the caller has room for, while `count` gets the full number: with two
    // devices and `entries` 1, one is copied and the count is 2.
    for (cl_uint i = 0; out && i < entries && i < found.size(); ++i) out[i] = found[i];
    if (count) *count = static_cast<cl_uint>(found.size());
    return CL_SUCCESS;
}

cl_int CL_API_CALL getDeviceInfo(cl_device_id d, cl_device_info what, size_t capacity, void* value, size_t* sizeRet) {
    if (!d) return CL_INVALID_DEVICE;
    switch (what) {
    case CL_DEVICE_TYPE: return answerValue(d->type, capacity, value, sizeRet);
    case CL_DEVICE_NAME: return answerText(d->name, capacity, value, sizeRet);
    case CL_DEVICE_VENDOR: return answerText("Calvora fakes", capacity, value, sizeRet);
    case CL_DEVICE_VENDOR_ID: return answerValue(cl_uint(0xCA1), capacity, value, sizeRet);
    case CL_DEVICE_MAX_CLOCK_FREQUENCY: return answerValue(cl_uint(1000), capacity, value, sizeRet);
    case CL_DEVICE_MAX_COMPUTE_UNITS: return answerValue(cl_uint(4), capacity, value, sizeRet);
    case CL_DEVICE_EXTENSIONS: return answerText("cl_khr_global_int32_base_atomics", capacity, value, sizeRet);
    case CL_DEVICE_LOCAL_MEM_TYPE: return answerValue(cl_device_local_mem_type(CL_LOCAL), capacity, value, sizeRet);
    case CL_DEVICE_LOCAL_MEM_SIZE: return answerValue(cl_ulong(32768), capacity, value, sizeRet);
    case CL_DEVICE_PLATFORM: return answerValue(static_cast<cl_platform_id>(&gPlatform), capacity, value, sizeRet);
    case CL_DEVICE_VERSION: return answerText("OpenCL 1.2 fake", capacity, value, sizeRet);
    default: return CL_INVALID_VALUE;
    }
}

// Devices live as long as the process and carry no reference count, so retaining and releasing
// both come down to a null check.
cl_int CL_API_CALL keepDevice(cl_device_id d) { return d ? CL_SUCCESS : CL_INVALID_DEVICE; }

// Properties and the error callback are ignored; the device type alone decides which devices the
// context holds.
cl_context CL_API_CALL createContextFromType(const cl_context_properties*, cl_device_type type,
                                             void(CL_CALLBACK*)(const char*, const void*, size_t, void*), void*,
                                             cl_int* err) {
    std::vector<cl_device_id> found = devicesOf(type);
    if (err) *err = found.empty() ? CL_DEVICE_NOT_FOUND : CL_SUCCESS;
    if (found.empty()) return nullptr;
    auto* c = new _cl_context{};
    // Must be set before the object leaves: the loader reads it on the next call that takes this
    // context.
    c->dispatch = &dispatch();
    c->devices = std::move(found);
    return c;
}

cl_int CL_API_CALL retainContext(cl_context c) { return retain(c); }
cl_int CL_API_CALL releaseContext(cl_context c) { return release(c); }

cl_int CL_API_CALL getContextInfo(cl_context c, cl_context_info what, size_t capacity, void* value, size_t* sizeRet) {
    if (!c) return CL_INVALID_CONTEXT;
    switch (what) {
    case CL_CONTEXT_DEVICES:
        // The size is in bytes, not devices: two devices make 16 bytes where pointers take 8.
        return answer(c->devices.data(), c->devices.size() * sizeof(cl_device_id), capacity, value, sizeRet);
    case CL_CONTEXT_NUM_DEVICES: return answerValue(static_cast<cl_uint>(c->devices.size()), capacity, value, sizeRet);
    case CL_CONTEXT_REFERENCE_COUNT: return answerValue(static_cast<cl_uint>(c->refs.load()), capacity, value, sizeRet);
    default: return CL_INVALID_VALUE;
    }
}

cl_command_queue CL_API_CALL createCommandQueue(cl_context c, cl_device_id d, cl_command_queue_properties,
                                                cl_int* err) {
    if (err) *err = c && d ? CL_SUCCESS : CL_INVALID_CONTEXT;
    if (!c || !d) return nullptr;
    // The queue keeps neither its context nor its device, as no function here would read them
    // back.
    auto* q = new _cl_command_queue{};
    q->dispatch = &dispatch();
    return q;
}

cl_int CL_API_CALL retainQueue(cl_command_queue q) { return retain(q); }
cl_int CL_API_CALL releaseQueue(cl_command_queue q) { return release(q); }

// The source is not looked at; whether a build succeeds depends on the devices it is built for.
cl_program CL_API_CALL createProgramWithSource(cl_context c, cl_uint, const char**, const size_t*, cl_int* err) {
    if (err) *err = c ? CL_SUCCESS : CL_INVALID_CONTEXT;
    if (!c) return nullptr;
    auto* p = new _cl_program{};
    p->dispatch = &dispatch();
    p->devices = c->devices;
    return p;
}

cl_int CL_API_CALL retainProgram(cl_program p) { return retain(p); }
cl_int CL_API_CALL releaseProgram(cl_program p) { return release(p); }

cl_int CL_API_CALL buildProgram(cl_program p, cl_uint count, const cl_device_id* list, const char*,
                                void(CL_CALLBACK* done)(cl_program, void*), void* userData) {
    if (!p) return CL_INVALID_PROGRAM;
    bool builds = true;
    // One refusing device in the list fails the whole build.
    for (cl_uint i = 0; i < count; ++i) builds = builds && list[i]->builds;
    // Stored before the callback runs, so the callback can already query the result. The callback
    // is called on the caller's thread, before this function returns.
    p->status = builds ? CL_BUILD_SUCCESS : CL_BUILD_ERROR;
    if (done) done(p, userData);
    return builds ? CL_SUCCESS : CL_BUILD_PROGRAM_FAILURE;
}

cl_int CL_API_CALL getProgramInfo(cl_program p, cl_program_info what, size_t capacity, void* value, size_t* sizeRet) {
    if (!p) return CL_INVALID_PROGRAM;
    switch (what) {
    case CL_PROGRAM_NUM_DEVICES: return answerValue(static_cast<cl_uint>(p->devices.size()), capacity, value, sizeRet);
    case CL_PROGRAM_DEVICES:
        return answer(p->devices.data(), p->devices.size() * sizeof(cl_device_id), capacity, value, sizeRet);
    default: return CL_INVALID_VALUE;
    }
}

cl_int CL_API_CALL getProgramBuildInfo(cl_program p, cl_device_id, cl_program_build_info what, size_t capacity,
                                       void* value, size_t* sizeRet) {
    if (!p) return CL_INVALID_PROGRAM;
    switch (what) {
    // The status is kept once per program, so the device argument makes no difference.
    case CL_PROGRAM_BUILD_STATUS: return answerValue(p->status, capacity, value, sizeRet);
    case CL_PROGRAM_BUILD_LOG:
        // Without a failed build the log is empty, which still takes one byte for the terminating
        // zero.
        return answerText(p->status == CL_BUILD_ERROR ? "the fake compiler refuses every program" : "", capacity,
                          value, sizeRet);
    case CL_PROGRAM_BUILD_OPTIONS: return answerText("", capacity, value, sizeRet);
    default: return CL_INVALID_VALUE;
    }
}

// Its programs hold no kernel, so a caller's run ends before anything would be enqueued.
cl_kernel CL_API_CALL createKernel(cl_program p, const char*, cl_int* err) {
    // A valid program gets the "no such kernel" error, so a caller can tell this from a bad
    // program handle.
    if (err) *err = p ? CL_INVALID_KERNEL_NAME : CL_INVALID_PROGRAM;
    return nullptr;
}

// The loader takes the entry as an object pointer; its bits are copied, as no cast may.
void* CL_API_CALL extensionFunction(const char* name) {
    // This is the one name answered here; for others the null result says that there is no such
    // extension function.
    if (!name || std::strcmp(name, "clIcdGetPlatformIDsKHR") != 0) return nullptr;
    const auto entry = &getPlatformIDs;
    void* address = nullptr;
    // Stops the build on a platform where function and object pointers differ in size, as the copy
    // below would then lose or invent bytes.
    static_assert(sizeof entry == sizeof address);
    std::memcpy(&address, &entry, sizeof address);
    return address;
}

// One table serves the platform, the devices and all created objects. The local static is built
// once, even when threads make the first call together.
cl_icd_dispatch& dispatch() {
    static cl_icd_dispatch table = [] {
        // Value-initialised, so entries not assigned below are null. A function that a caller
        // newly needs must be added here, or the call goes through a null pointer.
        cl_icd_dispatch t{};
        t.clGetPlatformIDs = getPlatformIDs;
        t.clGetPlatformInfo = getPlatformInfo;
        t.clGetDeviceIDs = getDeviceIDs;
        t.clGetDeviceInfo = getDeviceInfo;
        t.clRetainDevice = keepDevice;
        t.clReleaseDevice = keepDevice;
        t.clCreateContextFromType = createContextFromType;
        t.clRetainContext = retainContext;
        t.clReleaseContext = releaseContext;
        t.clGetContextInfo = getContextInfo;
        t.clCreateCommandQueue = createCommandQueue;
        t.clRetainCommandQueue = retainQueue;
        t.clReleaseCommandQueue = releaseQueue;
        t.clCreateProgramWithSource = createProgramWithSource;
        t.clRetainProgram = retainProgram;
        t.clReleaseProgram = releaseProgram;
        t.clBuildProgram = buildProgram;
        t.clGetProgramInfo = getProgramInfo;
        t.clGetProgramBuildInfo = getProgramBuildInfo;
        t.clCreateKernel = createKernel;
        t.clGetExtensionFunctionAddress = extensionFunction;
        return t;
    }();
    return table;
}

} // namespace

// The entries the ICD loader looks up by name.
FAKE_EXPORT void* CL_API_CALL clGetExtensionFunctionAddress(const char* name) { return extensionFunction(name); }
FAKE_EXPORT cl_int CL_API_CALL clGetPlatformInfo(cl_platform_id platform, cl_platform_info what, size_t capacity,
                                                 void* value, size_t* sizeRet) {
    return getPlatformInfo(platform, what, capacity, value, sizeRet);
}
// The same function is reached through the address that extensionFunction returns, so both routes
// give the same platform.
FAKE_EXPORT cl_int CL_API_CALL clIcdGetPlatformIDsKHR(cl_uint entries, cl_platform_id* platforms, cl_uint* count) {
    return getPlatformIDs(entries, platforms, count);
}
