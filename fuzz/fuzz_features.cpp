// Feature detection on arbitrary STL bytes: the geometry layer's reader, then both members on
// one object. Anything but a result (or a qx::exception from the reader), a crash or a hang is
// a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "qxAutoFeatureDetectAPI/autoFeatureDetect.h"
#include "qxGeo/meshfactory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The stages report every step on standard output.
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    qxGeo::mesh3d mesh;
    try {
        mesh = qxGeo::meshfactory::readMeshFromMemory(data, size, u"fuzz.stl", 0.0);
    } catch (const qx::exception&) {
        return 0;
    }
    autoFeatureDetect detect(mesh);
    std::vector<qxGeo::autoFeatureDetectResult> channels;
    std::vector<std::pair<qxGeo::polyline3d, int>> lines;
    detect.findScrewChannels(channels);
    detect.findPrepLines(lines);
    return 0;
}
