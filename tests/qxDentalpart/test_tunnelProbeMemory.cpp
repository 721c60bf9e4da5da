// A tunnel probe going away while memory runs out: a program of its own, as it replaces
// operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include "noMemory.h"
#include "tunnelMeshes.h"
#include "tunnelProbe.h"

namespace {

// A screw-channel worker that fails for want of memory unwinds through its probes, which hand
// their tables back to the spares: that must not end the host.
int dropProbeWithoutMemory() {
    const qxGeo::mesh3d mesh = tunnels::tunnelBlock(tunnels::straightTunnel());
    {
        qxdental::detail::lineProbe probe(mesh, {0, 0, 5}, {0, 0, 1}, 3.0, 0.1);
        double lo = 0, hi = 0;
        if (!probe.nearExtent(lo, hi)) return 10;
        testSupport::noMemory = true;
    }
    testSupport::noMemory = false;
    return 0;
}

TEST(TunnelProbeDeathTest, GoesAwayWithoutMemoryWithoutEndingTheHost) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(dropProbeWithoutMemory()), ::testing::ExitedWithCode(0), "");
}

} // namespace
