// Reading a 10 MB point file (contours of 200 points, coordinates with six decimals) into a
// polyline set, from the file and from the text in memory. The anchor is a bare
// std::from_chars loop over the same text: the numbers summed, nothing built.
#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include "qxGeo/polylinefactory.h"

namespace {

struct pointFile {
    std::string dir, text;
    qx::file file;

    pointFile() {
        char t[] = "/tmp/calvoraPtsBenchXXXXXX";
        dir = ::mkdtemp(t);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> c(-40, 40);
        char line[96];
        for (int contour = 0; text.size() < 10u * 1024 * 1024; ++contour) {
            text += "contour " + std::to_string(contour % 40) + "\n";
            for (int k = 0; k < 200; ++k) {
                const int n = std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", c(rng), c(rng), c(rng));
                text.append(line, static_cast<size_t>(n));
            }
        }
        std::ofstream(dir + "/margins.pts", std::ios::binary) << text;
        file = qx::file(qx::string::fromUtf8(dir + "/margins.pts"));
    }
    ~pointFile() { std::filesystem::remove_all(dir); }
};

pointFile& data() {
    static pointFile f;
    return f;
}

void BM_ReadPointFile(benchmark::State& state) {
    pointFile& f = data();
    for (auto _ : state) {
        qxGeo::polyline3dSet set;
        qxGeo::polylinefactory::readPolylinesFromFile(f.file, 0.001, set);
        benchmark::DoNotOptimize(set.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(BM_ReadPointFile)->Unit(benchmark::kMillisecond);

void BM_ReadPointText(benchmark::State& state) {
    pointFile& f = data();
    for (auto _ : state) {
        qxGeo::polyline3dSet set;
        qxGeo::polylinefactory::readPolylinesFromText(f.text, u"margins.pts", 0.001, set);
        benchmark::DoNotOptimize(set.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(BM_ReadPointText)->Unit(benchmark::kMillisecond);

// Anchor: every number of the text through std::from_chars; a word that is none is stepped over.
void BM_AnchorFromChars(benchmark::State& state) {
    pointFile& f = data();
    for (auto _ : state) {
        const char* p = f.text.data();
        const char* end = p + f.text.size();
        double sum = 0, v = 0;
        while (p < end) {
            if (*p == ' ' || *p == '\n') {
                ++p;
                continue;
            }
            const auto r = std::from_chars(p, end, v);
            if (r.ec == std::errc()) {
                sum += v;
                p = r.ptr;
            } else {
                while (p < end && *p != ' ' && *p != '\n') ++p;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(BM_AnchorFromChars)->Unit(benchmark::kMillisecond);

} // namespace
