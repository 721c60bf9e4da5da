// calvora geometry abutment: a point on an abutment contour (qxMillMacroAbutment).
#include <CLI/CLI.hpp>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "command.h"
#include "exitCodes.h"
#include "finiteOption.h"
#include "inputError.h"
#include "geometryTool.h"
#include "inputFile.h"
#include "library.h"
#include "qxMillMacroAbutment/pnt.h"

namespace calvora {

namespace {

struct abutmentOptions {
    std::string contour;
    std::string library = "libqxMillMacroAbutment.so";
    double threshold = 0, step = 0;
};

int runAbutment(const abutmentOptions& o) {
    const std::vector<std::vector<polyPoint>> file = readPolygonFile(o.contour);
    if (file.size() != 1) throw inputError(o.contour, 0, "expected one contour, found " + std::to_string(file.size()));
    const toolPolygons2d polygon(file);
    const T2DPOLY contour = polygon.items[0];

    flatLibrary lib(besideHost(o.library));
    T2DVECF point{NAN, NAN};
    const int32_t status = lib.function<decltype(&Pnt)>("Pnt")(&contour, &o.threshold, &o.step, &point);
    // A step so fine that the resampled contour would not fit only the library can tell.
    const bool tooFine = status == int32_t(pntStatus::code::tooManyPoints);
    const int code = reportStatus("Pnt", status, pntStatus::statusText(status), tooFine ? optionSaid("--step", o.step) : "");
    if (status == 0) printValues("point", {point.x, point.y});
    return code;
}

} // namespace

commandRun defineGeometryAbutment(CLI::App& cmd) {
    auto o = std::make_shared<abutmentOptions>();
    cmd.add_option("CONTOUR", o->contour, "Polygon file of one closed contour (x y a line)")->required()->check(inputFile());
    cmd.add_option("--threshold", o->threshold, "Spread of a run and width of the window of mean angles, degrees")
        ->type_name("DEGREES")
        ->required()
        ->check(finiteNumber())
        ->check(numberRange(0, DBL_MAX));
    // The library takes a negative step as 0, which the option does not say.
    cmd.add_option("--step", o->step, "Longest segment after resampling (default 0: none)")
        ->type_name("LENGTH")
        ->check(finiteNumber())
        ->check(numberRange(0, DBL_MAX));
    addLibraryOption(cmd, o->library);
    return [o]() { return runAbutment(*o); };
}

} // namespace calvora
