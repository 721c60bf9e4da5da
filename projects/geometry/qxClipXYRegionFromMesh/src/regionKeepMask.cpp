/*
 * Decides for each triangle of a mesh whether it is kept, by its position against a region in the
 * xy plane and against a height. Both entry points share one template, which copies the region's x
 * and y and passes them to run. That checks the mesh, allocates the mask, rasterises the region on
 * a grid covering region and mesh, classifies the triangles and writes the mask last. Failures
 * travel as thrown status codes and become return values before they reach the C interface.
 */
#include "qxClipXYRegionFromMesh/clipMsh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "geokernel/gkStatus.h"
#include "geokernel/gkBox2d.h"
#include "regionRaster.h"

namespace {

using S = clipMshStatus::code;

// One of the filter's first two characters is '-' or the class; read up to the terminator.
bool passes(const char* filter, char cls)
{
    // The filter "io" passes 'i' and 'o' but not 'r'; in "ior" the third letter is not read.
    for (int k = 0; k < 2 && filter[k] != '\0'; ++k)
        if (filter[k] == '-' || filter[k] == cls)
            return true;
    return false;
}

// Grows box by the point; values that are not numbers leave it alone.
void include(double box[4], double x, double y)
{
    // The four tests are independent because a box starts inverted, at DBL_MAX and -DBL_MAX: the
    // first point has to set the lower and the upper bound at once.
    if (x < box[0])
        box[0] = x;
    if (y < box[1])
        box[1] = y;
    if (x > box[2])
        box[2] = x;
    if (y > box[3])
        box[3] = y;
}

// 'i', 'o', 'r' or '?' of one triangle against the raster.
char regionClass(const CRegionQuadtree& tree, int64_t size, const T3DVECF* corner[3])
{
    int64_t cx[3], cy[3];
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(corner[k]->x) || !std::isfinite(corner[k]->y))
            return '?';
        cx[k] = tree.cellX(corner[k]->x);
        cy[k] = tree.cellY(corner[k]->y);
    }
    // Rows are cut to the grid, since a coordinate below it gives -1 and one far above it a number
    // past the last row.
    const int64_t lowRow = std::max<int64_t>(0, std::min({cy[0], cy[1], cy[2]}));
    const int64_t highRow = std::min<int64_t>(size - 1, std::max({cy[0], cy[1], cy[2]}));
    if (highRow < lowRow)
        return '?';
    // Per row the leftmost and rightmost cell of the three edges' digital lines.
    std::vector<int64_t> lo(size_t(highRow - lowRow + 1), INT64_MAX), hi(lo.size(), INT64_MIN);
    // The edges use the same line routine as the region's boundary, so both are turned into cells
    // by one rule. Untouched rows keep lo above hi and are skipped by the scan.
    for (int k = 0; k < 3; ++k) {
        const int k1 = (k + 1) % 3;
        rasteriseLine(std::min(cx[k], size - 1), std::min(cy[k], size - 1), std::min(cx[k1], size - 1),
                      std::min(cy[k1], size - 1), [&](int64_t x, int64_t y) {
                          // A corner in row -1 puts line cells below the first kept row; without
                          // this test they would index outside lo and hi.
                          if (y < lowRow || y > highRow)
                              return;
                          lo[size_t(y - lowRow)] = std::min(lo[size_t(y - lowRow)], x);
                          hi[size_t(y - lowRow)] = std::max(hi[size_t(y - lowRow)], x);
                      });
    }
    // A block of the raster answers alike for all its cells: one question per block of a row, not
    // per cell, or a fine cell under a large triangle asks 10^11 times.
    bool inside = false, outside = false;
    // A triangle is convex, so the cells between lo and hi of a row are its interior. Boundary
    // cells of the region answer as inside: a triangle outside that shares one of them becomes
    // 'r', while one inside that touches the boundary stays 'i'.
    for (int64_t y = lowRow; y <= highRow; ++y)
        for (int64_t x = lo[size_t(y - lowRow)], last = 0; x <= hi[size_t(y - lowRow)]; x = last + 1) {
            (tree.cellInside(x, y, last) ? inside : outside) = true;
            if (inside && outside)
                return 'r';
        }
    return inside ? 'i' : outside ? 'o' : '?';
}

char heightClass(const T3DMESH& mesh, uint32_t t, double height)
{
    const uint32_t* c = mesh.triangles + 3 * size_t(t);
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2])
        return '\0';  // no class: a filter stops at its terminator, so only '-' takes it
    int above = 0, below = 0;
    for (int k = 0; k < 3; ++k) {
        const double z = mesh.vertices[c[k]].z;
        // A corner exactly at the height counts neither way: z values 5, 6 and 7 against height 5
        // give two above and none below, hence 'r'.
        above += z > height;
        below += z < height;
    }
    return above == 3 ? 'u' : below == 3 ? 'l' : 'r';
}

// The order of the checks decides which code a mesh with several defects gets. Index range is
// tested before a triangle is used to look up vertices.
void run(const T3DMESH& mesh, const std::vector<T2DVECF>& region, double cell, const char* regionFilter,
         double height, const char* heightFilter, uint8_t*& mask)
{
    if (!mesh.vertices)
        throw int(S::noVertexArray);
    if (!mesh.triangles)
        throw int(S::noTriangleArray);
    if (mesh.vertexCount == 0)
        throw int(S::noVertices);
    if (mesh.triangleCount == 0)
        throw int(S::noTriangles);
    if (!triangleIndicesInRange(mesh))
        throw int(S::vertexIndex);
    // mask refers to the caller's pointer, so the array stays reachable when a later step throws,
    // and the caller then has to release it with clrMem. The old pointer is overwritten without
    // being freed, and an earlier failure leaves it unchanged, so it should start as null.
    mask = static_cast<uint8_t*>(std::malloc(mesh.triangleCount));
    if (!mask)
        throw int(S::maskMemory);

    double regionBox[4] = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX}, meshBox[4] = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (const T2DVECF& p : region)
        include(regionBox, p.x, p.y);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
        include(meshBox, mesh.vertices[v].x, mesh.vertices[v].y);
    double box[4];
    box2dUnion(box, regionBox, meshBox);
    // The extra cell keeps points on the box's upper edges within the grid, whose upper limits are
    // exclusive; a region edge with an endpoint outside would be dropped.
    box2dInflate(box, &cell);
    TRegionGrid grid;
    if (!setUpRegionGrid(box, cell, grid))
        throw int(S::grid);

    CRegionQuadtree tree(grid);
    codeOnExhaustion(int(S::regionRaster), [&] {
        if (!tree.rasterise(region))
            throw int(S::regionRaster);
    });
    // The stages below carry separate status codes, so a caller can tell which one failed.
    std::vector<char> byRegion, byHeight;
    codeOnExhaustion(int(S::regionClasses), [&] {
        byRegion.resize(mesh.triangleCount);
        for (uint32_t t = 0; t < mesh.triangleCount; ++t) {
            const uint32_t* c = mesh.triangles + 3 * size_t(t);
            const T3DVECF* corner[3] = {&mesh.vertices[c[0]], &mesh.vertices[c[1]], &mesh.vertices[c[2]]};
            byRegion[t] = regionClass(tree, grid.size, corner);
        }
    });
    codeOnExhaustion(int(S::heightClasses), [&] {
        byHeight.resize(mesh.triangleCount);
        for (uint32_t t = 0; t < mesh.triangleCount; ++t)
            byHeight[t] = heightClass(mesh, t, height);
    });
    // Both filters have to pass: with region filter "ir" and height filter "u", a triangle classed
    // 'i' and 'r' gets 0. The mask is written only here, after the last step that can fail.
    for (uint32_t t = 0; t < mesh.triangleCount; ++t)
        mask[t] = passes(regionFilter, byRegion[t]) && passes(heightFilter, byHeight[t]) ? 1 : 0;
}

// Point stands for the polygon record, not for a single point. The pointers for cell, height and
// both filters are read without a null test.
template <class Point>
int32_t clip(const T3DMESH* mesh, const Point* region, const double* cell, const char* regionFilter,
             const double* height, const char* heightFilter, uint8_t** mask)
{
    try {
        std::vector<T2DVECF> points;
        // A region without points gives an empty list; the raster then finds no boundary cell,
        // which ends in the region raster code.
        for (uint32_t k = 0; region->points && k < region->count; ++k)
            points.push_back({region->points[k].x, region->points[k].y});
        run(*mesh, points, *cell, regionFilter, *height, heightFilter, *mask);
        return 0;
    } catch (int code) {
        return code;
    } catch (const std::bad_alloc&) {
        // Catches memory failures outside the coded stages, such as copying the region's points or
        // creating the tree's root.
        return int(S::regionRaster);
    }
}

}  // namespace

QXCLIPXYREGIONFROMMESH_API int32_t clipMsh2d(const T3DMESH* mesh, const T2DPOLY* region, const double* cell,
                                             const char* regionFilter, const double* height,
                                             const char* heightFilter, uint8_t** mask)
{
    return clip(mesh, region, cell, regionFilter, height, heightFilter, mask);
}

QXCLIPXYREGIONFROMMESH_API int32_t clipMsh3d(const T3DMESH* mesh, const T3DPOLY* region, const double* cell,
                                             const char* regionFilter, const double* height,
                                             const char* heightFilter, uint8_t** mask)
{
    return clip(mesh, region, cell, regionFilter, height, heightFilter, mask);
}

// Resetting the pointer makes a second call harmless, as freeing null does nothing. The mask
// argument itself must not be null.
QXCLIPXYREGIONFROMMESH_API int32_t clrMem(uint8_t** mask)
{
    std::free(*mask);
    *mask = nullptr;
    return 0;
}
