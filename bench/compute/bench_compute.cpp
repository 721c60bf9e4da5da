// The compute layer on PoCL: transfers beside memcpy, kernel launch overhead, depth rasterisation
// beside a one-thread CPU loop, and graymap reading beside plain fread.
#include <benchmark/benchmark.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>
#include "qxCompute/qxComputeApiManager.h"
#include "qxCompute/qxComputeOpenCL.h"
#include "qxCompute/qxComputeUtils.h"

// LeakSanitizer looks this function up by name, so it needs C linkage and default visibility. A
// leak report is dropped when a frame of its stack matches one of these patterns.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libpocl\nleak:libOpenCL\nleak:libLLVM\nleak:libclang\nleak:pocl\n";
}

namespace {

using namespace qxCompute;

// Built on the first call and shared from then on. The benchmarks that use it call it before their
// timed loop, so kernel compilation stays out of the figures. Programs and kernels must be
// registered before prepareAllRegisteredKernels is called.
ComputeApiOpenCL* api() {
    static ComputeApiOpenCL* a = [] {
        // CPU devices are accepted beside GPUs because PoCL commonly offers the host processor as
        // its device.
        ComputeApiOpenCL::setAcceptedDeviceTypes(CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_CPU);
        computeApiSelection(1);
        // The cast is unchecked, so the OpenCL slot must hold a ComputeApiOpenCL.
        auto* b = static_cast<ComputeApiOpenCL*>(qxComputeApiManager::instance()->apis[qxComputeApiManager::OpenCL]);
        b->registerProgramBuildInfo("depth", depthRasterizationProgramText(), "");
        b->registerKernelBuildInfo("rasterizeTriDepth", "depth", "rasterizeTriDepth");
        // The body is empty but the kernel still declares a pointer, so argument 0 has to be set
        // before a launch.
        b->registerProgramBuildInfo("empty", "kernel void empty(global int* p) {}", "");
        b->registerKernelBuildInfo("empty", "empty", "empty");
        // Ends the process here, so that no benchmark goes on to time a kernel that was not
        // prepared.
        if (!b->prepareAllRegisteredKernels()) std::abort();
        return b;
    }();
    return a;
}

// 64 * 1,048,576 = 67,108,864 bytes. The shift is done in 32-bit unsigned arithmetic before
// widening, so 4096u << 20 would wrap to 0.
constexpr size_t kBytes = 64u << 20;

void BM_memcpy64MiB(benchmark::State& state) {
    // Both vectors are written when constructed, which maps their pages before timing starts.
    std::vector<char> a(kBytes, 1), b(kBytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kBytes);
        std::memcpy(a.data(), b.data(), kBytes);
        benchmark::DoNotOptimize(a.data());
    }
    // A round copies there and back, hence the factor 2: 134,217,728 bytes, the same count as in
    // the upload and download benchmark.
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * kBytes);
}
BENCHMARK(BM_memcpy64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_uploadDownload64MiB(benchmark::State& state) {
    std::vector<char> a(kBytes, 1), b(kBytes);
    // The device buffer is created before the loop and freed after it, so only the transfers are
    // timed.
    const uint64_t h = api()->createDeviceBuffer(kBytes, iComputeApi::usageReadWrite);
    for (auto _ : state) {
        api()->uploadDataToDeviceBuffer(h, a.data(), kBytes, 0);
        api()->downloadDataFromDeviceBuffer(b.data(), h, kBytes);
    }
    api()->freeDeviceBuffer(h);
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * kBytes);
}
// Wall-clock time is used because driver or device threads may do the work, and the calling
// thread's CPU time would miss that.
BENCHMARK(BM_uploadDownload64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_runEmptyKernel(benchmark::State& state) {
    const uint64_t h = api()->createDeviceBuffer(4, iComputeApi::usageReadWrite);
    api()->setKernelDeviceBufferArg("empty", 0, h);
    // A single work item that does nothing leaves the launch itself as the measured cost.
    const uint64_t global[] = {1};
    for (auto _ : state) api()->runKernel("empty", 1, global, nullptr, nullptr);
    api()->freeDeviceBuffer(h);
}
BENCHMARK(BM_runEmptyKernel)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A million small triangles scattered over a 2048 x 2048 buffer.
struct mesh {
    std::vector<float> verts;
    std::vector<uint32_t> faces;
};
// The fixed seed and the static give both rasterisers the same mesh: 3,000,000 unshared vertices
// and as many indices.
const mesh& million() {
    static const mesh m = [] {
        mesh r;
        std::mt19937 gen(3);
        // A corner lies at most at 2040 + 6 = 2046, so the triangles stay inside the 2048-wide
        // buffer.
        std::uniform_real_distribution<float> pos(0, 2040), off(0, 6), depth(0, 100000);
        for (uint32_t i = 0; i < 1000000; ++i) {
            const float x = pos(gen), y = pos(gen), z = depth(gen);
            for (int c = 0; c < 3; ++c) {
                // The index is taken before the vertex is appended. For the second triangle verts
                // holds 9 floats, so its first corner gets 9 / 3 = 3.
                r.faces.push_back(uint32_t(r.verts.size() / 3));
                // A braced list is evaluated left to right, so the random draws go to x, y and z
                // in a fixed order.
                r.verts.insert(r.verts.end(), {x + off(gen), y + off(gen), z + off(gen)});
            }
        }
        return r;
    }();
    return m;
}

void BM_rasterizeMillionTrianglesOpenCL(benchmark::State& state) {
    const mesh& m = million();
    const uint32_t n = 2048;
    const uint64_t z = api()->createDeviceBuffer(uint64_t(n) * n * 4, iComputeApi::usageReadWrite);
    const uint64_t v = api()->createDeviceBuffer(m.verts.size() * 4, iComputeApi::usageReadOnly);
    const uint64_t f = api()->createDeviceBuffer(m.faces.size() * 4, iComputeApi::usageReadOnly);
    api()->uploadDataToDeviceBuffer(v, m.verts.data(), m.verts.size() * 4, 0);
    api()->uploadDataToDeviceBuffer(f, m.faces.data(), m.faces.size() * 4, 0);
    const char* k = "rasterizeTriDepth";
    // The numbers are positions in the kernel's parameter list and must follow its order.
    // Arguments are set once, before the loop, and reused by the launches.
    api()->setKernelValueArg(k, 0, n);
    api()->setKernelValueArg(k, 1, n);
    api()->setKernelDeviceBufferArg(k, 2, z);
    api()->setKernelDeviceBufferArg(k, 3, f);
    api()->setKernelValueArg(k, 4, uint64_t(m.faces.size() / 3));
    api()->setKernelDeviceBufferArg(k, 5, v);
    // One work item per triangle: 1,000,000 by 1.
    const uint64_t global[] = {m.faces.size() / 3, 1};
    for (auto _ : state) api()->runKernel(k, 2, global, nullptr, nullptr);
    for (uint64_t h : {z, v, f}) api()->freeDeviceBuffer(h);
}
BENCHMARK(BM_rasterizeMillionTrianglesOpenCL)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: the same row-by-row rule on one CPU thread.
void BM_rasterizeMillionTrianglesOneThread(benchmark::State& state) {
    const mesh& m = million();
    const uint32_t n = 2048;
    // INT_MAX marks an untouched pixel. The buffer is not refilled between rounds, because taking
    // the minimum again with the same depths changes nothing.
    std::vector<int> z(size_t(n) * n, INT_MAX);
    for (auto _ : state) {
        for (size_t t = 0; t < m.faces.size(); t += 3) {
            const float* p[3] = {&m.verts[3 * m.faces[t]], &m.verts[3 * m.faces[t + 1]], &m.verts[3 * m.faces[t + 2]]};
            // Sorted by y, the edge from p[0] to p[2] spans all rows of the triangle, and the
            // other two edges share the opposite side.
            std::sort(p, p + 3, [](const float* a, const float* b) { return a[1] < b[1]; });
            if (p[2][1] - p[0][1] < 0.01f) continue;
            // Component c of the edge at height y; the ends must differ in y. From (10, 20) to
            // (14, 28) at y = 22, x is 10 + 4 * 2 / 8 = 11.
            auto at = [](const float* a, const float* b, float y, int c) { return a[c] + (b[c] - a[c]) * (y - a[1]) / (b[1] - a[1]); };
            // Rows lie at whole y values, the top excluded: a triangle from 3.2 to 6.0 covers rows
            // 4 and 5.
            for (float y = std::ceil(p[0][1]); y < p[2][1]; y += 1) {
                const float* s0 = y < p[1][1] ? p[0] : p[1];
                const float* s1 = y < p[1][1] ? p[1] : p[2];
                if (s1[1] - s0[1] <= 0) continue;
                float xa = at(p[0], p[2], y, 0), za = at(p[0], p[2], y, 2), xb = at(s0, s1, y, 0), zb = at(s0, s1, y, 2);
                // The depths change places together with the x values, so each end keeps its own
                // depth.
                if (xb < xa) { std::swap(xa, xb); std::swap(za, zb); }
                // Very narrow spans are skipped, which also keeps the divisor of the depth slope
                // away from zero.
                if (xb - xa <= 0.01f) continue;
                for (float x = std::ceil(xa); x < xb; x += 1)
                    if (x >= 0 && y >= 0 && x < n && y < n) {
                        int& c = z[size_t(x) + size_t(y) * n];
                        // The smaller depth wins; the conversion to int drops the fraction.
                        c = std::min(c, int(za + (zb - za) / (xb - xa) * (x - xa)));
                    }
            }
        }
        benchmark::DoNotOptimize(z.data());
    }
}
BENCHMARK(BM_rasterizeMillionTrianglesOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string& bigPgm() {
    static const std::string path = [] {
        std::string p = "/tmp/calvora_bench_4096.pgm";
        std::vector<uint16_t> s(4096u * 4096u);
        // Keeps bits 16 to 31 of the product, a repeatable scattered pattern: i = 1 gives 40503
        // and i = 2 gives 15470.
        for (size_t i = 0; i < s.size(); ++i) s[i] = uint16_t(i * 2654435761u >> 16);
        // The graymap only points into s, which owns the samples, so Release is not called on it
        // here.
        utils::PortableGraymap g{4096, 4096, 2, reinterpret_cast<unsigned char*>(s.data())};
        utils::PortableGraymap::ToFile(std::wstring(p.begin(), p.end()), g);
        return p;
    }();
    return path;
}

void BM_pgmFromFile4096(benchmark::State& state) {
    // Both calls return the same static string, so the iterators belong together, and the file is
    // written before timing starts.
    const std::wstring w(bigPgm().begin(), bigPgm().end());
    for (auto _ : state) {
        utils::PortableGraymap g = utils::PortableGraymap::FromFile(w);
        benchmark::DoNotOptimize(g.data);
        g.Release();
    }
}
BENCHMARK(BM_pgmFromFile4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: one fread of the whole file into a fresh buffer.
void BM_freadSameFile(benchmark::State& state) {
    for (auto _ : state) {
        std::FILE* f = std::fopen(bigPgm().c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        const long n = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        // new[] leaves the bytes uninitialised, so no zero filling is timed.
        auto* buf = new unsigned char[size_t(n)];
        benchmark::DoNotOptimize(std::fread(buf, 1, size_t(n), f));
        std::fclose(f);
        delete[] buf;
    }
}
BENCHMARK(BM_freadSameFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
