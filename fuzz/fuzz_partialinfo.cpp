// The exocad loader's load on a fixed small STL whose construction info gives no tooth number,
// so the partial info (first byte odd) or the project file (even) is the input. Anything but a
// part, an empty result or the loader's error is a finding.
#include <stdlib.h>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include "partLoaderExocad.h"
#include "scratchFolder.h"

namespace {

struct caseDir {
    std::string dir;
    caseDir() {
        dir = fuzzscratch::folder();
        std::ofstream(dir + "/case-lowerjaw-partialframework_cad.stl")
            << "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
               "endsolid t\n";
    }
    void write(const std::string& name, const uint8_t* data, size_t size) const {
        std::ofstream f(dir + "/" + name, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static caseDir c;
    if (size == 0) return -1;
    const bool partial = data[0] & 1;
    if (partial) {
        static const char ci[] = "<ConstructionInfo><Teeth/></ConstructionInfo>";
        c.write("case.constructioninfo", reinterpret_cast<const uint8_t*>(ci), sizeof ci - 1);
        c.write("case.partialinfo", data + 1, size - 1);
    } else {
        static const char ci[] =
            "<ConstructionInfo><Teeth><Tooth><Number>34</Number><ReconstructionType>crown</ReconstructionType>"
            "</Tooth></Teeth><ConstructionFileList><ConstructionFile><Filename>case-lowerjaw-partialframework_cad.stl"
            "</Filename><ToothNumbers><int>34</int></ToothNumbers></ConstructionFile></ConstructionFileList>"
            "</ConstructionInfo>";
        c.write("case.constructioninfo", reinterpret_cast<const uint8_t*>(ci), sizeof ci - 1);
        c.write("case.dentalproject", data + 1, size - 1);
    }
    qx::refPtr<qxdental::partLoaderExocad> loader(new qxdental::partLoaderExocad());
    try {
        loader->load(qx::string::fromUtf8(c.dir + "/case-lowerjaw-partialframework_cad.stl"), qxdental::loadOptions());
    } catch (const qx::exception&) {
    }
    return 0;
}
