// The table of calvora commands. A new command is a module (host/CMakeLists.txt) plus one row
// here. Each command lives in a module of its own, beside the program, that is loaded only when
// the command is chosen: a command starts with the libraries it uses and no others.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "command.h"
#include "exitCodes.h"
#include "failureReport.h"
#include "library.h"
#include "usageFault.h"

namespace calvora {

namespace {

// The module's define, loaded for the life of the process (its code backs the options).
commandDefine loadDefine(const char* module) {
    static std::vector<std::unique_ptr<flatLibrary>> loaded;
    auto library = std::make_unique<flatLibrary>(besideHost(std::string(module) + ".so"));
    library->keepLoaded();
    const auto entry = library->function<commandDefine (*)()>("calvoraCommand");
    loaded.push_back(std::move(library));
    return entry();
}

// Declares nothing until the command is chosen: then its module declares the options, before
// the rest of the command line is read.
template <const char* Module>
commandRun onUse(CLI::App& cmd) {
    auto run = std::make_shared<commandRun>();
    cmd.preparse_callback([&cmd, run](std::size_t) {
        if (*run) return;
        try {
            *run = loadDefine(Module)(cmd);
            takeStrayOperands(cmd);
        } catch (const loadError& e) {
            // Reported when the command runs, as a failure rather than as wrong usage.
            cmd.allow_extras();
            *run = [why = std::string(e.what())] {
                reportFailure(why);
                return exitFailed;
            };
        }
    });
    return [run] { return (*run)(); };
}

constexpr char kScript[] = "calvora_script";
constexpr char kGeometry[] = "calvora_geometry";
constexpr char kMesh[] = "calvora_mesh";
constexpr char kNc[] = "calvora_nc";
constexpr char kImport[] = "calvora_import";
constexpr char kDb[] = "calvora_db";
constexpr char kCompute[] = "calvora_compute";
constexpr char kNest[] = "calvora_nest";

const command table[] = {
    {"script", "Run a script text or file the way the NC output plug-ins run part scripts", onUse<kScript>},
    {"geometry", "Run a small geometry library on polygon files or meshes (calvora geometry TOOL --help)", onUse<kGeometry>},
    {"mesh", "Read STL and 3DF mesh files with the geometry layer: facts, welding, conversion", onUse<kMesh>},
    {"nc", "Drive an NC output plug-in through a calculation described by a run file", onUse<kNc>},
    {"import", "Offer a file to the part loaders as the host does and print the part", onUse<kImport>},
    {"db", "Protected database files, format numbers, backups and the part-type table", onUse<kDb>},
    {"compute", "OpenCL devices, the depth test program and graymap images", onUse<kCompute>},
    {"nest", "Place the parts of a scene in its blank through the nesting plug-in", onUse<kNest>},
};

} // namespace

std::span<const command> commands() {
    return table;
}

} // namespace calvora
