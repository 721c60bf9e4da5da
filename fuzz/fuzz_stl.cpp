// The mesh reader on arbitrary bytes, as STL: the first byte picks the welding tolerance.
// Anything but a qx::exception, a crash or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include "qxGeo/meshTopology.h"
#include "qxGeo/meshfactory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return -1;
    static const double tolerances[4] = {qxGeo::meshfactory::noWelding, 0.0, 0.01, 1.0};
    const double tol = tolerances[data[0] & 3];
    try {
        const qxGeo::mesh3d m = qxGeo::meshfactory::readMeshFromMemory(data + 1, size - 1, u"fuzz.stl", tol);
        qxGeo::countEdges(m);
    } catch (const qx::exception&) {
    }
    return 0;
}
