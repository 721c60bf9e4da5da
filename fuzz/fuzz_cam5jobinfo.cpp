// The CAM5 loader's stages on arbitrary job descriptions, over an unpacked folder of small
// surfaces (no decryptor): whatever the text, the load answers or throws, never worse.
// Run: ./fuzz_cam5jobinfo -max_total_time=300 corpus/cam5jobinfo
#include <stdlib.h>
#include <sys/stat.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "partLoaderCAM5.h"
#include "qx/exception.h"

namespace {

const char* kStl =
    "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
    "facet normal 0 0 1\nouter loop\nvertex 1 0 0\nvertex 1 1 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid s\n";

char gFolder[] = "/tmp/fuzz_cam5XXXXXX";

void removeFixture() { std::filesystem::remove_all(gFolder); }

// A folder with the unpacked job's surfaces, made once per run and removed at its end.
std::string fixture() {
    static const bool made = [] {
        if (!::mkdtemp(gFolder)) abort();
        std::atexit(removeFixture);
        const std::string t = gFolder;
        ::mkdir((t + "/job").c_str(), 0700);
        for (const char* s : {"A", "D", "F", "G", "I", "J"})
            std::ofstream(t + "/job/Surface_" + s + ".stl", std::ios::binary) << kStl;
        return true;
    }();
    (void)made;
    return gFolder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = fixture();
    std::ofstream(folder + "/job/JobInfo.cam5", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    qx::refPtr<qxdental::partLoaderCAM5> loader(new qxdental::partLoaderCAM5());
    try {
        const qx::file info(qx::string::fromUtf8(folder + "/job/JobInfo.cam5"));
        const qx::file container(qx::string::fromUtf8(folder + "/job.cam5zip"));
        loader->loadUnpacked(info, container, 1000000, qxlog::logManager::getLogger(u"partLoaderCAM5::load"));
    } catch (const qx::exception&) {
    } catch (const qx::nullPointerError&) {
    }
    return 0;
}
