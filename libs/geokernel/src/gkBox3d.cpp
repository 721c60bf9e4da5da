/*
 * Frees a box tree's nodes through the shared tree helper, and writes a box to an open file as a
 * text STL solid of twelve triangles.
 */
#include "geokernel/gkBox3d.h"

#include "boxTree.h"
#include "stlFacet.h"

void C3DGeoAABBTree::clear()
{
    gk_detail::freeTree(root, leaves, leafCount);
}

bool writeBoxStl(const C3DAABB& box, FILE* f)
{
    const T3DVECF& lo = box.min;
    const T3DVECF& hi = box.max;
    // Corners 0 to 3 go round the bottom, and corner k + 4 lies directly above corner k. The facet
    // table below depends on this order to wind each triangle counter-clockwise seen from outside,
    // in agreement with its normal.
    const T3DVECF p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                          {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    static const struct {
        double normal[3];
        int facet[2][3];
    } faces[6] = {
        {{0, 0, -1}, {{3, 2, 1}, {1, 0, 3}}}, {{1, 0, 0}, {{1, 2, 6}, {6, 5, 1}}},
        {{0, 1, 0}, {{2, 3, 7}, {7, 6, 2}}},  {{-1, 0, 0}, {{3, 0, 4}, {4, 7, 3}}},
        {{0, -1, 0}, {{0, 1, 5}, {5, 4, 0}}}, {{0, 0, 1}, {{4, 5, 6}, {6, 7, 4}}},
    };
    std::fputs("solid Box\n", f);
    for (const auto& face : faces)
        for (const auto& t : face.facet)
            gk_detail::writeStlFacet(f, face.normal, p[t[0]], p[t[1]], p[t[2]]);
    std::fputs("endsolid Box\n", f);
    return true;
}
