// A CAM5 import of job type 53 with three 300,000-triangle surfaces (main, offset, teeth), the
// decryptor left out: the whole road from the unpacked folder, and its stages one by one (a
// surface read and welded, a mesh written as 3DF, a 3DF file read back). The anchor is plain
// read() of the three surfaces' bytes and write() of the three 3DF files' bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "../support/benchMeshes.h"
#include "partLoaderCAM5.h"
#include "qxGeo/file3df.h"
#include "qxGeo/meshfactory.h"

namespace {

struct fixture {
    std::string dir;
    qx::file info, container, surfaceA, scratch;
    size_t stlBytes = 0, dfBytes = 0;
    qxGeo::mesh3d mesh;  // surface A as read

    fixture() {
        // Welding tables come back from the heap, as the anchor's buffers stay allocated.
        benchmeshes::keepHeapWarm();
        char t[] = "/tmp/calvoraCam5BenchXXXXXX";
        dir = ::mkdtemp(t);
        const std::string job = dir + "/job";
        ::mkdir(job.c_str(), 0700);
        const char* names[] = {"Surface_A.stl", "Surface_I.stl", "Surface_F.stl"};
        for (int k = 0; k < 3; ++k) {
            // 600 x 250 cells: 300,000 triangles a surface.
            const std::string bytes = benchmeshes::heightFieldStl(600, 250, 0.05f, 1, float(k));
            std::ofstream(job + "/" + names[k], std::ios::binary) << bytes;
            stlBytes += bytes.size();
        }
        std::ofstream(job + "/JobInfo.cam5") << "<JobInfo><JobType>53</JobType><Attachments>Surface_A.stl\r\n"
                                                "Surface_I.stl\r\nSurface_F.stl</Attachments></JobInfo>";
        info = qx::file(qx::string::fromUtf8(job + "/JobInfo.cam5"));
        container = qx::file(qx::string::fromUtf8(dir + "/job.cam5zip"));
        surfaceA = qx::file(qx::string::fromUtf8(job + "/Surface_A.stl"));
        scratch = qx::file(qx::string::fromUtf8(dir + "/scratch.3df"));
        mesh = qxGeo::meshfactory::readMeshFromFile(surfaceA, 0.01);
        dfBytes = 3 * (12 + 24 * mesh.nrOfPoints() + 12 * mesh.nrOfPatches());
    }
    ~fixture() { std::filesystem::remove_all(dir); }
};

fixture& data() {
    static fixture f;
    return f;
}

// Surface A as 3DF, as the loader writes its meshes.
void writeScratch() {
    qxGeo::file3dfWriter w(data().scratch, false, true);
    qxGeo::writeMeshTo3df(data().mesh, w, qxGeo::matrix3d::kIdent);
    w.close();
}

void BM_Import53(benchmark::State& s) {
    qx::refPtr<qxdental::partLoaderCAM5> loader(new qxdental::partLoaderCAM5());
    qxlog::logger* log = qxlog::logManager::getLogger(u"partLoaderCAM5::load");
    for (auto _ : s) {
        qx::refPtr<qxdental::part> p = loader->loadUnpacked(data().info, data().container, 1000000, log);
        if (!p || p->additionalMeshes().size() != 2) s.SkipWithError("no part");
    }
}
BENCHMARK(BM_Import53)->Unit(benchmark::kMillisecond);

// Stage: one surface read and welded at 0.01 (three per import).
void BM_StageReadSurface(benchmark::State& s) {
    for (auto _ : s) {
        qx::sharedPtr<qxGeo::mesh3d> m;
        qxGeo::meshfactory::readMeshFromFile(data().surfaceA, 0.01, m, false, 0);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_StageReadSurface)->Unit(benchmark::kMillisecond);

// Stage: one mesh written as 3DF (three per import).
void BM_StageWrite3df(benchmark::State& s) {
    for (auto _ : s) writeScratch();
}
BENCHMARK(BM_StageWrite3df)->Unit(benchmark::kMillisecond);

// Stage: one 3DF file read back at 0.01 (three per import).
void BM_StageReadBack3df(benchmark::State& s) {
    writeScratch();
    for (auto _ : s) {
        qx::sharedPtr<qxGeo::mesh3d> m;
        qxGeo::meshfactory::readMeshFromFile(data().scratch, 0.01, m, false, 0);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_StageReadBack3df)->Unit(benchmark::kMillisecond);

// The anchor: read() of the three surfaces and write() of as many bytes as the three 3DF files.
void BM_AnchorReadWrite(benchmark::State& s) {
    std::vector<char> buf(data().stlBytes / 3 + 1);
    std::vector<char> out(data().dfBytes / 3, 'x');
    const std::string job = data().dir + "/job/";
    const std::string target = data().dir + "/anchor.bin";
    for (auto _ : s) {
        for (const char* n : {"Surface_A.stl", "Surface_I.stl", "Surface_F.stl"}) {
            const int fd = ::open((job + n).c_str(), O_RDONLY);
            while (::read(fd, buf.data(), buf.size()) > 0) {
            }
            ::close(fd);
        }
        for (int k = 0; k < 3; ++k) {
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            for (size_t done = 0; done < out.size();) {
                const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
                if (n <= 0) break;
                done += size_t(n);
            }
            ::close(fd);
        }
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(data().stlBytes + data().dfBytes));
}
BENCHMARK(BM_AnchorReadWrite)->Unit(benchmark::kMillisecond);

} // namespace
