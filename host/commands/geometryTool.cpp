#include "geometryTool.h"

#include <cstdio>
#include <fstream>
#include "exitCodes.h"
#include "qx/exception.h"
#include "qx/file.h"
#include "qx/replaceFile.h"
#include "qxGeo/meshfactory.h"

namespace calvora {

void addLibraryOption(CLI::App& cmd, std::string& file) {
    cmd.add_option("--lib", file, "The flat library to load (default: " + file + " beside calvora)");
}

bool loadPolygons(const std::string& path, std::vector<std::vector<polyPoint>>& out) {
    out = readPolygonFile(path);
    return true;
}

bool loadMesh(const std::string& path, toolMesh& mesh) {
    try {
        const qxGeo::mesh3d m = qxGeo::meshfactory::readMeshFromFile(qx::file(qx::string::fromUtf8(path)), 0);
        if (m.nrOfPoints() > UINT32_MAX || m.nrOfPatches() > UINT32_MAX / 3) {
            std::fprintf(stderr, "calvora: %s: too many points or triangles\n", path.c_str());
            return false;
        }
        for (const qxGeo::point3d& p : m.points()) mesh.vertices.push_back({p.x(), p.y(), p.z()});
        for (const qxGeo::indexedTrianglePatch3d& t : m.patches())
            mesh.triangles.insert(mesh.triangles.end(), t.idx, t.idx + 3);
        return true;
    } catch (const qx::exception& e) {
        std::string text;
        for (const qx::string& l : e.chain()) text += (text.empty() ? "" : ": ") + l.toUtf8();
        std::fprintf(stderr, "calvora: %s\n", text.c_str());
        return false;
    }
}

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
    qxGeo::meshfactory::writeMeshToStl(m, qx::file(qx::string::fromUtf8(path)));
}

void writeIndexFile(const uint32_t* items, size_t count, const std::string& path) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += std::to_string(items[i]) + '\n';
    qx::replaceFile(qx::file(qx::string::fromUtf8(path)), text.data(), text.size());
}

void printValues(const char* key, std::initializer_list<double> values) {
    std::printf("%s", key);
    for (double v : values) std::printf(" %.6f", v);
    std::printf("\n");
}

int reportStatus(const char* exportName, int32_t status, const char* stage) {
    std::printf("status %d\n", int(status));
    if (status >= 0) return exitDone;
    std::fprintf(stderr, "calvora: %s returned %d: %s\n", exportName, int(status), stage);
    return exitFailed;
}

} // namespace calvora
