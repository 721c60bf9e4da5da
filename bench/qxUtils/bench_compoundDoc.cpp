// Compound documents beside libgsf: one 64 MiB stream (and a small one) written to and read
// from a file in memory (/dev/shm when there is one), each side reading into a fresh buffer.
#include <benchmark/benchmark.h>
#include <gsf/gsf.h>
#include <stdlib.h>
#include <unistd.h>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "qx/compoundDoc.h"

namespace {

// 67,108,864 bytes. Keep it a multiple of 4: the fixture fills the data four bytes at a time.
constexpr size_t kBig = 64u << 20;

struct fixture {
    std::string dir, ours, gsf;
    std::vector<unsigned char> data, format{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    fixture() : data(kBig) {
        // libgsf needs this before its other calls. The benchmarks take their paths from fx(), so
        // it has run by then.
        gsf_init();
        // A fixed seed gives the same bytes in every run.
        std::mt19937 gen(3);
        for (size_t i = 0; i < data.size(); i += 4) {
            const uint32_t v = gen();
            // Lowest byte first: 0x04030201 is stored as 1, 2, 3, 4.
            for (size_t k = 0; k < 4; ++k) data[i + k] = static_cast<unsigned char>(v >> (8 * k));
        }
        // mkdtemp replaces the X's in place, so the template has to be a writable string.
        std::string t = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/calvoraCfbXXXXXX");
        dir = ::mkdtemp(t.data());
        ours = dir + "/ours.cfb";
        gsf = dir + "/gsf.cfb";
    }
    ~fixture() {
        // The name with .tmp is removed too, since rmdir fails while anything is left in the
        // folder.
        for (const std::string& f : {ours, gsf, ours + ".tmp"}) ::unlink(f.c_str());
        ::rmdir(dir.c_str());
    }
};

fixture& fx() {
    static fixture f;
    return f;
}

// Writes the same two streams in the same order as writeGsf. A failed close() aborts, so no time
// is reported for it.
void writeOurs(const std::string& path) {
    qx::compoundDocWriter w(qx::file(qx::string::fromUtf8(path)));
    w.write(u"data", fx().data.data(), fx().data.size());
    w.write(u"format", fx().format.data(), fx().format.size());
    if (!w.close()) std::abort();
}

void writeGsf(const std::string& path) {
    GError* err = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &err);
    if (!sink) std::abort();
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    // The outfile holds its own reference to the sink, so ours can go now.
    g_object_unref(sink);
    for (const auto* s : {&fx().data, &fx().format}) {
        // The stream's name is chosen by comparing addresses, not contents. FALSE makes the child
        // a stream rather than a folder.
        GsfOutput* child = gsf_outfile_new_child(ole, s == &fx().data ? "data" : "format", FALSE);
        gsf_output_write(child, s->size(), s->data());
        gsf_output_close(child);
        g_object_unref(child);
    }
    // Closing the container completes the file, so both children have to be closed before it.
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
}

void BM_WriteGsfAnchor(benchmark::State& s) {
    for (auto _ : s) writeGsf(fx().gsf);
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(kBig));
}
// Real time also counts waiting for the file system, which CPU time would leave out.
BENCHMARK(BM_WriteGsfAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteCompoundDoc(benchmark::State& s) {
    for (auto _ : s) writeOurs(fx().ours);
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(kBig));
}
BENCHMARK(BM_WriteCompoundDoc)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadGsfAnchor(benchmark::State& s) {
    // Written before the loop, so this benchmark does not depend on a write benchmark having run.
    writeGsf(fx().gsf);
    for (auto _ : s) {
        GError* err = nullptr;
        GsfInput* in = gsf_input_stdio_new(fx().gsf.c_str(), &err);
        GsfInfile* ole = in ? gsf_infile_msole_new(in, &err) : nullptr;
        // The infile keeps its own reference. A failed open skips this and aborts on the next line
        // through the null ole.
        if (in) g_object_unref(in);
        if (!ole) std::abort();
        GsfInput* child = gsf_infile_child_by_name(ole, "data");
        const size_t n = static_cast<size_t>(gsf_input_size(child));
        // Plain new leaves the bytes uninitialised; std::make_unique would zero 64 MiB within the
        // timing.
        std::unique_ptr<unsigned char[]> buf(new unsigned char[n]);
        gsf_input_read(child, n, buf.get());
        benchmark::DoNotOptimize(buf.get());
        g_object_unref(child);
        g_object_unref(ole);
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(kBig));
}
BENCHMARK(BM_ReadGsfAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadCompoundDoc(benchmark::State& s) {
    writeOurs(fx().ours);
    for (auto _ : s) {
        // Reader and buffer are new in each round, so opening the document and allocating are
        // timed, as on the libgsf side.
        qx::compoundDocReader r(qx::file(qx::string::fromUtf8(fx().ours)));
        qx::binaryBuffer b;
        if (!r.read(u"data", b)) std::abort();
        benchmark::DoNotOptimize(b.data());
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(kBig));
}
BENCHMARK(BM_ReadCompoundDoc)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
