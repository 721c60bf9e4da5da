// The 3DF reader on arbitrary chunk data behind the magic: the first byte picks the welding
// tolerance and whether the chunks become one mesh or a set.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "qxGeo/meshfactory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return -1;
    static const double tolerances[4] = {qxGeo::meshfactory::noWelding, 0.0, 0.01, 1.0};
    const double tol = tolerances[data[0] & 3];
    std::vector<unsigned char> file = {'3', 'D', 'F', '1'};
    file.insert(file.end(), data + 1, data + size);
    try {
        qxGeo::meshfactory::readMeshFromMemory(file.data(), file.size(), u"fuzz.3df", tol);
    } catch (const qx::exception&) {
    }
    return 0;
}
