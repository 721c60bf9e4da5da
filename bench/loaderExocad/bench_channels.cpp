// The screw channels of a four-implant case on a mesh of about 200,000 triangles: the four
// jobs on worker threads as the case driver runs them, beside the same jobs one after
// another on this thread (the anchor). Four angled teeth, each with its
// stored margins, so every job probes the mesh several times and decides.
// The CPU column is the process's, all workers together, so it stands beside the anchor's.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include "../../tests/qxDentalpart/tunnelMeshes.h"
#include "partLoaderExocad.h"
#include "screwChannels.h"

namespace {

using qxGeo::point3d;
using qxGeo::vector3d;

std::string num(double d) { return std::to_string(d); }
std::string vec(const char* n, const point3d& p) {
    return std::string("<") + n + "><x>" + num(p.x()) + "</x><y>" + num(p.y()) + "</y><z>" + num(p.z()) + "</z></" + n + ">";
}
std::string vec(const char* n, const vector3d& v) { return vec(n, point3d(v)); }
// Builds a closed ring of radius r around c as XML text. The circle is laid out in the local xy
// plane and turned by the matrix made from the axis, so the same code serves the straight and the
// tilted rings.
std::string ring(const char* n, const point3d& c, const vector3d& axis, double r) {
    const qxGeo::matrix3d f = qxGeo::matrix3d().setFromArbitraryAxis(axis);
    std::string s = std::string("<") + n + ">";
    // The loop runs to 24 inclusive, and k % 24 sends the last step back to angle 0. The 25th
    // point therefore repeats the first to the last digit, which sin(2 * pi) with its rounding
    // rest would not give.
    for (int k = 0; k <= 24; ++k) {
        const double a = 2 * std::numbers::pi * (k % 24) / 24;
        s += vec("vec3", c + f * vector3d(std::cos(a), std::sin(a), 0) * r);
    }
    return s + "</" + n + ">";
}

// One mesh with four tunnels and the XML tooth elements that describe them. It is built once and
// then only read: fill() is const and writes its results into the jobs object of the caller.
struct benchCase {
    qx::refPtr<qxdental::part> part;
    std::vector<qx::refPtr<qx::xmlNode>> teeth;
    benchCase() {
        const vector3d up = tunnels::tiltedAxis(20), z(0, 0, 1);
        qxGeo::mesh3d mesh;
        std::string xml = "<Teeth>";
        for (int k = 0; k < 4; ++k) {
            // The teeth stand 12 apart in x, at 0, 12, 24 and 36, and every position below is
            // derived from this x, so tunnel and margins of a tooth move together.
            const double x = 12.0 * k;
            const bool angled = true;
            const point3d bend(x, 0, 4);
            const vector3d screw = angled ? up : z;
            tunnels::tunnelSpec t;
            // Dividing by screw.z() stretches the tilted piece until it rises by exactly 6 in z.
            // From the bend at z = 4 the tunnel thus ends at z = 10 whatever the tilt. It needs
            // screw.z() to be other than zero.
            t.axis = {{x, 0, 0}, bend, bend + screw * (6 / screw.z())};
            t.segments = 400;
            t.levels = 60;
            // All four tunnels go into the same mesh, so each job later works on the full part and
            // not on its own quarter of it.
            tunnels::appendTunnelBlock(t, mesh);
            // The margins must lie on the tunnel built above: the top ring uses the same end point
            // as the tunnel axis, the next one the bend at z = 4, and the two implant rings sit at
            // z = 1 and z = 0.5 around the straight axis.
            xml += "<Tooth><Number>" + std::to_string(11 + k) + "</Number>" + vec("ScrewCenter", bend + screw * 3.0) +
                   vec("AxisScrew", screw) + vec("AxisImplant", z) +
                   (angled ? vec("ScrewChannelStartAngulated", bend) : std::string()) +
                   ring("MarginScrewOnTop", bend + screw * (6 / screw.z()), screw, 1.6) +
                   ring("MarginScrewAboveAngulatedBend", bend, screw, 1.2) +
                   ring("MarginScrewOnImplantGeometry", point3d(x, 0, 1), z, 1.45) +
                   ring("MarginImplantGeometry", point3d(x, 0, 0.5), z, 2.0) + "</Tooth>";
        }
        part = qxdental::part::create(qx::makeShared<qxGeo::mesh3d>(mesh), 0);
        auto doc = qx::xmlDocument::createXmlDocument();
        xml += "</Teeth>";
        doc->load(xml.data(), xml.size());
        teeth = doc->root()->children();
    }
    // The jobs as the driver fills them.
    std::vector<qxdental::screwChannelJob*> fill(qxdental::screwChannelJobs& jobs) const {
        // The returned pointers lead into the jobs object, so they are usable only while it lives.
        // They also rely on add() leaving the jobs added earlier where they are.
        std::vector<qxdental::screwChannelJob*> out;
        auto loader = qx::refPtr<qxdental::partLoaderExocad>(new qxdental::partLoaderExocad());
        for (const auto& t : teeth) {
            qxdental::screwChannelJob& j = jobs.add();
            loader->loadScrewholeMargins(t, j.marginScrewOnTop, j.marginScrewAboveAngulatedBend,
                                         j.marginScrewOnImplantGeometry, j.marginImplantGeometry, j.preparationMargin);
            j.toothElement = t;
            // Every job refers to the same part, so with workers running the mesh is shared
            // between threads.
            j.part = part;
            out.push_back(&j);
        }
        return out;
    }
};

// A hash of every channel's cylinders and boundaries, bit for bit: the same
// label on two builds means the same channels.
std::string channelsHash(const qxdental::screwChannelJobs& jobs) {
    // Each double goes in as its raw 64 bits, first by xor and then by a multiplication, so the
    // result depends on the order of the values as well. Even 0.0 and -0.0 give different hashes.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    };
    for (const qxdental::screwChannelJob& j : jobs.jobs()) {
        // A job without a channel still leaves a mark. The flag value below lies between 0 and 3,
        // so -1 cannot be taken for a channel's first value.
        if (!j.channel) { mix(-1); continue; }
        const auto& c = *j.channel;
        // Packs both flags into one number: angled alone gives 1, and angled without cavity
        // cylinder gives 1 + 2 = 3.
        mix(double(c.isAngledScrewChannel()) + 2 * double(c.isAngledScrewChannelWithoutCavityCylinder()));
        for (size_t i = 0; i < c.nrOfCylinders(); ++i) {
            const qxGeo::cylinder y = c.cylinderAt(i, false);
            for (double v : {y.centre().x(), y.centre().y(), y.centre().z(), y.axis().x(), y.axis().y(),
                             y.axis().z(), y.height(), y.radius(), y.taper()})
                mix(v);
        }
        // Index 0 stands for the cavity boundary and any further index for the occlusal one. A
        // null boundary adds nothing to the hash.
        for (size_t i = 0; i < c.nrOfChannelBoundaries(); ++i)
            if (const auto b = i ? c.occBoundary() : c.cavBoundary(false))
                for (const auto& p : *b) for (double v : {p.x(), p.y(), p.z()}) mix(v);
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

const benchCase& theCase() {
    // Built on the first call and shared by both benchmarks. Each calls this ahead of its timed
    // loop, so making the mesh is not part of the measurement.
    static const benchCase c;
    return c;
}

void BM_ChannelsOnWorkers(benchmark::State& s) {
    const benchCase& c = theCase();
    for (auto _ : s) {
        qxdental::screwChannelJobs jobs(c.teeth.size());
        // The range expression is evaluated once, before the first pass, so all jobs are filled on
        // this thread before the first worker starts.
        for (qxdental::screwChannelJob* j : c.fill(jobs)) jobs.start(*j);
        // The join has to come before everything below: only then have the workers finished
        // writing the channels and failures that the next lines read.
        jobs.joinAll();
        jobs.rethrowFirstFailure();
        benchmark::DoNotOptimize(jobs.jobs().back().channel.get());
        s.SetLabel(channelsHash(jobs));
    }
    s.counters["triangles"] = double(c.part->mesh()->nrOfPatches());
}
// Wall time decides how many iterations are run. Process CPU time alone would add up the workers
// and hide the gain from running them side by side.
BENCHMARK(BM_ChannelsOnWorkers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ChannelsOneAfterAnother(benchmark::State& s) {
    const benchCase& c = theCase();
    for (auto _ : s) {
        qxdental::screwChannelJobs jobs(c.teeth.size());
        // Each job is finished when the call returns, so no join is needed. Filling and hashing
        // are timed here just as in the worker version, which keeps the two comparable.
        for (qxdental::screwChannelJob* j : c.fill(jobs)) qxdental::runScrewChannelJob(j);
        jobs.rethrowFirstFailure();
        benchmark::DoNotOptimize(jobs.jobs().back().channel.get());
        s.SetLabel(channelsHash(jobs));
    }
    s.counters["triangles"] = double(c.part->mesh()->nrOfPatches());
}
BENCHMARK(BM_ChannelsOneAfterAnother)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
