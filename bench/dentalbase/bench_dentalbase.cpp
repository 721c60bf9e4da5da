// Protected-file speed beside bare zlib at the same level (the anchor), and the version check
// over a folder of many files.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>
#include <random>
#include <string>
#include "qx/binaryBuffer.h"
#include "qxDentalBase/databaseConfig.h"
#include "qxDentalBase/fileProtection.h"

namespace {

// 64 MiB of XML-like text: repeated elements with varying numbers.
const std::string& payload() {
    // Built once from a fixed seed, so both round trips work on identical text.
    static const std::string text = [] {
        std::mt19937 gen(7);
        std::string s;
        s.reserve(64u << 20);
        s += "<?xml version=\"1.0\"?><qxDatabase version=\"2\">";
        // One element takes at most 86 bytes, so the margin of 128 keeps the loop from passing 64
        // MiB.
        while (s.size() < (64u << 20) - 128)
            s += "<part id=\"" + std::to_string(gen()) + "\"><name>crown_single</name><x>" +
                 std::to_string(gen() % 100000) + "</x><valid>true</valid></part>\n";
        // Only pads with spaces, never cuts an element.
        s.resize(64u << 20, ' ');
        return s;
    }();
    return text;
}

// Removed when the program ends: every run made a folder of its own, 12 MB each, and
// paired rounds of fresh processes left hundreds of megabytes in /tmp.
struct scratchFolder {
    qx::string path;
    ~scratchFolder() { qx::directory(path).remove(true); }
};

const qx::string& folder() {
    static const scratchFolder f = [] {
        std::string t = "/tmp/calvorabenchXXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the writable buffer of t.
        qx::string q = qx::string::fromUtf8(::mkdtemp(t.data()));
        qx::directory d(q);
        // Asking for the folder also initialises the configuration, so this happens before a
        // benchmark protects its first file.
        qxdentalbase::databaseConfig::initialize(d, d, d, d, qx::string(), false);
        // The returned object is constructed directly in f. A temporary copy would delete the
        // folder in its destructor.
        return scratchFolder{q};
    }();
    return f.path;
}

// The anchor: gzip at zlib's default level into memory, and back.
void BM_zlibGzipRoundTrip(benchmark::State& state) {
    const std::string& p = payload();
    // The extra 64 bytes leave room for the gzip header and trailer, so a single deflate call can
    // finish the stream.
    std::vector<unsigned char> out(compressBound(p.size()) + 64), back(p.size());
    for (auto _ : state) {
        // Zeroed allocator fields make zlib use its own default allocation functions.
        z_stream zs{};
        // 15 selects the 32 KiB window and adding 16 selects the gzip wrapper; inflateInit2 below
        // has to be given a matching value.
        deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.data()));
        zs.avail_in = static_cast<uInt>(p.size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        deflate(&zs, Z_FINISH);
        size_t n = zs.total_out;
        deflateEnd(&zs);
        z_stream zi{};
        inflateInit2(&zi, 15 + 16);
        zi.next_in = out.data();
        zi.avail_in = static_cast<uInt>(n);
        zi.next_out = back.data();
        zi.avail_out = static_cast<uInt>(back.size());
        inflate(&zi, Z_FINISH);
        inflateEnd(&zi);
        benchmark::DoNotOptimize(back.data());
    }
    // Plain bytes are counted once per round trip, here and in the protected-file benchmark, so
    // the two rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.size()));
}
BENCHMARK(BM_zlibGzipRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_encryptDecryptDatabaseFile(benchmark::State& state) {
    const std::string& p = payload();
    const qx::file f(folder(), u"bench.cvdb");
    for (auto _ : state) {
        // Fresh buffers start each round empty; copying the text into b is therefore part of the
        // measured time.
        qx::binaryBuffer b, out;
        b.write(p.data(), p.size());
        qxdentalbase::encryptDatabaseFile(b, f);
        qxdentalbase::decryptDatabaseFile(f, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.size()));
}
BENCHMARK(BM_encryptDecryptDatabaseFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_checkDatabaseVersion1000Files(benchmark::State& state) {
    const qx::string sub = folder() + u"/many";
    qx::directory d(sub);
    // The library may call this function several times while it settles on an iteration count; the
    // files are written only the first time.
    if (!d.exists()) {
        d.create(true);
        for (int i = 0; i < 1000; ++i) {
            qx::binaryBuffer b;
            b.write("<a/>", 4);
            qxdentalbase::encryptDatabaseFile(b, qx::file(sub, qx::string::sformat(u"f%04d.cvdb", i)));
        }
    }
    // Initialises the configuration again, now with the folder of many files in all four places.
    qxdentalbase::databaseConfig* c = qxdentalbase::databaseConfig::initialize(d, d, d, d, qx::string(), false);
    for (auto _ : state) benchmark::DoNotOptimize(c->checkDatabaseVersion());
}
BENCHMARK(BM_checkDatabaseVersion1000Files)->Unit(benchmark::kMillisecond);

} // namespace
