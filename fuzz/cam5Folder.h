// A folder for the CAM5 loader's fuzz targets: "job/" in the scratch folder holds an unpacked
// job's small surfaces (Surface_A, D, F, G, I, J); made once per run.
#pragma once
#include <sys/stat.h>
#include <fstream>
#include <string>
#include "scratchFolder.h"

namespace cam5fuzz {

inline std::string folder() {
    static const std::string made = [] {
        const std::string t = fuzzscratch::folder();
        ::mkdir((t + "/job").c_str(), 0700);
        const char* stl =
            "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
            "facet normal 0 0 1\nouter loop\nvertex 1 0 0\nvertex 1 1 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid s\n";
        for (const char* s : {"A", "D", "F", "G", "I", "J"})
            std::ofstream(t + "/job/Surface_" + s + ".stl", std::ios::binary) << stl;
        return t;
    }();
    return made;
}

} // namespace cam5fuzz
