// calvora geometry clip | region-mask: triangles of a mesh against contours
// (qxClipping3dMesh) and against an XY region and a height (qxClipXYRegionFromMesh).
#include <CLI/CLI.hpp>
#include <cfloat>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "choiceOption.h"
#include "command.h"
#include "exitCodes.h"
#include "finiteOption.h"
#include "inputError.h"
#include "geometryTool.h"
#include "inputFile.h"
#include "outputFiles.h"
#include "library.h"
#include "qxClipXYRegionFromMesh/clipMsh.h"
#include "qxClipping3dMesh/clpMsh.h"

namespace calvora {

namespace {

// One set of options for both tools, so that writeKept, runWith and addOutputs can serve either.
// contours holds the contour file of clip or the region file of region-mask; an empty out or
// stlOut means that output was not asked for.
struct clipOptions {
    std::string mesh, contours, out, stlOut, library;
    std::string classes, choice;                // clip
    std::string regionFilter, heightFilter;     // region-mask
    double cell = 0, height = 0;
    bool threeD = false;
};

// Writes the kept triangles where asked; a write fault leaves as the writer's exception.
void writeKept(const clipOptions& o, const toolMesh& mesh, const std::vector<uint32_t>& kept) {
    // kept holds triangle indices into mesh. The two outputs are independent: both, one or neither
    // may be written.
    if (!o.out.empty()) writeIndexFile(mesh, kept.data(), kept.size(), o.out);
    if (!o.stlOut.empty()) writeTrianglesStl(mesh, kept.data(), kept.size(), o.stlOut);
}

// The library decides which triangles stay and returns their indices in memory of its own; they
// are copied, that memory is given back, and only then is the status acted on.
int runClip(const clipOptions& o) {
    toolMesh mesh;
    loadMesh(o.mesh, mesh, !o.out.empty());
    const std::vector<std::vector<polyPoint>> file = readPolygonFile(o.contours);
    toolPolygons3d polygons(file);
    // set only points into polygons.items, so polygons must stay alive and unchanged until clp_msh
    // has returned.
    const T3DPOLYSET set{polygons.items.data(), uint32_t(polygons.items.size())};
    const T3DMESH view = mesh.view();

    flatLibrary lib(besideHost(o.library));
    const auto clp = lib.function<decltype(&clp_msh)>("clp_msh");
    const auto clr = lib.function<decltype(&clr_set)>("clr_set");
    // Starts with no items and a count of 0, so the copy below is empty if a failing call leaves
    // it untouched.
    TIDXSET result{};
    const int32_t status = clp(&view, &set, o.classes.c_str(), o.choice.c_str(), &result);
    const int code = reportStatus("clp_msh", status, clpMshStatus::statusText(status));
    // The copy must come before clr_set, because the count and the files are made after the
    // library's memory is gone.
    const std::vector<uint32_t> kept(result.items, result.items + result.count);
    clr(&result);
    // Placed after the release, so a failure gives the memory back too; it prints no count and
    // writes no file.
    if (status != 0) return code;
    std::printf("count %zu\n", kept.size());
    writeKept(o, mesh, kept);
    return exitDone;
}

// Here the library returns one byte for each triangle instead of a list of indices, and the kept
// indices are gathered from it.
int runRegionMask(const clipOptions& o) {
    toolMesh mesh;
    loadMesh(o.mesh, mesh, !o.out.empty());
    const std::vector<std::vector<polyPoint>> file = readPolygonFile(o.contours);
    // Only items[0] is handed over below, so a second polygon would be ignored without a word, and
    // an empty file would leave no first one to take.
    if (file.size() != 1)
        throw inputError(o.contours, 0, "expected one region polygon, found " + std::to_string(file.size()));
    const toolPolygons2d flat(file);
    const toolPolygons3d full(file);
    const T2DPOLY region2 = flat.items[0];
    const T3DPOLY region3 = full.items[0];
    const T3DMESH view = mesh.view();

    flatLibrary lib(besideHost(o.library));
    // One name serves both the lookup and the status report, so a failure names the export that
    // was really called.
    const char* exportName = o.threeD ? "clipMsh3d" : "clipMsh2d";
    const auto clr = lib.function<decltype(&clrMem)>("clrMem");
    uint8_t* mask = nullptr;
    // The two exports differ only in the region they take: clipMsh3d gets the points with z,
    // clipMsh2d the flat ones. Cell, height, filters and mask are the same.
    const int32_t status =
        o.threeD ? lib.function<decltype(&clipMsh3d)>(exportName)(&view, &region3, &o.cell, o.regionFilter.c_str(),
                                                                  &o.height, o.heightFilter.c_str(), &mask)
                 : lib.function<decltype(&clipMsh2d)>(exportName)(&view, &region2, &o.cell, o.regionFilter.c_str(),
                                                                  &o.height, o.heightFilter.c_str(), &mask);
    // A cell so fine that the grid would not fit only the library can tell.
    const bool tooFine = status == int32_t(clipMshStatus::code::grid);
    const int code =
        reportStatus(exportName, status, clipMshStatus::statusText(status), tooFine ? optionSaid("--cell", o.cell) : "");
    // The mask is read only at status 0; after a failure it may still be null. With four triangles
    // and the mask 0 1 0 1, kept becomes 1 and 3, and the line printed is "kept 2 of 4".
    std::vector<uint32_t> kept;
    if (status == 0)
        for (uint32_t t = 0; t < mesh.triangleCount(); ++t)
            if (mask[t]) kept.push_back(t);
    // Called after a failure as well, and before the return, so no path past the call skips it.
    clr(&mask);
    if (status != 0) return code;
    std::printf("kept %zu of %u\n", kept.size(), unsigned(mesh.triangleCount()));
    writeKept(o, mesh, kept);
    return exitDone;
}

// The options are filled by the parser only after this returns, so the outputs are checked inside
// the run. The shared pointer keeps the options alive until then.
commandRun runWith(std::shared_ptr<clipOptions> o, int (*run)(const clipOptions&)) {
    return [o, run]() {
        // Comes before the run, so an output that is refused ends the command before the mesh is
        // read or the library is loaded. The library counts as an input under the path it will be
        // loaded from.
        checkOutputs({{o->out, "--out"}, {o->stlOut, "--stl-out"}}, {o->mesh, o->contours, libraryInput(besideHost(o->library))});
        return run(*o);
    };
}

// The options write straight into o, so o must live at least until parsing is over; the run's
// shared pointer sees to that.
void addOutputs(CLI::App& cmd, clipOptions& o) {
    cmd.add_option("--out", o.out, "File for the kept triangle indices, one a line")->type_name("FILE");
    cmd.add_option("--stl-out", o.stlOut, "Binary STL of the kept triangles")->type_name("FILE");
    addLibraryOption(cmd, o.library);
}

} // namespace

// The default library is set before the options are added and stays when the command line names no
// other.
commandRun defineGeometryClip(CLI::App& cmd) {
    auto o = std::make_shared<clipOptions>();
    o->library = "libqxClipping3dMesh.so";
    cmd.add_option("MESH", o->mesh, "The mesh (binary or ASCII STL)")->required()->check(inputFile());
    cmd.add_option("CONTOURS", o->contours, "Polygon file of closed contours (x y [z] a line)")->required()->check(inputFile());
    cmd.add_option("--classes", o->classes, "Letters of the classes to keep: i inside, o outside, r across")
        ->type_name("LETTERS")
        ->required()
        ->check(lettersOf("ior"));
    cmd.add_option("--choice", o->choice, "a: all kept; else l, t, 0 ... 6: one connected piece, highest first")
        ->type_name("LETTERS")
        ->required()
        ->check(lettersOf("alt0123456"));
    addOutputs(cmd, *o);
    return runWith(o, runClip);
}

commandRun defineGeometryRegionMask(CLI::App& cmd) {
    auto o = std::make_shared<clipOptions>();
    o->library = "libqxClipXYRegionFromMesh.so";
    cmd.add_option("MESH", o->mesh, "The mesh (binary or ASCII STL)")->required()->check(inputFile());
    cmd.add_option("REGION", o->contours, "Polygon file of one closed region (x y [z] a line)")->required()->check(inputFile());
    // The side must be above 0: "0" is refused with "0 is not allowed: above 0". The finite check
    // stands first, so "nan" is reported as no finite number and not as out of range.
    cmd.add_option("--cell", o->cell, "Side of a raster cell")
        ->type_name("SIZE")
        ->required()
        ->check(finiteNumber())
        ->check(numberRange(0, DBL_MAX, false));
    // Without a range check, since a height may well be negative.
    cmd.add_option("--height", o->height, "Height of the height classes")->type_name("Z")->required()->check(finiteNumber());
    cmd.add_option("--region-filter", o->regionFilter, "Two letters of i, o, r, ? or - (every class)")
        ->type_name("LETTERS")
        ->required()
        ->check(lettersOf("ior?-", 2));
    cmd.add_option("--height-filter", o->heightFilter, "Two letters of u, l, r or - (every class)")
        ->type_name("LETTERS")
        ->required()
        ->check(lettersOf("ulr-", 2));
    cmd.add_flag("--3d", o->threeD, "Hand the region over with its z (clipMsh3d)");
    addOutputs(cmd, *o);
    return runWith(o, runRegionMask);
}

} // namespace calvora
