// calvora compute: the OpenCL compute layer on this machine's devices, and graymap images.
#include <fcntl.h>
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "choiceOption.h"
#include "command.h"
#include "exitCodes.h"
#include "failureReport.h"
#include "finiteOption.h"
#include "inputFile.h"
#include "namedFile.h"
#include "outputFiles.h"
#include "outputText.h"
#include "qx/exception.h"
#include "qx/file.h"
#include "qx/replaceFile.h"
#include "qxCompute/qxComputeApiManager.h"
#include "qxCompute/qxComputeOpenCL.h"
#include "qxCompute/qxComputeUtils.h"
#include "qxGeo/meshfactory.h"

namespace calvora {

namespace {

using namespace qxCompute;
using clock_t_ = std::chrono::steady_clock;

struct computeOptions {
    std::string deviceTypes = "gpu";
    std::string mesh, pgmOut, pgmIn;
    uint32_t size = 256;
    bool rawDepths = false;
};

// The values of --device-types and the device types each lets be chosen.
struct typesWord {
    const char* word;
    cl_device_type types;
};
constexpr typesWord kTypesWords[] = {
    {"gpu", CL_DEVICE_TYPE_GPU},
    {"cpu", CL_DEVICE_TYPE_CPU},
    {"all", CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_CPU | CL_DEVICE_TYPE_ACCELERATOR},
};

cl_device_type typesOf(const std::string& word) {
    for (const typesWord& w : kTypesWords)
        if (word == w.word) return w.types;
    return CL_DEVICE_TYPE_GPU;
}

// Enables OpenCL with the device types asked for; the back end, chosen device or not (null only
// when none could be made).
ComputeApiOpenCL* openCl(const computeOptions& o) {
    ComputeApiOpenCL::setAcceptedDeviceTypes(typesOf(o.deviceTypes));
    computeApiSelection(1);
    return static_cast<ComputeApiOpenCL*>(qxComputeApiManager::instance()->apis[qxComputeApiManager::OpenCL]);
}

// The device types by name, and how a hint speaks of a device of one type.
struct deviceTypeName {
    cl_device_type bit;
    const char* name;
    const char* oneOf;
};
constexpr deviceTypeName kDeviceTypes[] = {
    {CL_DEVICE_TYPE_GPU, "GPU", "a GPU"},
    {CL_DEVICE_TYPE_CPU, "CPU", "a CPU device"},
    {CL_DEVICE_TYPE_ACCELERATOR, "accelerator", "an accelerator"},
    {CL_DEVICE_TYPE_DEFAULT, "default", "a default device"},
    {CL_DEVICE_TYPE_CUSTOM, "custom", "a custom device"},
};

// "GPU", or every bit a driver set ("GPU+default").
std::string typeText(cl_device_type type) {
    std::string text;
    for (const deviceTypeName& t : kDeviceTypes)
        if (type & t.bit) text += (text.empty() ? "" : "+") + std::string(t.name);
    return text.empty() ? "none" : text;
}

std::string counted(size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// A driver's text; a device that no longer answers gets the failed call in its place.
template <class F>
std::string asked(F query) {
    try {
        return query();
    } catch (const cl::Error& e) {
        return std::string("(") + e.what() + " failed)";
    }
}

// A device the back end examined, in platform and device order.
struct seenDevice {
    std::string platform, name;
    const ComputeApiOpenCL::DeviceInfo& info;
    bool accepted;
};

std::vector<seenDevice> seenDevices(const ComputeApiOpenCL& api) {
    std::vector<seenDevice> seen;
    for (const cl::Platform& p : api.platforms) {
        const auto devices = api.platformDevices.find(p());
        if (devices == api.platformDevices.end()) continue;
        const std::string platform = asked([&] { return p.getInfo<CL_PLATFORM_NAME>(); });
        for (const cl::Device& d : devices->second) {
            const auto info = api.deviceInfos.find(d());
            if (info == api.deviceInfos.end()) continue;
            seen.push_back({platform, asked([&] { return info->second.name(); }), info->second,
                            ComputeApiOpenCL::acceptsDeviceType(info->second.deviceType)});
        }
    }
    return seen;
}

void printDevice(const seenDevice& d) {
    printFact("device", d.name);
    printFact("platform", d.platform);
    printFact("type", typeText(d.info.deviceType));
    printFact("compute units", std::to_string(d.info.maxComputeUnits));
    printFact("clock", std::to_string(d.info.maxClockFrequency) + " MHz");
    printFact("performance estimate", std::to_string(d.info.performanceEstimate()));
    printFact("accepted", d.accepted ? "yes" : "no");
}

// The first --device-types value that lets a device of this type be chosen, or null.
const char* wordFor(cl_device_type type) {
    for (const typesWord& w : kTypesWords)
        if (type & w.types) return w.word;
    return nullptr;
}

// "; --device-types cpu lets a CPU device stand in" for each type seen that another value of the
// option accepts.
std::string typeHints(const std::vector<seenDevice>& seen) {
    std::string hints;
    for (const deviceTypeName& t : kDeviceTypes) {
        const bool wasSeen =
            std::any_of(seen.begin(), seen.end(), [&](const seenDevice& d) { return d.info.deviceType == t.bit; });
        const char* word = wordFor(t.bit);
        if (wasSeen && word && !ComputeApiOpenCL::acceptsDeviceType(t.bit))
            hints += "; --device-types " + std::string(word) + " lets " + t.oneOf + " stand in";
    }
    return hints;
}

std::string notAccepted(const std::vector<seenDevice>& seen, const std::string& word) {
    std::string names;
    for (const seenDevice& d : seen)
        names += (names.empty() ? "" : ", ") + d.name + " (" + typeText(d.info.deviceType) + ")";
    return "no device of the accepted types (" + word + ") among the " + counted(seen.size(), "device") +
           " seen: " + names + typeHints(seen);
}

// Accepted devices that were not chosen, each with what kept it out.
std::string notChosen(const std::vector<seenDevice>& seen, const ComputeApiOpenCL& api) {
    std::string names;
    size_t n = 0;
    for (const seenDevice& d : seen) {
        if (!d.accepted) continue;
        const auto test = api.compileTests.find(d.info.device());
        const char* why = test != api.compileTests.end() && !test->second ? "did not build the test program"
                          : d.info.performanceEstimate() == 0                ? "performance estimate 0"
                                                                              : "left out by an error";
        names += (names.empty() ? "" : ", ") + d.name + " (" + why + ")";
        ++n;
    }
    return "none of the " + counted(n, "accepted device") + " could be chosen: " + names;
}

std::string errorText(const ComputeApiOpenCL::InitError& e) {
    const std::string where = e.platform.empty() ? "" : e.platform + ": ";
    if (e.call.empty()) return where + "an error that is no OpenCL error";
    return where + e.call + " failed with error " + std::to_string(e.code);
}

// One line: why the back end chose no device.
std::string noDeviceLine(const ComputeApiOpenCL* api, const std::string& word) {
    std::string why = "no OpenCL back end";
    if (api) {
        const std::vector<seenDevice> seen = seenDevices(*api);
        const bool anyAccepted =
            std::any_of(seen.begin(), seen.end(), [](const seenDevice& d) { return d.accepted; });
        if (api->platforms.empty()) why = "no OpenCL platform";
        else if (seen.empty()) why = "no OpenCL device on " + counted(api->platforms.size(), "platform");
        else if (!anyAccepted) why = notAccepted(seen, word);
        else why = notChosen(seen, *api);
        std::string errors;
        for (const auto& e : api->initErrors) errors += (errors.empty() ? "" : "; ") + errorText(e);
        if (!errors.empty()) why += " (" + errors + ")";
    }
    return oneLine("no device chosen: " + why);
}

int devices(const computeOptions& o) {
    ComputeApiOpenCL* api = openCl(o);
    if (api)
        for (const seenDevice& d : seenDevices(*api)) printDevice(d);
    if (!api || !api->isApiWorking()) {
        std::printf("%s\n", noDeviceLine(api, o.deviceTypes).c_str());
        return exitNo;
    }
    printFact("chosen", asked([&] { return api->selectedDevice.getInfo<CL_DEVICE_NAME>(); }));
    return exitDone;
}

// The built-in scene: a floor at depth 2000 and a pyramid in front of its middle.
void fixture(uint32_t n, std::vector<float>& verts, std::vector<uint32_t>& faces) {
    const float s = static_cast<float>(n);
    verts = {0, 0, 2000, s, 0, 2000, s, s, 2000, 0, s, 2000,                          // floor
             s / 4, s / 4, 1000, 3 * s / 4, s / 4, 1000, 3 * s / 4, 3 * s / 4, 1000,  // pyramid base
             s / 4, 3 * s / 4, 1000, s / 2, s / 2, 100};                              // and apex
    faces = {0, 1, 2, 0, 2, 3, 4, 5, 8, 5, 6, 8, 6, 7, 8, 7, 4, 8};
}

// A mesh file's triangles as they are: x, y in pixels, z depth. False (said on stderr) when the
// file holds no triangle; the reader's own failure is thrown.
bool meshFromFile(const std::string& name, std::vector<float>& verts, std::vector<uint32_t>& faces) {
    const qxGeo::mesh3d m = qxGeo::meshfactory::readMeshFromFile(namedFile(name), 0.0);
    if (m.nrOfPatches() == 0) {
        reportFailure(shownName(name) + ": the mesh has no triangles");
        return false;
    }
    verts.clear();
    faces.clear();
    verts.reserve(m.nrOfPoints() * 3);
    for (const qxGeo::point3d& p : m.points())
        for (double c : {p.x(), p.y(), p.z()}) verts.push_back(static_cast<float>(c));
    faces.reserve(m.nrOfPatches() * 3);
    for (size_t i = 0; i < m.nrOfPatches(); ++i)
        for (uint32_t k = 0; k < 3; ++k) faces.push_back(m.patchAt(i).idx[k]);
    return true;
}

// The graymap writer reports nothing: a file it wrote (open as fd) is whole when its five header
// lines are followed by every sample.
void checkGraymapWritten(int fd, const qx::file& target, size_t rasterBytes) {
    unsigned char head[4096];
    struct stat st;
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    if (got < 0 || ::fstat(fd, &st) != 0) throw qx::writeFailure(target, errno);
    size_t at = 0;
    for (int lines = 0; lines < 5 && at < static_cast<size_t>(got); ++at)
        if (head[at] == '\n') ++lines;
    if (static_cast<size_t>(st.st_size) < at || static_cast<size_t>(st.st_size) - at != rasterBytes)
        throw qx::writeFileException(target.fullName());
}

// The graymap functions take wide names, which hold text: a name whose bytes are no UTF-8 has
// none, so they get the system's name of a descriptor held open on the file instead.
class graymapName {
public:
    // flags as open takes them; the file is opened only where its name has no wide form.
    graymapName(const qx::file& f, int flags) {
        const std::string bytes = f.utf8();
        try {
            mWide = qx::string::fromUtf8(bytes).toWide();
            return;
        } catch (const qx::exception&) {
        }
        mFd = ::open(bytes.c_str(), flags | O_CLOEXEC, 0666);
        if (mFd < 0) {
            const qx::exception reason = qx::systemReason(errno);
            if (flags & O_CREAT) throw qx::writeFileException(f.fullName(), &reason);
            throw qx::readFileException(f.fullName(), &reason);
        }
        mWide = L"/proc/self/fd/" + std::to_wstring(mFd);
    }
    graymapName(const graymapName&) = delete;
    graymapName& operator=(const graymapName&) = delete;
    ~graymapName() {
        if (mFd >= 0) ::close(mFd);
    }
    const std::wstring& wide() const { return mWide; }

private:
    std::wstring mWide;
    int mFd = -1;
};

double msSince(clock_t_::time_point t) {
    return std::chrono::duration<double, std::milli>(clock_t_::now() - t).count();
}

bool buildDepthProgram(ComputeApiOpenCL& api) {
    api.registerProgramBuildInfo("depth", qxCompute::depthRasterizationProgramText(), "");
    for (const char* k : {"clearBuffer", "rasterizeTriDepth", "findOccludedFaces"}) api.registerKernelBuildInfo(k, "depth", k);
    return api.prepareAllRegisteredKernels();
}

// How many pixels got a depth and their range, and how many faces are hidden.
void reportDepth(const std::vector<int32_t>& depth, uint32_t hidden, uint64_t numFaces) {
    uint64_t written = 0;
    int32_t lo = INT_MAX, hi = INT_MIN;
    for (int32_t d : depth)
        if (d < INT_MAX) {
            ++written;
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    std::printf("pixels written: %llu\n", static_cast<unsigned long long>(written));
    if (written) std::printf("depth range: %d to %d\n", lo, hi);
    else std::printf("depth range: none\n");
    std::printf("occluded faces: %u of %llu\n", hidden, static_cast<unsigned long long>(numFaces));
}

// Raw depths as samples, clamped below white.
std::vector<uint16_t> rawSamples(const std::vector<int32_t>& depth) {
    std::vector<uint16_t> samples(depth.size());
    for (size_t i = 0; i < depth.size(); ++i)
        samples[i] = static_cast<uint16_t>(depth[i] == INT_MAX ? 65535 : std::clamp(depth[i], 0, 65534));
    return samples;
}

// Depths stretched so that a viewer shows them: the least depth black, the greatest white (one
// depth alone is black). Raw depths of a few hundred are all but black on 0 to 65535.
std::vector<uint16_t> stretchedSamples(const std::vector<int32_t>& depth) {
    int64_t lo = INT_MAX, hi = INT_MIN;
    for (int32_t d : depth)
        if (d < INT_MAX) lo = std::min<int64_t>(lo, d), hi = std::max<int64_t>(hi, d);
    const int64_t span = std::max<int64_t>(hi - lo, 1);
    std::vector<uint16_t> samples(depth.size());
    for (size_t i = 0; i < depth.size(); ++i)
        samples[i] = static_cast<uint16_t>(depth[i] == INT_MAX ? 65535 : ((depth[i] - lo) * 65535 + span / 2) / span);
    return samples;
}

// Depths as 16-bit samples, stretched unless raw; pixels nothing covered are white, beyond every
// depth. False (said on stderr) when the file could not be written whole.
bool writeDepthGraymap(const std::string& name, const std::vector<int32_t>& depth, uint32_t size, bool raw) {
    const size_t pixels = depth.size();
    std::vector<uint16_t> samples = raw ? rawSamples(depth) : stretchedSamples(depth);
    utils::PortableGraymap g{size, size, 2, reinterpret_cast<unsigned char*>(samples.data())};
    try {
        // The writer takes a name: it gets the system's name of the temporary file's own
        // descriptor, never the file's name in its folder a second time.
        const qx::file target = outputFile(name);
        qx::temporaryFile temp(target, 0666);
        if (temp.fd() < 0) throw qx::writeFailure(target, temp.error());
        utils::PortableGraymap::ToFile(L"/proc/self/fd/" + std::to_wstring(temp.fd()), g);
        checkGraymapWritten(temp.fd(), target, pixels * 2);
        if (!temp.replaceTarget()) throw qx::writeFailure(target, temp.error());
    } catch (const qx::exception& e) {
        reportFailure(e);
        return false;
    }
    return true;
}

// The device buffers and sizes of one depth run.
struct depthRun {
    ComputeApiOpenCL& api;
    uint32_t size;
    uint64_t pixels, numFaces, vertexCount;
    uint64_t z, v, f, occluded;
};

void clearArgs(const depthRun& d, const char* k) {
    d.api.setKernelDeviceBufferArg(k, 0, d.z);
    d.api.setKernelValueArg(k, 1, d.size);
    d.api.setKernelValueArg(k, 2, INT_MAX);
    d.api.setKernelValueArg(k, 3, static_cast<uint32_t>(d.pixels));
}

void rasterArgs(const depthRun& d, const char* k) {
    d.api.setKernelValueArg(k, 0, d.size);
    d.api.setKernelValueArg(k, 1, d.size);
    d.api.setKernelDeviceBufferArg(k, 2, d.z);
    d.api.setKernelDeviceBufferArg(k, 3, d.f);
    d.api.setKernelValueArg(k, 4, d.numFaces);
    d.api.setKernelDeviceBufferArg(k, 5, d.v);
}

void occlusionArgs(const depthRun& d, const char* k) {
    d.api.setKernelDeviceBufferArg(k, 0, d.occluded);
    d.api.setKernelValueArg(k, 1, d.size);
    d.api.setKernelValueArg(k, 2, d.size);
    d.api.setKernelValueArg(k, 3, 1.0f);
    d.api.setKernelValueArg(k, 4, 1.0f);
    d.api.setKernelDeviceBufferArg(k, 5, d.z);
    d.api.setKernelDeviceBufferArg(k, 6, d.f);
    d.api.setKernelValueArg(k, 7, d.numFaces);
    d.api.setKernelDeviceBufferArg(k, 8, d.v);
    d.api.setKernelValueArg(k, 9, d.vertexCount);
}

// Sets the kernel's arguments and runs it over range unless an earlier step failed (ok
// false); ms gets the time of both.
bool timedKernel(const depthRun& d, const char* kernel, void (*setArgs)(const depthRun&, const char*), uint64_t range,
                 bool ok, double& ms) {
    const auto t = clock_t_::now();
    setArgs(d, kernel);
    const uint64_t ranges[] = {range, 1};
    ok = ok && d.api.runKernel(kernel, 2, ranges, nullptr, nullptr);
    ms = msSince(t);
    return ok;
}

int runTestProgram(const computeOptions& o) {
    requireInput(o.mesh);
    checkOutputs({{o.pgmOut, "--pgm"}}, {o.mesh});
    std::vector<float> verts;
    std::vector<uint32_t> faces;
    if (o.mesh.empty()) fixture(o.size, verts, faces);
    else if (!meshFromFile(o.mesh, verts, faces)) return exitFailed;
    ComputeApiOpenCL* api = openCl(o);
    if (!api || !api->isApiWorking()) {
        std::fprintf(stderr, "%s\n", noDeviceLine(api, o.deviceTypes).c_str());
        return exitNo;
    }
    const uint64_t numFaces = faces.size() / 3, pixels = uint64_t(o.size) * o.size;

    const auto t = clock_t_::now();
    if (!buildDepthProgram(*api)) {
        reportFailure("the test program did not build");
        return exitFailed;
    }
    const double buildMs = msSince(t);

    const depthRun d{*api, o.size, pixels, numFaces, uint64_t(verts.size() / 3),
                     api->createDeviceBuffer(pixels * 4, iComputeApi::usageReadWrite),
                     api->createDeviceBuffer(verts.size() * 4, iComputeApi::usageReadOnly),
                     api->createDeviceBuffer(faces.size() * 4, iComputeApi::usageReadOnly),
                     api->createDeviceBuffer((numFaces + 1) * 4, iComputeApi::usageReadWrite)};
    const uint32_t zero = 0;
    bool ok = api->uploadDataToDeviceBuffer(d.v, verts.data(), verts.size() * 4, 0) &&
              api->uploadDataToDeviceBuffer(d.f, faces.data(), faces.size() * 4, 0) &&
              api->uploadDataToDeviceBuffer(d.occluded, &zero, 4, 0);
    double clearMs = 0, rasterMs = 0, occlusionMs = 0;
    ok = timedKernel(d, "clearBuffer", clearArgs, pixels, ok, clearMs);
    ok = timedKernel(d, "rasterizeTriDepth", rasterArgs, numFaces, ok, rasterMs);
    ok = timedKernel(d, "findOccludedFaces", occlusionArgs, numFaces, ok, occlusionMs);

    std::vector<int32_t> depth(pixels);
    uint32_t hidden = 0;
    ok = ok && api->downloadDataFromDeviceBuffer(depth.data(), d.z, pixels * 4) &&
         api->downloadDataFromDeviceBuffer(&hidden, d.occluded, 4);
    if (!ok) {
        reportFailure("a kernel or a transfer failed");
        return exitFailed;
    }
    reportDepth(depth, hidden, numFaces);
    std::printf("times: build %.1f ms, clear %.1f ms, rasterize %.1f ms, occlusion %.1f ms\n", buildMs, clearMs, rasterMs,
                occlusionMs);
    if (!o.pgmOut.empty() && !writeDepthGraymap(o.pgmOut, depth, o.size, o.rawDepths)) return exitFailed;
    return exitDone;
}

int pgm(const computeOptions& o) {
    requireInput(o.pgmIn);
    utils::PortableGraymap g = utils::PortableGraymap::FromFile(graymapName(namedFile(o.pgmIn), O_RDONLY).wide());
    if (!g.data) {
        reportFailure(shownName(o.pgmIn) + ": not a readable binary graymap");
        return exitFailed;
    }
    std::printf("width=%u height=%u bytesPerSample=%u\n", g.width, g.height, g.bytesPerSample);
    g.Release();
    return exitDone;
}

} // namespace

commandRun defineCompute(CLI::App& cmd) {
    auto o = std::make_shared<computeOptions>();
    cmd.require_subcommand(1);
    cmd.footer("Exit: 0 done, 1 no OpenCL device chosen, 2 a mesh or graymap that cannot be read or written,\n"
               "or a program, kernel or transfer that failed, 64 wrong usage.");
    auto types = [&](CLI::App* sub) {
        sub->add_option("--device-types", o->deviceTypes, "Device types that may be chosen (default gpu)")
            ->type_name("gpu|cpu|all")
            ->check(oneOf({"gpu", "cpu", "all"}));
    };
    CLI::App* dev = cmd.add_subcommand("devices", "List the OpenCL devices and choose one");
    types(dev);
    CLI::App* test = cmd.add_subcommand("run-test-program", "Rasterise a mesh into a depth buffer on the chosen device");
    types(test);
    test->add_option("--mesh", o->mesh, "Mesh file (x, y in pixels, z depth)")->type_name("FILE")->check(inputFile());
    test->add_option("--size", o->size, "Depth buffer of N x N pixels (default 256)")
        ->type_name("N")
        ->transform(wholeNumber(1, 16384));
    test->add_option("--pgm", o->pgmOut, "Write the depth buffer as a 16-bit graymap")->type_name("FILE");
    test->add_flag("--raw-depths", o->rawDepths, "Write the depths as they are, not stretched over black to white");
    CLI::App* image = cmd.add_subcommand("pgm", "Print the size of a binary graymap");
    image->add_option("FILE", o->pgmIn, "A binary graymap (\"P5\", one or two bytes a sample)")->required()->check(inputFile());
    return [o, dev, test]() -> int {
        if (dev->parsed()) return devices(*o);
        if (test->parsed()) return runTestProgram(*o);
        return pgm(*o);
    };
}

} // namespace calvora
