/*
 * Turns the cylinders found on a mesh into screw channels. Cylinders are grouped by channel,
 * sorted from the highest centre down, and each stack is then merged and cut by radius. Boundary
 * loops and contours follow in a second pass, because they must describe the cylinders that
 * remain. The channels keep a pointer to the mesh, which has to outlive them.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "screwChannel.h"

namespace ScrewChannelModule {

namespace {

// Merges neighbours of nearly equal radius and cuts the stack where it widens again.
void radiusPass(ScrewChannel& ch)
{
    // Needs at least one cylinder, sorted highest first. If merging leaves the radius near 2,
    // radii 2.00, 1.97, 1.50, 1.80 merge the first two, keep 1.50 and cut at 1.80.
    std::vector<Cylinder>& cyl = ch.cylinders;
    float v = cyl[0].radius();
    for (size_t k = 1; k < cyl.size();) {
        const float r = cyl[k].radius();
        if (std::fabs(r - v) <= 0.05f) {
            std::printf("Similar cylinder radii %.3f and %.3f -> Merging cylinders.\n", double(v), double(r));
            std::vector<uint32_t> faces = cyl[k - 1].faces;
            faces.insert(faces.end(), cyl[k].faces.begin(), cyl[k].faces.end());
            if (std::unique_ptr<Cylinder> merged = fitCylinders(*ch.mesh, std::move(faces), 0.01f)) {
                std::printf("Merged cylinder: z=%.3f r=%.3f\n", double(merged->centre().z), double(merged->radius()));
                // k stays put: the next cylinder slides into this slot and is compared with the
                // refitted radius.
                cyl.erase(cyl.begin() + std::ptrdiff_t(k));
                cyl[k - 1] = *merged;
                v = cyl[k - 1].radius();
            } else {
                std::printf("Error: Couldn't fit cylinder to merged face set. Keeping cylinders unmerged!\n");
                // v is left alone, so the next cylinder is still measured against the earlier
                // radius.
                ++k;
            }
        } else if (r < v) {
            v = r;
            ++k;
        } else {
            std::printf("Next cylinder has larger radius.\n");
            std::printf(" All further cylinders will be discarded.\n");
            cyl.resize(k);
            return;
        }
    }
}

}  // namespace

std::vector<ScrewChannel> detectScrewChannels(const TriMesh3& mesh)
{
    std::vector<ScrewChannel> channels;
    for (const Cylinder& c : findCylinders(mesh, 0.01f)) {
        // The first accepting channel takes the cylinder, so the grouping depends on the order in
        // which cylinders are found.
        auto home = std::find_if(channels.begin(), channels.end(),
                                 [&](const ScrewChannel& ch) { return ch.acceptsCylinder(c); });
        if (home == channels.end())
            channels.emplace_back(mesh, c);
        else
            home->cylinders.push_back(c);
    }
    for (ScrewChannel& ch : channels) {
        // Highest first; equal heights keep the order found.
        std::stable_sort(ch.cylinders.begin(), ch.cylinders.end(),
                         [](const Cylinder& l, const Cylinder& r) { return l.centre().z > r.centre().z; });
        std::printf("SC Cylinder z and radii: ");
        for (const Cylinder& c : ch.cylinders)
            std::printf("z=%.3f r=%.3f,   ", double(c.centre().z), double(c.radius()));
        std::printf("\n");
        radiusPass(ch);
    }
    for (ScrewChannel& ch : channels) {
        for (Cylinder& c : ch.cylinders)
            computeBoundaryLoops(c);
        // The emergence contour climbs from the abutment base, so the base comes first and a
        // channel without one gets no contour.
        ch.computeAbutmentBasis();
        if (!ch.abutmentBase.vertices.empty())
            ch.computeEmergenceContour();
    }
    return channels;
}

}  // namespace ScrewChannelModule
