// The exocad loader's load on a fixed small STL whose construction info is the input. The
// first byte picks the full-denture switch and the extended part types. Anything but a part,
// an empty result or the loader's error is a finding.
#include <stdlib.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include "partLoaderExocad.h"
#include "scratchFolder.h"
#include "qxDentalpart/partType.h"

namespace {

struct caseDir {
    std::string dir;
    caseDir() {
        dir = fuzzscratch::folder();
        const std::string tri =
            "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
            "endsolid t\n";
        for (const char* n : {"/case_11-12.stl", "/teeth.stl", "/base.stl"}) std::ofstream(dir + n) << tri;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static caseDir c;
    if (size == 0) return -1;
    {
        std::ofstream ci(c.dir + "/case.constructioninfo", std::ios::binary | std::ios::trunc);
        ci.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    qxdental::partTypeSet::setExtendedParttypes(data[0] & 2 ? std::vector<uint16_t>{15, 16} : std::vector<uint16_t>{});
    qxdental::loadOptions options;
    options.fullDentureHandling = data[0] & 1;
    qx::refPtr<qxdental::partLoaderExocad> loader(new qxdental::partLoaderExocad());
    try {
        qx::refPtr<qxdental::part> p = loader->load(qx::string::fromUtf8(c.dir + "/case_11-12.stl"), options);
        if (p) {
            qx::refPtr<qx::xmlNode> entry;
            loader->isMonoblock(p, true);
            loader->isAbutment(p);
        }
    } catch (const qx::exception&) {
    }
    return 0;
}
