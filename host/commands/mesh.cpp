// calvora mesh info|convert: the geometry layer's one mesh reader and its writers on files.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include "command.h"
#include "exitCodes.h"
#include "finiteOption.h"
#include "inputFile.h"
#include "namedFile.h"
#include "outputFiles.h"
#include "outputText.h"
#include "qx/exception.h"
#include "qx/file.h"
#include "qx/systemName.h"
#include "qxGeo/file3df.h"
#include "qxGeo/meshTopology.h"
#include "qxGeo/meshfactory.h"

namespace calvora {

namespace {

using namespace qxGeo;

// Both verbs fill this one object: FILE of info and IN of convert land in `in`, and `out` stays
// empty for info. A weld of 0 merges identical points only.
struct words {
    std::string in, out;
    double weld = 0;
};

void line(const char* key, const std::string& value) { std::printf("%s: %s\n", key, value.c_str()); }
// The size_t parameter converts whatever integer type a count has, so it always matches %zu.
void line(const char* key, size_t value) { std::printf("%s: %zu\n", key, value); }
std::string text(const qx::string& s) { return s.toUtf8(); }
std::string point(const point3d& p) {
    return text(qx::toString(p.x()) + u" " + qx::toString(p.y()) + u" " + qx::toString(p.z()));
}

// Counts come from two sources: `ri` holds what the reader met in the file, `m` what is left after
// welding. Printing both lets a user see what the tolerance changed.
int info(const words& w) {
    const qx::file f = namedFile(w.in);
    requireInput(w.in);
    meshfactory::meshReadInfo ri;
    const mesh3d m = meshfactory::readMeshFromFile(f, w.weld, &ri);
    printFact("file", f.utf8());
    line("format", text(meshfactory::formatName(ri.format)));
    if (ri.format == meshfactory::meshFileFormat::file3df) line("chunks", ri.chunks);
    line("file triangles", ri.fileTriangles);
    line("file points", ri.fileCorners);
    line("weld tolerance", text(qx::toString(w.weld)));
    line("points", m.nrOfPoints());
    line("triangles", m.nrOfPatches());
    line("dropped triangles", ri.droppedTriangles);
    const boundBox3d box = m.boundingBox();
    // An empty box has no corners to print, so both box lines are left out.
    if (!box.isEmpty()) {
        line("box min", point(box.minPoint()));
        line("box max", point(box.maxPoint()));
    }
    const meshEdgeCounts e = countEdges(m);
    // A mesh without boundary edges prints no loop line at all, so a script must read its absence
    // as zero.
    if (e.boundaryEdges > 0) line("boundary loops", e.boundaryLoops);
    std::fflush(stdout);
    return exitDone;
}

// The extension, the input and the output are checked in that order before the mesh is read, so a
// wrong name costs no long read. The mesh is then complete in memory before a writer gets the
// output name.
int convert(const words& w) {
    // OUT's name as given: the system is asked about it with the other outputs, as an output.
    const qx::string ext = qx::fsEntryName(qx::nameFromSystem(w.out), true).extension().lower();
    // The extension was lowered above, so "a.STL" passes as "stl"; a name without an extension is
    // refused as wrong usage.
    if (ext != u"stl" && ext != u"3df") throw CLI::ValidationError("OUT must end in .stl or .3df");
    requireInput(w.in);
    checkOutputs({{w.out, "OUT"}}, {w.in});
    const qx::file in = namedFile(w.in), out = outputFile(w.out);
    const mesh3d m = meshfactory::readMeshFromFile(in, w.weld);
    if (ext == u"stl") {
        meshfactory::writeMeshToStl(m, out);
    } else {
        file3dfWriter writer(out, false);
        // The identity matrix leaves the coordinates as they were read.
        writeMeshTo3df(m, writer, matrix3d::kIdent);
        // Closed here rather than at the end of the block, so the file is finished before "wrote"
        // is printed.
        writer.close();
    }
    printFact("wrote", out.utf8());
    line("points", m.nrOfPoints());
    line("triangles", m.nrOfPatches());
    std::fflush(stdout);
    return exitDone;
}

// `w` is bound by reference and written during parsing, so it must outlive the parser's use of it.
void addWeld(CLI::App* verb, words& w) {
    verb->add_option("--weld", w.weld, "Weld points closer than TOL (default 0: identical points only)")
        ->type_name("TOL")
        ->check(finiteNumber())
        ->check(numberRange(0, 1e300));
}

} // namespace

commandRun defineMesh(CLI::App& cmd) {
    cmd.require_subcommand(1);
    cmd.footer("Exit: 0 done, 2 a file that cannot be read or written (the file, the line where there\n"
               "is one, and the reason on standard error), 64 wrong usage.");
    // The options point into this object, and the returned callback holds a share of it, which
    // keeps the parsed values alive until the command runs.
    auto w = std::make_shared<words>();
    CLI::App* infoVerb = cmd.add_subcommand("info", "Format, counts before and after welding, box and boundary loops");
    infoVerb->add_option("FILE", w->in, "An STL (binary or ASCII) or 3DF file")->required()->type_name("")->check(inputFile());
    addWeld(infoVerb, *w);
    CLI::App* convVerb = cmd.add_subcommand("convert", "Read a mesh file and write it as STL or 3DF (by OUT's extension)");
    convVerb->add_option("IN", w->in, "An STL or 3DF file")->required()->type_name("")->check(inputFile());
    convVerb->add_option("OUT", w->out, "The file to write, ending in .stl or .3df")->required()->type_name("");
    addWeld(convVerb, *w);
    // Exactly one verb is required, so "not info" means convert; a third verb would need its own
    // branch here. `infoVerb` belongs to `cmd`, which must still exist when this runs.
    return [w, infoVerb]() -> int { return infoVerb->parsed() ? info(*w) : convert(*w); };
}

} // namespace calvora
