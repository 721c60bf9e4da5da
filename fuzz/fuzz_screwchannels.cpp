// The exocad loader's load of an implant case: the construction info is the input, the STL a
// block with a straight and a bent tunnel. The first byte picks the options flag, the
// extended part types and whether the channel dumps are written. Anything but a part, an
// empty result or the loader's error is a finding.
#include <stdlib.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include "../tests/qxDentalpart/tunnelMeshes.h"
#include "partLoaderExocad.h"
#include "scratchFolder.h"
#include "qx/log.h"
#include "qxDentalpart/partType.h"

namespace {

struct caseDir {
    std::string dir;
    caseDir() {
        dir = fuzzscratch::folder();
        qxGeo::mesh3d mesh;
        tunnels::tunnelSpec straight = tunnels::straightTunnel(), bent = tunnels::bentTunnel();
        straight.segments = bent.segments = 16;
        bent.axis = {{12, 0, 0}, {12, 0, 4}, qxGeo::point3d(12, 0, 4) + tunnels::tiltedAxis(20) * 6.4};
        tunnels::appendTunnelBlock(straight, mesh);
        tunnels::appendTunnelBlock(bent, mesh);
        qxGeo::meshfactory::writeMeshToStl(mesh, qx::file(qx::string::fromUtf8(dir + "/case_11.stl")));
        ::setenv("CALVORA_LOG_DUMPDIR", (dir + "/dumps").c_str(), 1);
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
    qxdental::partTypeSet::setExtendedParttypes(data[0] & 2 ? std::vector<uint16_t>{17, 18, 20, 21, 22}
                                                            : std::vector<uint16_t>{});
    qxlog::logManager::setLevel(u"*", data[0] & 4 ? qxlog::debug : qxlog::off);
    qxdental::loadOptions options;
    options.fullDentureHandling = data[0] & 1;
    qx::refPtr<qxdental::partLoaderExocad> loader(new qxdental::partLoaderExocad());
    try {
        qx::refPtr<qxdental::part> p = loader->load(qx::string::fromUtf8(c.dir + "/case_11.stl"), options);
        if (p)
            for (const auto& ch : p->screwChannels())
                for (size_t i = 0; i < ch->nrOfCylinders(); ++i) (void)ch->cylinderAt(i, false).radius();
    } catch (const qx::exception&) {
    }
    return 0;
}
