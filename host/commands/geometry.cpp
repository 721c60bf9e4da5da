// calvora geometry TOOL ...: the small geometry libraries, each loaded by file
// name. A new tool is a define function in its own file plus one row here.
#include <CLI/CLI.hpp>
#include <map>
#include <memory>
#include "command.h"

namespace calvora {

// Declared here by hand: a definition whose parameter list differs still compiles in its own file
// and is missed only when the program is linked.
commandRun defineGeometryIncircle(CLI::App& cmd);
commandRun defineGeometryMaxcircle(CLI::App& cmd);
commandRun defineGeometryPins(CLI::App& cmd);
commandRun defineGeometryUndercut(CLI::App& cmd);
commandRun defineGeometryClip(CLI::App& cmd);
commandRun defineGeometryAbutment(CLI::App& cmd);
commandRun defineGeometryRegionMask(CLI::App& cmd);
commandRun defineGeometryMillDirection(CLI::App& cmd);
commandRun defineGeometryFeatures(CLI::App& cmd);

namespace {

// Each row pairs the word typed on the command line and its help line with the function that adds
// the tool's options and hands back its run. The rows are added as subcommands in this order.
const command tools[] = {
    {"incircle", "Largest circle inside contours and its flattest contact (ins_mac)", defineGeometryIncircle},
    {"maxcircle", "Largest circle inside 3D polygons seen from above (max_cir)", defineGeometryMaxcircle},
    {"pins", "Contacts, supports and connector pins of parts in a blank (DetPinsEntry)", defineGeometryPins},
    {"undercut", "Undercut decomposition on an STL mesh: div (get_div) or opt (get_opt)", defineGeometryUndercut},
    {"clip", "Triangles of a mesh inside, outside or across contours seen from above (clp_msh)", defineGeometryClip},
    {"abutment", "A point on an abutment contour (Pnt)", defineGeometryAbutment},
    {"region-mask", "Keep mask of a mesh against an XY region and a height (clipMsh2d, clipMsh3d)",
     defineGeometryRegionMask},
    {"mill-direction", "Milling direction that best fits a mesh's normals (fit_Con)", defineGeometryMillDirection},
    {"features", "Preparation lines and screw channels of a mesh (autoFeatureDetect)", defineGeometryFeatures},
};

} // namespace

commandRun defineGeometry(CLI::App& cmd) {
    // Exactly one tool must be named, or parsing fails; the run below relies on this when it takes
    // the first parsed subcommand.
    cmd.require_subcommand(1);
    // Set before the tools are added: each tool's help takes it over.
    cmd.footer("Exit: 0 done, 2 the library not loadable or failing (a negative status: export, code and\n"
               "stage on standard error), an input file missing or closed to reading, or a file or folder that\n"
               "cannot be written, 4 a bad input file (file, line and reason) or a mesh that cannot be read, 64\n"
               "wrong usage (also an input that is no regular file, an output that cannot be one).");
    // Held by shared pointer because the returned run needs the map after this function has ended.
    auto runs = std::make_shared<std::map<const CLI::App*, commandRun>>();
    for (const command& t : tools) {
        CLI::App* sub = cmd.add_subcommand(t.name, t.summary);
        (*runs)[sub] = t.define(*sub);
    }
    // The choice is made when the run is called, not here, since nothing is parsed yet. For
    // "geometry clip ..." the parsed subcommand is clip's App, which is the key to clip's run. cmd
    // is held by reference and must outlive the run.
    return [&cmd, runs]() { return runs->at(cmd.get_subcommands().at(0))(); };
}

} // namespace calvora
