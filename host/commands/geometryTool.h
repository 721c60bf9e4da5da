// What the geometry tools share: the library option, reading their input files, the result
// line format and the status report.
#pragma once
#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>
#include "flatRecords/flatRecords.h"
#include "inputError.h"
#include "polygonFile.h"

namespace qx {
class exception;
}

namespace calvora {

// Adds --lib FILE bound to `file`, which holds the default file name (looked
// up beside calvora).
void addLibraryOption(CLI::App& cmd, std::string& file);

// The polygons of a polygon file, the file opened as every input is (a missing one is no
// fault of its content); the content's faults leave as inputError.
std::vector<std::vector<polyPoint>> readPolygonFile(const std::string& path);

// A polygon file's polygons as a flat library reads them: points holds the
// coordinates (z only where Vec has one), items views them one polygon each.
// Movable, not copyable: items point into points.
template <class Vec, class Poly>
struct toolPolygons {
    std::vector<std::vector<Vec>> points;
    std::vector<Poly> items;

    toolPolygons() = default;
    explicit toolPolygons(const std::vector<std::vector<polyPoint>>& file) : points(file.size()), items(file.size()) {
        for (size_t p = 0; p < file.size(); ++p) {
            for (const polyPoint& q : file[p]) {
                if constexpr (std::is_same_v<Vec, T3DVECF>) points[p].push_back({q.x, q.y, q.z});
                else points[p].push_back({q.x, q.y});
            }
            items[p] = {points[p].data(), uint32_t(points[p].size())};
        }
    }
    toolPolygons(toolPolygons&&) = default;
    toolPolygons& operator=(toolPolygons&&) = default;
};
using toolPolygons2d = toolPolygons<T2DVECF, T2DPOLY>;
using toolPolygons3d = toolPolygons<T3DVECF, T3DPOLY>;

// A mesh read for a flat library: its arrays, viewed as the kernel's record.
struct toolMesh {
    std::vector<T3DVECF> vertices;
    std::vector<uint32_t> triangles;  // three vertex indices a triangle
    // The reader leaves out a triangle two of whose corners are one point, so the mesh's
    // triangle k is then the file's fileIndex[k]; empty when the two numberings are one.
    std::vector<uint32_t> fileIndex;
    uint32_t fileTriangles = 0;
    // The file's number of the mesh's triangle k, as index files give it.
    uint32_t toFile(uint32_t k) const { return fileIndex.empty() || k >= fileIndex.size() ? k : fileIndex[k]; }
    // File numbers as the mesh's: a collapsed triangle is left out, and a number beyond the
    // file stays beyond the mesh.
    std::vector<uint32_t> fromFile(const std::vector<uint32_t>& indices) const;
    uint32_t triangleCount() const { return uint32_t(triangles.size() / 3); }
    // A file without points or triangles still gives arrays, empty ones: the libraries tell a
    // mesh without vertices from one without a vertex array, and the first is what it has.
    T3DMESH view() {
        static T3DVECF noVertex{};
        static uint32_t noIndex = 0;
        return {vertices.empty() ? &noVertex : vertices.data(), uint32_t(vertices.size()),
                triangles.empty() ? &noIndex : triangles.data(), triangleCount()};
    }
};

// Reads an STL through the geometry layer's reader, points welded only when identical. The file
// is taken as every input is first; a fault of its content leaves as inputError (exit 4). With
// fileNumbers the mesh also learns each triangle's number in the file (fileIndex), and a file
// whose collapsed triangles cannot be placed is such a fault.
void loadMesh(const std::string& path, toolMesh& mesh, bool fileNumbers = false);
// The geometry layer reader's fault on a mesh file, with the reader's message on one line.
inputError meshReadError(const std::string& path, const qx::exception& e);

// The listed triangles of the mesh as a binary STL; throws qx::exception.
void writeTrianglesStl(const toolMesh& mesh, const uint32_t* triangles, size_t count, const std::string& path);
// One index a line, each the file's number of a triangle of the mesh; throws
// std::runtime_error.
void writeIndexFile(const toolMesh& mesh, const uint32_t* items, size_t count, const std::string& path);

// "key v1 v2 ..." with doubles as %.6f.
void printValues(const char* key, std::initializer_list<double> values);

// Prints "status N"; for a negative status also the export, code and stage (the library's
// text of the code) on standard error, and setBy: the options the failing values came from
// ("--cell 1e-09"), where only the library could tell they do not serve. Returns the exit code
// (0 or 2).
int reportStatus(const char* exportName, int32_t status, const char* stage, const std::string& setBy = {});
// "--cell 1e-09": an option and the number it gave.
std::string optionSaid(const char* option, double value);

} // namespace calvora
