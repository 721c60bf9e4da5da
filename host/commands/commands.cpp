// The table of calvora commands. A new command is a file in this folder plus one row here.
#include "command.h"

namespace calvora {

commandRun defineScript(CLI::App& cmd);
commandRun defineGeometry(CLI::App& cmd);
commandRun defineMesh(CLI::App& cmd);
commandRun defineNc(CLI::App& cmd);
commandRun defineImport(CLI::App& cmd);
commandRun defineDb(CLI::App& cmd);
commandRun defineCompute(CLI::App& cmd);
commandRun defineNest(CLI::App& cmd);

namespace {

const command table[] = {
    {"script", "Run a script text or file the way the NC output plug-ins run part scripts", defineScript},
    {"geometry", "Run a small geometry library on polygon files or meshes (calvora geometry TOOL --help)", defineGeometry},
    {"mesh", "Read STL and 3DF mesh files with the geometry layer: facts, welding, conversion", defineMesh},
    {"nc", "Drive an NC output plug-in through a calculation described by a run file", defineNc},
    {"import", "Offer a file to the part loaders as the host does and print the part", defineImport},
    {"db", "Protected database files, format numbers, backups and the part-type table", defineDb},
    {"compute", "OpenCL devices, the depth test program and graymap images", defineCompute},
    {"nest", "Place the parts of a scene in its blank through the nesting plug-in", defineNest},
};

} // namespace

std::span<const command> commands() {
    return table;
}

} // namespace calvora
