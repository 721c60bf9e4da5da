// calvora geometry incircle | maxcircle: the largest-circle libraries.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>
#include "command.h"
#include "exitCodes.h"
#include "geometryTool.h"
#include "inputFile.h"
#include "library.h"
#include "qxMaxInner2dCircle/maxCir.h"
#include "qxMaxInner2dCircleMacro/insMac.h"

namespace calvora {

namespace {

// Shared by both circle tools; library holds the tool's default until the command line names
// another.
struct circleOptions {
    std::string polygons;
    std::string library;
};

// Reads the contours, lets ins_mac fill the circle and the contact, and prints what the status
// allows.
int runIncircle(const circleOptions& o) {
    const std::vector<std::vector<polyPoint>> file = readPolygonFile(o.polygons);
    toolPolygons2d polygons(file);
    // Points into polygons.items without owning it, so polygons must outlive the call.
    const T2DPOLYSET set{polygons.items.data(), uint32_t(polygons.items.size())};

    flatLibrary lib(besideHost(o.library));
    const auto insMac = lib.function<decltype(&ins_mac)>("ins_mac");
    // Starting from NaN keeps a value the library never wrote from passing as a real coordinate.
    double circle[3] = {NAN, NAN, NAN};
    // The library leaves the contact alone when it finds none.
    T2DVECF contact{NAN, NAN};
    const int32_t status = insMac(&set, circle, &contact);
    const int code = reportStatus("ins_mac", status, insMacStatus::statusText(status));
    // At -6 and -7 the circle is printed as well, although the status is not 0; the contact needs
    // status 0. The returned code comes from the status in either case.
    if (status == 0 || status == -6 || status == -7) printValues("circle", {circle[0], circle[1], circle[2]});
    if (status == 0) {
        // The contact started as NaN, so an x that is still NaN means none was written.
        if (std::isnan(contact.x))
            std::printf("contact none\n");
        else
            printValues("contact", {contact.x, contact.y});
    }
    return code;
}

// Works as runIncircle does but hands the points over with z, has no contact, and prints the
// circle only at status 0.
int runMaxcircle(const circleOptions& o) {
    const std::vector<std::vector<polyPoint>> file = readPolygonFile(o.polygons);
    toolPolygons3d polygons(file);
    const T3DPOLYSET set{polygons.items.data(), uint32_t(polygons.items.size())};

    flatLibrary lib(besideHost(o.library));
    const auto maxCir = lib.function<decltype(&max_cir)>("max_cir");
    double circle[3] = {NAN, NAN, NAN};
    const int32_t status = maxCir(&set, circle);
    const int code = reportStatus("max_cir", status, maxCirStatus::statusText(status));
    if (status == 0) printValues("circle", {circle[0], circle[1], circle[2]});
    return code;
}

// The two tools differ only in default library, help text and run function, which are passed in.
// The returned run shares ownership of the options, so they are still there when it is called
// after parsing.
commandRun defineCircleTool(CLI::App& cmd, const char* defaultLibrary, const char* fileHelp,
                            int (*run)(const circleOptions&)) {
    auto o = std::make_shared<circleOptions>();
    o->library = defaultLibrary;
    cmd.add_option("POLYGONS", o->polygons, fileHelp)->required()->check(inputFile());
    addLibraryOption(cmd, o->library);
    return [o, run]() { return run(*o); };
}

} // namespace

// runIncircle must go with this library, as it looks up ins_mac there.
commandRun defineGeometryIncircle(CLI::App& cmd) {
    return defineCircleTool(cmd, "libqxMaxInner2dCircleMacro.so", "Polygon file of closed contours (x y a line)",
                            runIncircle);
}

// Likewise runMaxcircle looks up max_cir, so library and run function have to be changed together.
commandRun defineGeometryMaxcircle(CLI::App& cmd) {
    return defineCircleTool(cmd, "libqxMaxInner2dCircle.so", "Polygon file of closed polygons (x y [z] a line)",
                            runMaxcircle);
}

} // namespace calvora
