// The mesh files against the machine's limit: parsing a 1,000,000-triangle binary STL beside
// read() of the same cached file; 3DF write and read beside plain write() and read() of as
// many bytes. The loaders' read (welded at 0.01 into a shared mesh) beside Assimp's STL import
// with its vertex joining.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>
#include "../support/benchMeshes.h"
#include "qxGeo/file3df.h"
#include "qxGeo/meshfactory.h"
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

namespace {

// A wavy 1001 x 501 height field: 1,000,000 triangles, 501,501 distinct corners.
struct fixture {
    // The four paths lie in one temporary folder. stl and df are written once and then only read;
    // anchorOut is the scratch file that the write benchmarks overwrite in turn.
    std::string dir, stl, df, anchorOut;
    size_t stlBytes = 0, dfBytes = 0;
    qxGeo::mesh3d mesh;

    // Builds the inputs in order of need: the STL file first, then the mesh parsed from it, then
    // the 3DF file written from that mesh.
    fixture() {
        // The anchor reads into a buffer that stays allocated; the parse gets the same.
        benchmeshes::keepHeapWarm();
        char t[] = "/tmp/calvoraBenchXXXXXX";
        dir = ::mkdtemp(t);
        stl = dir + "/big.stl";
        df = dir + "/big.3df";
        anchorOut = dir + "/anchor.bin";
        // 1000 x 500 cells of two triangles each give the 1,000,000 triangles.
        const std::string b = benchmeshes::heightFieldStl(1000, 500, 0.1f, 2);
        writeAll(stl, b.data(), b.size());
        stlBytes = b.size();
        // Read at tolerance 0, so equal corners are shared before the mesh goes into the 3DF file.
        // The write benchmarks use this same mesh.
        mesh = qxGeo::meshfactory::readMeshFromFile(qx::file(qx::string::fromUtf8(stl)), 0);
        qxGeo::file3dfWriter w(qx::file(qx::string::fromUtf8(df)), false);
        qxGeo::writeMeshTo3df(mesh, w, qxGeo::matrix3d::kIdent);
        w.close();
        // The size is computed from the mesh, 24 bytes a point and 12 a patch after 12 fixed ones:
        // 501,501 points and 1,000,000 patches give 24,036,036 bytes. The 3DF anchors size their
        // buffers by it, so it has to follow the format that writeMeshTo3df writes.
        dfBytes = 12 + 24 * mesh.nrOfPoints() + 12 * mesh.nrOfPatches();
    }
    // The files go first because rmdir removes only an empty folder. A run that wrote no anchorOut
    // just gets an ignored unlink error.
    ~fixture() {
        for (const std::string& f : {stl, df, anchorOut}) ::unlink(f.c_str());
        ::rmdir(dir.c_str());
    }

    // Replaces the file's content. write() may take fewer bytes than asked, so the loop advances
    // by what was taken until nothing is left; an error or a count of zero ends it early.
    static void writeAll(const std::string& path, const void* data, size_t size) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd, p, size);
            if (n <= 0) break;
            p += n;
            size -= size_t(n);
        }
        ::close(fd);
    }
};

// Built on the first call and kept until the process ends, so the benchmarks share one set of
// files and one mesh.
fixture& data() {
    static fixture f;
    return f;
}

// The anchor: read() of the whole cached file into a buffer that stays allocated.
void readAll(const std::string& path, std::vector<char>& buf) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    size_t got = 0;
    // The buffer's size decides how much is read. A short read continues at got; end of file or an
    // error ends the loop.
    for (ssize_t n; got < buf.size() && (n = ::read(fd, buf.data() + got, buf.size() - got)) > 0;) got += size_t(n);
    ::close(fd);
    // Makes the buffer's address escape, so the compiler has to treat the bytes as used.
    benchmark::DoNotOptimize(buf.data());
}

void BM_ReadStlAnchor(benchmark::State& s) {
    // Allocated and zeroed before the loop, so the rounds pay neither for allocation nor for first
    // touching the pages.
    std::vector<char> buf(data().stlBytes);
    for (auto _ : s) readAll(data().stl, buf);
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(data().stlBytes));
}
BENCHMARK(BM_ReadStlAnchor)->Unit(benchmark::kMillisecond);

// Shared body of the three STL parses, which differ only in tol. The mesh is local to the round,
// so its release is timed along with its construction.
void parse(benchmark::State& s, double tol) {
    const qx::file f(qx::string::fromUtf8(data().stl));
    size_t points = 0;
    for (auto _ : s) {
        qxGeo::mesh3d m = qxGeo::meshfactory::readMeshFromFile(f, tol);
        points = m.nrOfPoints();
        benchmark::DoNotOptimize(m);
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(data().stlBytes));
    // The count from the last round shows what welding did: the file holds 3,000,000 triangle
    // corners, of which 501,501 are distinct.
    s.counters["points"] = double(points);
}
void BM_ParseStlNoWelding(benchmark::State& s) { parse(s, qxGeo::meshfactory::noWelding); }
void BM_ParseStlWeld0(benchmark::State& s) { parse(s, 0.0); }
void BM_ParseStlWeld001(benchmark::State& s) { parse(s, 0.01); }
BENCHMARK(BM_ParseStlNoWelding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseStlWeld0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseStlWeld001)->Unit(benchmark::kMillisecond);

// The form both loaders call.
void BM_LoaderReadStl(benchmark::State& s) {
    const qx::file f(qx::string::fromUtf8(data().stl));
    size_t points = 0;
    for (auto _ : s) {
        // Each round starts from an empty pointer, so no mesh is carried over from the round
        // before.
        qx::sharedPtr<qxGeo::mesh3d> m;
        qxGeo::meshfactory::readMeshFromFile(f, 0.01, m, false, 0);
        points = m->nrOfPoints();
        benchmark::DoNotOptimize(m);
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(data().stlBytes));
    s.counters["points"] = double(points);
}
BENCHMARK(BM_LoaderReadStl)->Unit(benchmark::kMillisecond);

// The anchor for it: Assimp reads the same file and joins identical vertices.
void BM_AssimpStlJoinIdentical(benchmark::State& s) {
    size_t points = 0;
    for (auto _ : s) {
        // The importer owns the scene and frees it when it goes out of scope, so a round includes
        // the release, as it does in parse().
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(data().stl, aiProcess_JoinIdenticalVertices);
        // ReadFile returns null on failure. SkipWithError does not leave the loop by itself, hence
        // the break.
        if (!scene || scene->mNumMeshes == 0) {
            s.SkipWithError("Assimp could not read the file");
            break;
        }
        // Reset in each round, because the sum below runs over the meshes of one scene; otherwise
        // the counter would grow with the number of rounds.
        points = 0;
        for (unsigned k = 0; k < scene->mNumMeshes; ++k) points += scene->mMeshes[k]->mNumVertices;
        benchmark::DoNotOptimize(scene);
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(data().stlBytes));
    s.counters["points"] = double(points);
}
BENCHMARK(BM_AssimpStlJoinIdentical)->Unit(benchmark::kMillisecond);

void BM_Write3dfAnchor(benchmark::State& s) {
    // Filled once outside the loop, so a round is only the open, write and close of dfBytes bytes.
    std::vector<char> bytes(data().dfBytes, 'x');
    for (auto _ : s) fixture::writeAll(data().anchorOut, bytes.data(), bytes.size());
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(data().dfBytes));
}
BENCHMARK(BM_Write3dfAnchor)->Unit(benchmark::kMillisecond);

// Rewrites the same scratch file in each round from the fixture's mesh. close() belongs to the
// timed part, just as the anchor's writeAll closes its file.
void BM_Write3df(benchmark::State& s) {
    const qx::file out(qx::string::fromUtf8(data().anchorOut));
    for (auto _ : s) {
        qxGeo::file3dfWriter w(out, false);
        qxGeo::writeMeshTo3df(data().mesh, w, qxGeo::matrix3d::kIdent);
        w.close();
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(data().dfBytes));
}
BENCHMARK(BM_Write3df)->Unit(benchmark::kMillisecond);

void BM_Read3dfAnchor(benchmark::State& s) {
    std::vector<char> buf(data().dfBytes);
    for (auto _ : s) readAll(data().df, buf);
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(data().dfBytes));
}
BENCHMARK(BM_Read3dfAnchor)->Unit(benchmark::kMillisecond);

void BM_Read3df(benchmark::State& s) {
    const qx::file f(qx::string::fromUtf8(data().df));
    for (auto _ : s) {
        // Read with noWelding, so this compares with the read half of BM_Write3dfReadBack at
        // argument 0, not at 1.
        qxGeo::mesh3d m = qxGeo::meshfactory::readMeshFromFile(f, qxGeo::meshfactory::noWelding);
        benchmark::DoNotOptimize(m);
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(data().dfBytes));
}
BENCHMARK(BM_Read3df)->Unit(benchmark::kMillisecond);

// The CAM5 loader's round: a mesh written as 3DF and read back, beside write() and read() of as
// many bytes; the loader's read-back also welds (0.01).
void BM_Write3dfReadBackAnchor(benchmark::State& s) {
    // Two buffers, so the bytes read back do not overwrite the source of the next write.
    std::vector<char> bytes(data().dfBytes, 'x'), buf(data().dfBytes);
    for (auto _ : s) {
        fixture::writeAll(data().anchorOut, bytes.data(), bytes.size());
        readAll(data().anchorOut, buf);
    }
    // Each byte counts twice, once written and once read: about 48 MB a round for the 24 MB file.
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(2 * data().dfBytes));
}
BENCHMARK(BM_Write3dfReadBackAnchor)->Unit(benchmark::kMillisecond);

void BM_Write3dfReadBack(benchmark::State& s) {
    const qx::file out(qx::string::fromUtf8(data().anchorOut));
    // Argument 0 reads back without welding; 1 welds at 0.01 like the loader. The difference
    // between the two results is the cost of welding.
    const double tolerance = s.range(0) ? 0.01 : qxGeo::meshfactory::noWelding;
    for (auto _ : s) {
        // The third argument is not passed in BM_Write3df, so that benchmark's time is not exactly
        // the write share of this one.
        qxGeo::file3dfWriter w(out, false, true);
        qxGeo::writeMeshTo3df(data().mesh, w, qxGeo::matrix3d::kIdent);
        // The writer has to be closed before the next line opens the same path, or the read could
        // find an incomplete file.
        w.close();
        qxGeo::mesh3d m = qxGeo::meshfactory::readMeshFromFile(out, tolerance);
        benchmark::DoNotOptimize(m);
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(2 * data().dfBytes));
}
BENCHMARK(BM_Write3dfReadBack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
