// calvora compute end to end on the machine's OpenCL device (PoCL's CPU device here).
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "runProgram.h"
#include "scopedEnv.h"
#include "tempFolder.h"

namespace {

programRun compute(std::vector<std::string> args) {
    args.insert(args.begin(), {CALVORA_EXE, "compute"});
    return runProgram(std::move(args));
}

// Points PoCL's kernel cache of the child processes at an empty folder while it lives.
class coldKernelCache {
public:
    explicit coldKernelCache(const std::string& dir) {
        std::filesystem::create_directories(dir);
        if (const char* old = std::getenv("POCL_CACHE_DIR")) mOld = old, mHadOld = true;
        setenv("POCL_CACHE_DIR", dir.c_str(), 1);
    }
    ~coldKernelCache() { mHadOld ? setenv("POCL_CACHE_DIR", mOld.c_str(), 1) : unsetenv("POCL_CACHE_DIR"); }
    coldKernelCache(const coldKernelCache&) = delete;
    coldKernelCache& operator=(const coldKernelCache&) = delete;

private:
    std::string mOld;
    bool mHadOld = false;
};

TEST(ComputeCommand, DevicesAndTheTestProgram) {
    programRun o;
    {
        scopedEnv log("CALVORA_LOG", "qxCompute=trace");
        o = compute({"devices", "--device-types", "cpu"});
    }
    if (o.code == 1) GTEST_SKIP() << "no OpenCL device on this machine";
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out.rfind("device: ", 0), 0u) << o.out;
    EXPECT_NE(o.err.find("OpenCL device info:"), std::string::npos);

    // With an empty kernel cache PoCL compiles in the child, as on a fresh machine; what PoCL and
    // LLVM keep until exit must not turn a good run into a failed one under the leak check.
    tempFolder t;
    {
        coldKernelCache cold(t.at("kcache"));
        o = compute({"run-test-program", "--device-types", "cpu", "--size", "32", "--pgm", t.at("depth.pgm")});
    }
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("pixels written: 1024\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("depth range: 100 to 2000\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("occluded faces: 2 of 6\n"), std::string::npos) << o.out;

    o = compute({"pgm", t.at("depth.pgm")});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "width=32 height=32 bytesPerSample=2\n");
}

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// What the ICD loader finds: PoCL as the system installs it, the fake driver with the devices
// its variable lists, or an empty folder (no platform at all).
enum class vendors { pocl, fake, none };

// `devices` lists every device it saw and the one it chose; without one, its last line says why,
// and run-test-program says the same on standard error. "{1}" stands for the name of the first
// device listed (PoCL's device is named after the processor).
TEST(ComputeCommand, DevicesListedWithTheReasonWhenNoneIsChosen) {
    const char* const poclIcd = "/etc/OpenCL/vendors/pocl.icd";
    const struct {
        const char* what;
        vendors from;
        const char* fakeDevices;
        std::vector<std::string> options;
        int code;
        std::vector<std::string> facts;  // lines the listing holds
        std::string last;
    } rows[] = {
        {"PoCL's CPU device under the default types", vendors::pocl, nullptr, {}, 1,
         {"platform: Portable Computing Language", "type: CPU", "accepted: no"},
         "no device chosen: no device of the accepted types (gpu) among the 1 device seen: {1} (CPU); "
         "--device-types cpu lets a CPU device stand in"},
        {"PoCL's CPU device standing in", vendors::pocl, nullptr, {"--device-types", "cpu"}, 0,
         {"type: CPU", "accepted: yes"}, "chosen: {1}"},
        {"no platform", vendors::none, nullptr, {}, 1, {},
         "no device chosen: no OpenCL platform (clGetPlatformIDs failed with error -1001)"},
        {"a platform without devices", vendors::fake, "", {}, 1, {},
         "no device chosen: no OpenCL device on 1 platform (Calvora fake OpenCL: clCreateContextFromType failed "
         "with error -1)"},
        {"a GPU beside a CPU", vendors::fake, "cpu,gpu", {}, 0,
         {"device: fake cpu 1", "platform: Calvora fake OpenCL", "type: CPU", "compute units: 4", "clock: 1000 MHz",
          "performance estimate: 4000", "accepted: no", "device: fake gpu 2", "type: GPU", "accepted: yes"},
         "chosen: fake gpu 2"},
        {"a GPU among all types", vendors::fake, "gpu", {"--device-types", "all"}, 0, {"accepted: yes"},
         "chosen: fake gpu 1"},
        {"a CPU when only GPUs are taken", vendors::fake, "cpu,cpu", {"--device-types", "gpu"}, 1, {},
         "no device chosen: no device of the accepted types (gpu) among the 2 devices seen: fake cpu 1 (CPU), "
         "fake cpu 2 (CPU); --device-types cpu lets a CPU device stand in"},
        {"a GPU whose compiler refuses the test program", vendors::fake, "gpu-nobuild", {}, 1, {"accepted: yes"},
         "no device chosen: none of the 1 accepted device could be chosen: fake gpu-nobuild 1 (did not build the "
         "test program)"},
    };
    tempFolder t;
    std::filesystem::create_directories(t.at("none"));
    t.write("fake/fake.icd", std::string(FAKE_OPENCL_DRIVER) + "\n");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.from == vendors::pocl && !std::filesystem::exists(poclIcd)) {
            std::printf("skipped \"%s\": PoCL is not installed (%s)\n", r.what, poclIcd);
            continue;
        }
        const std::string vendorsAt = r.from == vendors::pocl ? poclIcd : t.at(r.from == vendors::fake ? "fake" : "none");
        scopedEnv icd("OCL_ICD_VENDORS", vendorsAt.c_str());
        scopedEnv fake("CALVORA_FAKE_CL_DEVICES", r.fakeDevices);
        std::vector<std::string> args = {"devices"};
        args.insert(args.end(), r.options.begin(), r.options.end());
        programRun o = compute(args);
        EXPECT_EQ(o.code, r.code) << o.out << o.err;
        const std::vector<std::string> lines = linesOf(o.out);
        ASSERT_FALSE(lines.empty());
        std::string last = r.last;
        if (const size_t at = last.find("{1}"); at != std::string::npos) {
            ASSERT_EQ(lines[0].rfind("device: ", 0), 0u) << o.out;
            last.replace(at, 3, lines[0].substr(8));
        }
        EXPECT_EQ(lines.back(), last) << o.out;
        for (const std::string& fact : r.facts)
            EXPECT_NE(std::find(lines.begin(), lines.end(), fact), lines.end()) << fact << "\n" << o.out;
        // PoCL takes seconds to start under the sanitizers; the fake's CPU-only row shows the same case.
        if (r.code != 1 || r.from == vendors::pocl) continue;
        args[0] = "run-test-program";
        o = compute(args);
        EXPECT_EQ(o.code, 1) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, last + "\n");
    }
}

TEST(ComputeCommand, MeshFromFile) {
    tempFolder t;
    // A 16 x 16 square at depth 700, as two triangles.
    t.file("square.stl",
           "solid sq\n"
           "facet normal 0 0 1\nouter loop\nvertex 0 0 700\nvertex 16 0 700\nvertex 16 16 700\nendloop\nendfacet\n"
           "facet normal 0 0 1\nouter loop\nvertex 0 0 700\nvertex 16 16 700\nvertex 0 16 700\nendloop\nendfacet\n"
           "endsolid sq\n");
    programRun o = compute({"run-test-program", "--device-types", "cpu", "--size", "16", "--mesh", t.at("square.stl")});
    if (o.code == 1) GTEST_SKIP() << "no OpenCL device on this machine";
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("pixels written: 256\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("depth range: 700 to 700\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("occluded faces: 0 of 2\n"), std::string::npos) << o.out;

    t.file("empty.stl", "solid e\nendsolid e\n");
    t.file("broken.stl", "solid b\nfacet normal 0 0 1\nouter loop\nvertex 0 0\n");
    // One line each, "calvora: " and what failed with its causes.
    for (const char* bad : {"empty.stl", "broken.stl", "missing.stl"}) {
        o = compute({"run-test-program", "--device-types", "cpu", "--mesh", t.at(bad)});
        EXPECT_EQ(o.code, 2) << bad << "\n" << o.out;
        EXPECT_EQ(o.err.rfind("calvora: ", 0), 0u) << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        EXPECT_NE(o.err.find(bad), std::string::npos) << o.err;
    }
}

TEST(ComputeCommand, TraceOnlyWhenTheLogAsksForIt) {
    const struct { const char* log; bool trace; } cases[] = {
        {nullptr, false}, {"*=warn", false}, {"qxCompute=trace", true}};
    for (const auto& c : cases) {
        scopedEnv log("CALVORA_LOG", c.log);
        const programRun o = compute({"devices", "--device-types", "cpu"});
        if (o.code == 1) GTEST_SKIP() << "no OpenCL device on this machine";
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.err.find("TRACE") != std::string::npos, c.trace) << (c.log ? c.log : "unset") << "\n" << o.err;
    }
}

// The built-in scene at 32 x 32: its depths run from 100 (the apex) to 2000 (the floor, in the
// corner); the samples are the file's last bytes, most significant first.
TEST(ComputeCommand, GraymapSpansBlackToWhiteUnlessRaw) {
    const struct { std::vector<std::string> extra; unsigned least, greatest; } cases[] = {
        {{}, 0, 65535}, {{"--raw-depths"}, 100, 2000}};
    for (const auto& c : cases) {
        tempFolder t;
        std::vector<std::string> args = {"run-test-program", "--device-types", "cpu", "--size", "32", "--pgm", t.at("d.pgm")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const programRun o = compute(args);
        if (o.code == 1) GTEST_SKIP() << "no OpenCL device on this machine";
        ASSERT_EQ(o.code, 0) << o.err;
        const std::string bytes = t.read("d.pgm");
        ASSERT_GE(bytes.size(), 2u * 32 * 32);
        std::vector<unsigned> samples;
        for (size_t at = bytes.size() - 2 * 32 * 32; at < bytes.size(); at += 2)
            samples.push_back(unsigned(uint8_t(bytes[at])) << 8 | uint8_t(bytes[at + 1]));
        EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), c.least);
        EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), c.greatest);
        EXPECT_EQ(samples.front(), c.greatest);
    }
}

TEST(ComputeCommand, Faults) {
    tempFolder t;
    t.file("bad.pgm", "P5\n2 2\n255\nab");
    struct { std::vector<std::string> args; int code; } cases[] = {
        {{"pgm", t.at("bad.pgm")}, 2},
        {{"pgm", t.at("missing.pgm")}, 2},
        {{"devices", "--device-types", "fpga"}, 64},
        {{"run-test-program", "--device-types", "cpu", "--size", "0"}, 64},
        {{}, 64},
    };
    for (const auto& c : cases) {
        programRun o = compute(c.args);
        EXPECT_EQ(o.code, c.code) << (c.args.empty() ? "" : c.args[0]) << "\n" << o.err;
    }
    EXPECT_EQ(compute({"pgm", t.at("bad.pgm")}).err, "calvora: " + t.at("bad.pgm") + ": not a readable binary graymap\n");
}

} // namespace
