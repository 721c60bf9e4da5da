/*
 * Carries meshes, polygons and index lists between files and the flat libraries, and turns a
 * library's status into output and an exit code. loadMesh fills a toolMesh with welded points, so
 * triangles with two equal corners are missing from it; numberAsInFile records which file triangle
 * each remaining one was. fromFile uses that table to translate indices read from files, and
 * writeIndexFile translates back through toFile. Both need loadMesh to have run with fileNumbers
 * set, or a mesh that lost triangles is numbered by its own order.
 */
#include "geometryTool.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include "exitCodes.h"
#include "failureReport.h"
#include "inputFile.h"
#include "namedFile.h"
#include "qx/exception.h"
#include "qx/file.h"
#include "qx/replaceFile.h"
#include "qxGeo/meshfactory.h"

namespace calvora {

void addLibraryOption(CLI::App& cmd, std::string& file) {
    cmd.add_option("--lib", file, "The flat library to load (default: " + file + " beside calvora)")->type_name("FILE");
}

namespace {

// The file's triangles read again unwelded: welded, exactly those whose corners are three
// points stay. False when the unwelded read does not hold every file triangle either (a 3DF
// triangle that names one point twice).
bool numberAsInFile(const qx::file& file, size_t fileTriangles, toolMesh& mesh) {
    // Relies on both reads giving the triangles in file order, so that a plain counter yields the
    // file's number.
    const qxGeo::mesh3d all = qxGeo::meshfactory::readMeshFromFile(file, qxGeo::meshfactory::noWelding);
    if (all.nrOfPatches() != fileTriangles) return false;
    const std::vector<qxGeo::point3d>& p = all.points();
    uint32_t k = 0;
    for (const qxGeo::indexedTrianglePatch3d& t : all.patches()) {
        const qxGeo::point3d &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
        // With triangle 1 of 4 collapsed, fileIndex becomes 0, 2, 3.
        if (!(a == b || b == c || a == c)) mesh.fileIndex.push_back(k);
        ++k;
    }
    // A differing count means the welded read dropped other triangles than these, so the table
    // cannot be trusted. It stays filled even then, and the caller has to give up the mesh.
    return mesh.fileIndex.size() == mesh.triangleCount();
}

} // namespace

// With fileIndex 0, 2, 3 and 4 file triangles, the input 1, 3, 4 gives 2, 3: number 1 collapsed, 3
// is the mesh's triangle 2, and 4 becomes 3, just past the mesh's end. The result can be shorter
// than the input.
std::vector<uint32_t> toolMesh::fromFile(const std::vector<uint32_t>& indices) const {
    if (fileIndex.empty()) return indices;
    const uint32_t collapsed = fileTriangles - triangleCount();
    std::vector<uint32_t> out;
    out.reserve(indices.size());
    for (const uint32_t i : indices) {
        if (i >= fileTriangles) {
            out.push_back(i - collapsed);
            continue;
        }
        // The binary search needs rising numbers, which numberAsInFile ensures by adding them in
        // file order.
        const auto at = std::lower_bound(fileIndex.begin(), fileIndex.end(), i);
        if (at != fileIndex.end() && *at == i) out.push_back(uint32_t(at - fileIndex.begin()));
    }
    return out;
}

std::vector<std::vector<polyPoint>> readPolygonFile(const std::string& path) {
    std::ifstream in = openInput(path);
    return readPolygons(in, path);
}

// Appends to the mesh's arrays, so it expects an empty mesh.
void loadMesh(const std::string& path, toolMesh& mesh, bool fileNumbers) {
    // Outside the reader's faults: a missing mesh is not one of bad content.
    requireInput(path);
    try {
        const qx::file file = namedFile(path);
        qxGeo::meshfactory::meshReadInfo info;
        const qxGeo::mesh3d m = qxGeo::meshfactory::readMeshFromFile(file, 0, &info);
        // Divided by 3 because the index array holds three entries a triangle and its length must
        // fit 32 bits too.
        if (m.nrOfPoints() > UINT32_MAX || m.nrOfPatches() > UINT32_MAX / 3 || info.fileTriangles > UINT32_MAX)
            throw inputError(path, 0, "too many points or triangles");
        for (const qxGeo::point3d& p : m.points()) mesh.vertices.push_back({p.x(), p.y(), p.z()});
        for (const qxGeo::indexedTrianglePatch3d& t : m.patches())
            mesh.triangles.insert(mesh.triangles.end(), t.idx, t.idx + 3);
        mesh.fileTriangles = uint32_t(info.fileTriangles);
        // The second read happens only when numbers are wanted and triangles were dropped;
        // otherwise fileIndex stays empty, meaning equal numbering.
        if (fileNumbers && info.droppedTriangles > 0 && !numberAsInFile(file, info.fileTriangles, mesh))
            throw inputError(path, 0,
                             std::to_string(info.droppedTriangles) +
                                 " collapsed triangles (two corners on one point) cannot be placed, so triangle "
                                 "indices would not be the file's");
    } catch (const qx::exception& e) {
        throw meshReadError(path, e);
    }
}

inputError meshReadError(const std::string& path, const qx::exception& e) {
    return inputError::readerMessage(path, failureLine(e));
}

// All vertices are passed on, so the corner indices apply unchanged. The listed numbers are the
// mesh's, not the file's, and must be below triangleCount().
void writeTrianglesStl(const toolMesh& mesh, const uint32_t* triangles, size_t count, const std::string& path) {
    std::vector<qxGeo::point3d> points;
    for (const T3DVECF& v : mesh.vertices) points.emplace_back(v.x, v.y, v.z);
    std::vector<qxGeo::indexedTrianglePatch3d> patches;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t* t = &mesh.triangles[3 * size_t(triangles[i])];
        patches.push_back({{t[0], t[1], t[2]}});
    }
    const qxGeo::mesh3d m(std::move(points), std::move(patches));
    // The mesh writer replaces the file only once it is whole.
    qxGeo::meshfactory::writeMeshToStl(m, outputFile(path));
}

void writeIndexFile(const toolMesh& mesh, const uint32_t* items, size_t count, const std::string& path) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += std::to_string(mesh.toFile(items[i])) + '\n';
    qx::replaceFile(outputFile(path), text.data(), text.size());
}

void printValues(const char* key, std::initializer_list<double> values) {
    std::printf("%s", key);
    for (double v : values) std::printf(" %.6f", v);
    std::printf("\n");
}

std::string optionSaid(const char* option, double value) {
    char text[32];
    std::snprintf(text, sizeof text, " %g", value);
    return option + std::string(text);
}

int reportStatus(const char* exportName, int32_t status, const char* stage, const std::string& setBy) {
    std::printf("status %d\n", int(status));
    // Positive codes count as success too; only negative ones are failures.
    if (status >= 0) return exitDone;
    const std::string from = setBy.empty() ? setBy : " (set by " + setBy + ")";
    reportFailure(std::string(exportName) + " returned " + std::to_string(status) + ": " + stage + from);
    return exitFailed;
}

} // namespace calvora
