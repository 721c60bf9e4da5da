/*
 * Feeds lists of made-up devices through decideDevice and compares the step answered for each
 * device, and the device chosen last, with what is expected. No OpenCL device is needed, since
 * type, estimate, build result and vendor preference are plain values. One deviceChoice carries
 * the best so far from call to call, so the order of a list is part of each case. A last test pins
 * the arithmetic of the performance estimate.
 */
#include <gtest/gtest.h>

#include <vector>
#include "deviceChoice.h"
#include "qxCompute/qxComputeOpenCL.h"

namespace {

using namespace qxCompute;

struct device {
    const char* name;
    uint64_t type;
    uint32_t estimate;
    bool compiles, preferred;
};

// Runs the rule over devices in order; answers the name chosen last and each device's step.
std::vector<choiceStep> run(const std::vector<device>& devices, const char*& chosen, uint64_t accepted = 4) {
    deviceChoice c;
    std::vector<choiceStep> steps;
    chosen = "";
    for (const auto& d : devices) {
        steps.push_back(decideDevice(c, d.type, d.estimate, accepted, [&] { return d.compiles; }, [&] { return d.preferred; }));
        if (steps.back() == choiceStep::chosen) chosen = d.name;
    }
    return steps;
}

using S = choiceStep;

TEST(DeviceChoice, Cases) {
    // Type 5 is 4 | 1: it shares bit 4 with the accepted mask and is still refused, so a plain
    // test for a common bit would fail the second case.
    struct { const char* what; std::vector<device> devices; const char* chosen; std::vector<S> steps; } cases[] = {
        {"CPU only", {{"cpu", 2, 1000, true, false}}, "", {S::notAccepted}},
        {"GPU and default bit is no GPU", {{"g", 5, 1000, true, false}}, "", {S::notAccepted}},
        {"equal estimates: the first stays", {{"a", 4, 500, true, true}, {"b", 4, 500, true, true}}, "a", {S::chosen, S::notBetter}},
        {"estimate 0 never chosen", {{"z", 4, 0, true, false}}, "", {S::notBetter}},
        {"build fails", {{"f", 4, 900, false, true}, {"o", 4, 10, true, false}}, "o", {S::notCompilable, S::chosen}},
        {"other vendor first, then preferred ones",
         {{"other", 4, 1000, true, false}, {"nv", 4, 800, true, true}, {"amd", 4, 1200, true, true}, {"big", 4, 5000, true, false}},
         "amd", {S::chosen, S::notBetter, S::chosen, S::skipped}},
        {"a larger preferred one replaces", {{"nv", 4, 100, true, true}, {"amd", 4, 200, true, true}}, "amd", {S::chosen, S::chosen}},
    };
    for (const auto& c : cases) {
        const char* chosen = nullptr;
        EXPECT_EQ(run(c.devices, chosen), c.steps) << c.what;
        EXPECT_STREQ(chosen, c.chosen) << c.what;
    }
    const char* chosen = nullptr;
    // The mask 4 | 2 accepts type 2, which the first case above refuses under the default mask 4.
    run({{"cpu", 2, 10, true, false}}, chosen, 4 | 2);
    EXPECT_STREQ(chosen, "cpu") << "the setting lets a CPU stand in";
}

TEST(DeviceChoice, EstimateWrapsIn32Bits) {
    qxCompute::ComputeApiOpenCL::DeviceInfo info;
    // 0x10000 * 0x10001 is 0x100010000; the low 32 bits that remain are 0x10000.
    info.maxClockFrequency = 0x10000;
    info.maxComputeUnits = 0x10001;
    EXPECT_EQ(info.performanceEstimate(), 0x10000u);
}

} // namespace
