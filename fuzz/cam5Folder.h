// A folder for the CAM5 loader's fuzz targets: "job/" holds an unpacked job's small surfaces
// (Surface_A, D, F, G, I, J); made once per run and removed at its end.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace cam5fuzz {

inline char gFolder[] = "/tmp/fuzz_cam5XXXXXX";

inline void removeFolder() { std::filesystem::remove_all(gFolder); }

inline std::string folder() {
    static const bool made = [] {
        if (!::mkdtemp(gFolder)) abort();
        std::atexit(removeFolder);
        const std::string t = gFolder;
        ::mkdir((t + "/job").c_str(), 0700);
        const char* stl =
            "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
            "facet normal 0 0 1\nouter loop\nvertex 1 0 0\nvertex 1 1 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid s\n";
        for (const char* s : {"A", "D", "F", "G", "I", "J"})
            std::ofstream(t + "/job/Surface_" + s + ".stl", std::ios::binary) << stl;
        return true;
    }();
    (void)made;
    return gFolder;
}

} // namespace cam5fuzz
