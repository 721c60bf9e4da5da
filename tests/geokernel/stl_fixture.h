// Test helper: reads a binary STL into a T3DMESH (vertices welded by exact
// equality) and finds the real dental meshes named by CALVORA_REALDATA.
#pragma once

#include "geokernel/gkRecords.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>
#include <filesystem>

namespace stlfx {

// Folder of the real STL meshes, or empty when the data are absent.
inline std::string realDataStlDir()
{
    const char* root = std::getenv("CALVORA_REALDATA");
    if (!root || !*root)
        return {};
    std::filesystem::path dir = std::filesystem::path(root) / "stl";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        return {};
    return dir.string();
}

inline std::vector<std::string> realDataStlFiles()
{
    std::vector<std::string> out;
    const std::string dir = realDataStlDir();
    if (dir.empty())
        return out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".stl")
            out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Fills `mesh` (malloc'ed arrays; release with releaseMesh). False on any
// read or format problem, leaving the mesh empty.
inline bool readBinaryStl(const std::string& path, T3DMESH& mesh)
{
    initMesh(mesh);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char header[84];
    bool ok = std::fread(header, 1, 84, f) == 84;
    uint32_t n = 0;
    if (ok)
        std::memcpy(&n, header + 80, 4);
    std::vector<T3DVECF> verts;
    std::vector<uint32_t> tris;
    std::map<std::tuple<double, double, double>, uint32_t> index;
    for (uint32_t t = 0; ok && t < n; ++t) {
        unsigned char rec[50];
        if (std::fread(rec, 1, 50, f) != 50) {
            ok = false;
            break;
        }
        for (int k = 0; k < 3; ++k) {
            float c[3];
            std::memcpy(c, rec + 12 + 12 * k, 12);
            auto key = std::make_tuple(double(c[0]), double(c[1]), double(c[2]));
            auto it = index.find(key);
            uint32_t id;
            if (it == index.end()) {
                id = static_cast<uint32_t>(verts.size());
                index.emplace(key, id);
                verts.push_back({double(c[0]), double(c[1]), double(c[2])});
            } else {
                id = it->second;
            }
            tris.push_back(id);
        }
    }
    std::fclose(f);
    if (!ok || verts.empty())
        return false;
    mesh.vertices = static_cast<T3DVECF*>(std::malloc(verts.size() * sizeof(T3DVECF)));
    mesh.triangles = static_cast<uint32_t*>(std::malloc(tris.size() * sizeof(uint32_t)));
    if (!mesh.vertices || !mesh.triangles) {
        releaseMesh(mesh);
        return false;
    }
    std::memcpy(mesh.vertices, verts.data(), verts.size() * sizeof(T3DVECF));
    std::memcpy(mesh.triangles, tris.data(), tris.size() * sizeof(uint32_t));
    mesh.vertexCount = static_cast<uint32_t>(verts.size());
    mesh.triangleCount = n;
    return true;
}

}  // namespace stlfx
