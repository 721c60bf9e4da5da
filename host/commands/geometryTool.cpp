#include "geometryTool.h"

#include <cstdio>
#include "exitCodes.h"

namespace calvora {

void addLibraryOption(CLI::App& cmd, std::string& file) {
    cmd.add_option("--lib", file, "The flat library to load (default: " + file + " beside calvora)");
}

bool loadPolygons(const std::string& path, std::vector<std::vector<polyPoint>>& out) {
    try {
        out = readPolygonFile(path);
        return true;
    } catch (const polygonFileError& e) {
        std::fprintf(stderr, "calvora: %s\n", e.what());
        return false;
    }
}

void printValues(const char* key, std::initializer_list<double> values) {
    std::printf("%s", key);
    for (double v : values) std::printf(" %.6f", v);
    std::printf("\n");
}

int reportStatus(const char* exportName, int32_t status, std::initializer_list<statusStage> stages) {
    const char* stage = "unknown code";
    for (const statusStage& s : stages)
        if (s.code == status) stage = s.stage;
    return reportStatus(exportName, status, stage);
}

int reportStatus(const char* exportName, int32_t status, const char* stage) {
    std::printf("status %d\n", int(status));
    if (status >= 0) return exitDone;
    std::fprintf(stderr, "calvora: %s returned %d: %s\n", exportName, int(status), stage);
    return exitFailed;
}

} // namespace calvora
