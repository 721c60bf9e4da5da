// calvora geometry features: preparation lines and screw channels of a mesh
// (qxAutoFeatureDetect, linked as a class library).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "choiceOption.h"
#include "command.h"
#include "exitCodes.h"
#include "failureReport.h"
#include "geometryTool.h"
#include "inputFile.h"
#include "namedFile.h"
#include "outputFolder.h"
#include "qx/exception.h"
#include "qx/file.h"
#include "qx/log.h"
#include "qx/replaceFile.h"
#include "qxAutoFeatureDetectAPI/autoFeatureDetect.h"
#include "qxGeo/meshfactory.h"

namespace calvora {

namespace {

// what picks the searches; out and dumps stay empty when their folders are not asked for, and the
// run tests just that.
struct featuresOptions {
    std::string what;
    std::string mesh;
    std::string out;
    std::string dumps;
};

// One point "x y z" a line, the polygon-file form; false when it cannot be written.
bool writeLine(const std::string& dir, const std::string& name, const qxGeo::polyline3d& line) {
    // A failed write is reported here and returned as false instead of thrown, so the caller can
    // go on with the remaining files.
    const std::string path = (std::filesystem::path(dir) / name).string();
    std::string text;
    // std::to_string gives six decimals, so the point (1.5, 0, -2) becomes the line "1.500000
    // 0.000000 -2.000000".
    for (const qxGeo::point3d& p : line)
        text += std::to_string(p.x()) + ' ' + std::to_string(p.y()) + ' ' + std::to_string(p.z()) + '\n';
    try {
        qx::replaceFile(outputFile(path), text.data(), text.size());
        return true;
    } catch (const qx::exception& e) {
        reportFailure(e);
        return false;
    }
}

// Adding 0 turns a negative zero into 0, so an axis prints "0.000000", not "-0.000000".
void printPoint(const char* key, double x, double y, double z) {
    std::printf(" %s %.6f %.6f %.6f", key, x + 0.0, y + 0.0, z + 0.0);
}

// Returns whether every asked file was written, not whether channels were found; what the search
// itself says is only printed.
bool screws(autoFeatureDetect& detect, const std::string& out) {
    std::vector<qxGeo::autoFeatureDetectResult> channels;
    const bool found = detect.findScrewChannels(channels);
    std::fflush(stdout);
    std::printf("findScrewChannels result %s\n", found ? "true" : "false");
    bool written = true;
    // Printed numbers and file names count from 1: channels[0] is "channel 1", and its first
    // boundary goes to channel_1_boundary_1.pol.
    for (size_t i = 0; i < channels.size(); ++i) {
        const qxGeo::autoFeatureDetectResult& c = channels[i];
        std::printf("channel %zu cylinders %zu boundaries %zu abutmentBase %zu emergenceProfile %zu\n", i + 1,
                    c.cylinders.size(), c.boundaries.size(), c.abutmentBase.nrOfPoints(),
                    c.emergenceProfile.nrOfPoints());
        for (size_t j = 0; j < c.cylinders.size(); ++j) {
            const qxGeo::cylinder& y = c.cylinders[j];
            // A cylinder's section need not be a circle. For any other shape the cast gives null
            // and the radius is printed as 0.000000.
            const auto* circle = dynamic_cast<const qxGeo::circle2d*>(y.section().get());
            std::printf("cylinder %zu", j + 1);
            printPoint("centre", y.centre().x(), y.centre().y(), y.centre().z());
            printPoint("axis", y.axis().x(), y.axis().y(), y.axis().z());
            std::printf(" radius %.6f\n", circle ? circle->radius() : 0.0);
        }
        // Without --out the printed lines are the whole result, and only the files are left out.
        if (out.empty()) continue;
        const std::string n = "channel_" + std::to_string(i + 1);
        // writeLine stands before "&& written" on purpose: the other way round, the first failure
        // would stop all later files from being tried. Once false, written stays false.
        for (size_t j = 0; j < c.boundaries.size(); ++j)
            written = writeLine(out, n + "_boundary_" + std::to_string(j + 1) + ".pol", c.boundaries[j]) && written;
        written = writeLine(out, n + "_abutmentBase.pol", c.abutmentBase) && written;
        written = writeLine(out, n + "_emergenceProfile.pol", c.emergenceProfile) && written;
    }
    return written;
}

// Keeps the same contract as screws: the search's answer is printed, and the value returned tells
// only whether the files were written.
bool prep(autoFeatureDetect& detect, const std::string& out) {
    std::vector<std::pair<qxGeo::polyline3d, int>> lines;
    const bool done = detect.findPrepLines(lines);
    std::fflush(stdout);
    std::printf("findPrepLines result %s\n", done ? "true" : "false");
    bool written = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::printf("line %zu kind %d points %zu length %.6f\n", i + 1, lines[i].second, lines[i].first.nrOfPoints(),
                    lines[i].first.length());
        // As in screws, the write comes first in the expression, so one failed line does not keep
        // the next from its file.
        if (!out.empty())
            written = writeLine(out, "prepline_" + std::to_string(i + 1) + ".pol", lines[i].first) && written;
    }
    return written;
}

// The names the run writes into --out ("#" a number), and the one folder below --dumps that the
// library writes its dumps in.
constexpr std::string_view kOutFiles[] = {"prepline_#.pol", "channel_#_boundary_#.pol", "channel_#_abutmentBase.pol",
                                          "channel_#_emergenceProfile.pol"};
// A pattern in the same list form as kOutFiles, for the check of --dumps.
constexpr std::string_view kDumpFiles[] = {"autoFeatureDetectAPI/*"};

// Checks come first, then the mesh is read, the folders are made, the dumps are switched on and
// the searches run, so a wrong path is found before the long work and before any folder is made.
int runFeatures(const featuresOptions& o) {
    requireInput(o.mesh);
    // The check knows the file names only from kOutFiles, so a name changed in screws or prep must
    // be changed there too. The mesh is passed along as the input the outputs are checked against.
    if (!o.out.empty()) checkFolderOutputs(o.out, "--out", kOutFiles, {o.mesh});
    if (!o.dumps.empty()) checkFolderOutputs(o.dumps, "--dumps", kDumpFiles, {o.mesh});
    qxGeo::mesh3d mesh;
    try {
        // The library's exception is turned into the host's own mesh error, which names the file
        // as the user gave it.
        mesh = qxGeo::meshfactory::readMeshFromFile(namedFile(o.mesh), 0);
    } catch (const qx::exception& e) {
        throw meshReadError(o.mesh, e);
    }
    // Both folders are made before the run: the library drops a dump it cannot write without a
    // word, so a dump folder that cannot be made would otherwise end in exit 0 without dumps.
    for (const std::string& dir : {o.out, o.dumps}) {
        if (dir.empty()) continue;
        // The folder for --out is made first and stays behind if the one for --dumps then cannot
        // be made.
        if (!outputFolder(dir).create(true)) {
            reportFailure("cannot write into " + shownName(dir) + ": " + std::strerror(errno));
            return exitFailed;
        }
    }
    if (!o.dumps.empty()) {
        // The library writes its dumps only below this folder.
        ::setenv("CALVORA_LOG_DUMPDIR", outputFolder(o.dumps).utf8().c_str(), 1);
        // Folder and log level are both set before the detector is built. They hold for the whole
        // process and are not put back afterwards.
        qxlog::logManager::setLevel(u"autoFeatureDetect", qxlog::debug);
    }
    // One detector on one mesh serves both searches.
    autoFeatureDetect detect(mesh);
    bool written = true;
    // Each test excludes only the other tool's word, so "both" passes the two of them and channels
    // come before preparation lines.
    if (o.what != "prep") written = screws(detect, o.out);
    // prep runs even when screws could not write a file. If screws gave false and prep true,
    // written is false and the exit code is exitFailed.
    if (o.what != "screws") written = prep(detect, o.out) && written;
    std::fflush(stdout);
    return written ? exitDone : exitFailed;
}

} // namespace

// The check on WHAT lets only three words through, which is why runFeatures can do with two
// comparisons. No library option is added, since this library is linked and not loaded by name.
commandRun defineGeometryFeatures(CLI::App& cmd) {
    auto o = std::make_shared<featuresOptions>();
    cmd.add_option("WHAT", o->what, "prep (findPrepLines), screws (findScrewChannels) or both (channels first)")
        ->required()
        ->check(oneOf({"prep", "screws", "both"}));
    cmd.add_option("MESH", o->mesh, "The mesh (binary or ASCII STL)")->required()->check(inputFile());
    cmd.add_option("--out", o->out, "Folder for every line and contour as a polygon file (x y z a line)")
        ->type_name("DIR");
    cmd.add_option("--dumps", o->dumps, "Folder for the library's debug dumps (switches them on)")->type_name("DIR");
    return [o]() { return runFeatures(*o); };
}

} // namespace calvora
