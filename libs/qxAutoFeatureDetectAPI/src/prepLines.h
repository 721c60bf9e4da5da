// The preparation-line finder: start pairs on sharp convex creases, strips
// walked from them, and the choice among the loops found.
#pragma once

#include <vector>

#include "screwChannel.h"
#include "stripWalk.h"

namespace afd {

struct StartPair
{
    uint32_t e, f;  // f the larger face index
    float score;
};

struct LoopCandidate
{
    MeshLoop loop;  // closed
    std::vector<uint32_t> region;
};

// 1 flat, 0 once the angle is pi/2 away from flat.
float flatness(float a);
// 1 for a right-angled ridge, 0 at or below flat and at 2 pi.
float sharpness(float a);

// Pairs of every 41st face and its neighbours straddling a crease, best first (equal scores
// in the order found).
std::vector<StartPair> findStartPairs(const TriMesh3& mesh);
std::vector<MeshLoop> findLoops(const TriMesh3& mesh, const std::vector<ScrewChannelModule::ScrewChannel>& channels);
// Of two loops whose centroids lie within one's radius, drops the one with the larger
// region (overlapping regions) or the larger upward area (disjoint ones).
std::vector<LoopCandidate> removeOverlappingLoops(std::vector<LoopCandidate> candidates);
// Keeps, of the loops around each channel, only the lowest below the channel's reference
// height; loops away from all channels come first.
std::vector<LoopCandidate> filterByScrewChannels(const std::vector<ScrewChannelModule::ScrewChannel>& channels,
                                                 std::vector<LoopCandidate> candidates);
// 1 when the region is steep enough and rises above the loop's top, else 2.
int32_t classifyLoop(const TriMesh3& mesh, const MeshLoop& loop, const std::vector<uint32_t>& region);

}  // namespace afd
