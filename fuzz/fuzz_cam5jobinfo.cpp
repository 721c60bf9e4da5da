// The CAM5 loader's stages on arbitrary job descriptions, over an unpacked folder of small
// surfaces (no decryptor): whatever the text, the load answers or throws, never worse.
// Run: ./fuzz_cam5jobinfo -max_total_time=300 corpus/cam5jobinfo
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include "cam5Folder.h"
#include "partLoaderCAM5.h"
#include "qx/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = cam5fuzz::folder();
    std::ofstream(folder + "/job/JobInfo.cam5", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    qx::refPtr<qxdental::partLoaderCAM5> loader(new qxdental::partLoaderCAM5());
    try {
        const qx::file info(qx::string::fromUtf8(folder + "/job/JobInfo.cam5"));
        const qx::file container(qx::string::fromUtf8(folder + "/job.cam5zip"));
        loader->loadUnpacked(info, container, 1000000, qxlog::logManager::getLogger(u"partLoaderCAM5::load"));
    } catch (const qx::exception&) {
    } catch (const qx::nullPointerError&) {
    } catch (const std::range_error&) {
        // Geometry moved beyond the range of doubles: the stages refuse it, the load catches it.
    }
    return 0;
}
