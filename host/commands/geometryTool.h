// What the geometry tools share: the library option, loading, the result
// line format and the failure report.
#pragma once
#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include "polygonFile.h"

namespace calvora {

// Adds --lib FILE bound to `file`, which holds the default file name (looked
// up beside calvora).
void addLibraryOption(CLI::App& cmd, std::string& file);

// Reads a polygon file; on a fault prints it and returns false (exit 4).
bool loadPolygons(const std::string& path, std::vector<std::vector<polyPoint>>& out);

// "key v1 v2 ..." with doubles as %.6f.
void printValues(const char* key, std::initializer_list<double> values);

// A status code and the stage it stands for.
struct statusStage {
    int32_t code;
    const char* stage;
};

// Prints "status N"; for a negative status also the export, code and stage
// (from `stages`) on standard error. Returns the exit code (0 or 2).
int reportStatus(const char* exportName, int32_t status, std::initializer_list<statusStage> stages);
// The same with the stage already looked up.
int reportStatus(const char* exportName, int32_t status, const char* stage);

} // namespace calvora
