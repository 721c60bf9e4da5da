/*
 * Picks the triangles of a mesh that lie inside, outside or across a set of contours seen from
 * above, and returns their indices. run turns the contours into a graph and an interval tree,
 * gives each triangle a class letter and gathers the wanted classes. It then copies either the
 * whole selection or one connected piece of it, the pieces being ranked by height. Failures travel
 * as thrown int codes up to clp_msh, which empties the result and returns the code. A filled
 * result belongs to the caller until clr_set frees it.
 */
#include "qxClipping3dMesh/clpMsh.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "clipClassify.h"
#include "clipComponents.h"
#include "geokernel/gkStatus.h"
#include "geokernel/gkBitVector.h"
#include "geokernel/gkInCircle.h"
#include "geokernel/gkPredicates.h"

namespace {

using S = clpMshStatus::code;

// Frees the list on every way out of run, including the throws that follow its allocation.
struct ownedList
{
    TIDXLIST list{};
    ~ownedList() { releaseIdxList(list); }
};

// The result gets a C-heap copy of items (nothing for an empty list).
void give(TIDXSET& result, const uint32_t* items, size_t count)
{
    if (count == 0)
        return;
    // The new block is made before the old one is freed, so if malloc fails the earlier copy still
    // belongs to result and clr_set can free it.
    auto* copy = static_cast<uint32_t*>(std::malloc(count * sizeof(uint32_t)));
    if (!copy)
        throw int(S::resultMemory);
    std::memcpy(copy, items, count * sizeof(uint32_t));
    std::free(result.items);
    result.items = copy;
    result.count = uint32_t(count);
}

// Position of each choice letter in the ordered pieces, or -1 when it does not apply.
long pickFor(char letter, size_t pieces)
{
    // Pieces are ordered highest first, so with three pieces 'l' gives 2, the lowest. '2' needs at
    // least three pieces. With a single piece every letter gives -1, which leaves the result empty
    // although the call succeeds.
    switch (letter) {
    case 'l': return pieces >= 2 ? long(pieces) - 1 : -1;
    case 't':
    case '0': return pieces >= 2 ? 0 : -1;
    case '1': return pieces >= 2 ? 1 : -1;
    default: return size_t(letter - '0') < pieces ? letter - '0' : -1;  // '2' to '6'
    }
}

void run(const T3DMESH& mesh, const T3DPOLYSET& contours, const char* classes, const char* choice, TIDXSET& result)
{
    // The exact orientation tests need their constants set up before the first predicate runs.
    exactinit();
    // The incoming pointer is overwritten, not freed. From here on it is null or a block made by
    // give, so clr_set can free it after any throw.
    result.items = nullptr;
    result.count = 0;

    TContourGraph graph;
    codeOnExhaustion(int(S::shortContour), [&] {
        for (uint32_t p = 0; contours.items && p < contours.count; ++p) {
            const T3DPOLY& poly = contours.items[p];
            if (!poly.points || poly.count < 3)
                throw int(S::shortContour);
            graph.addPolygon(
                true, poly.count, [&](uint32_t i) { return T2DVECF{poly.points[i].x, poly.points[i].y}; },
                [&](uint32_t last) {
                    // The closing test also compares z, though the graph takes only x and y: a
                    // last point above the first one is not reported as a repeat of it.
                    const T3DVECF &a = poly.points[last], &b = poly.points[0];
                    return a.x == b.x && a.y == b.y && a.z == b.z;
                });
        }
    });

    if (!mesh.vertices)
        throw int(S::noVertexArray);
    if (!mesh.triangles)
        throw int(S::noTriangleArray);
    if (mesh.triangleCount == 0)
        throw int(S::noTriangles);
    // Must pass before the loops below and the component split, which index the vertices without
    // further checks.
    if (!triangleIndicesInRange(mesh))
        throw int(S::vertexIndex);

    std::vector<char> cls;
    codeOnExhaustion(int(S::classArray), [&] { cls.resize(mesh.triangleCount); });
    CEdgeIvlTree tree;
    const T2DPSLG view = graph.view();
    if (!tree.build(view))
        throw int(S::contourTree);
    // classifyTriangle needs room for every contour edge, and the selection can hold at most every
    // triangle once.
    ownedList candidates, selection;
    if (view.segmentCount == 0 || !allocIdxList(candidates.list, view.segmentCount))
        throw int(S::candidateList);
    if (!allocIdxList(selection.list, mesh.triangleCount))
        throw int(S::selectionList);

    codeOnExhaustion(int(S::candidateList), [&] {
        for (uint32_t t = 0; t < mesh.triangleCount; ++t) {
            const uint32_t* c = mesh.triangles + 3 * size_t(t);
            const T2DVECF a{mesh.vertices[c[0]].x, mesh.vertices[c[0]].y};
            const T2DVECF b{mesh.vertices[c[1]].x, mesh.vertices[c[1]].y};
            const T2DVECF d{mesh.vertices[c[2]].x, mesh.vertices[c[2]].y};
            cls[t] = classifyTriangle(tree, a, b, d, candidates.list);
        }
    });

    CBitVector bits;
    if (!bits.resize(mesh.triangleCount))
        throw int(S::bitVector);
    // A triangle has one class letter, so it is appended at most once and the list stays
    // ascending. The list serves the plain copy, the bits serve the component split.
    for (uint32_t t = 0; t < mesh.triangleCount; ++t)
        for (char letter : {'i', 'o', 'r'})
            if (std::strchr(classes, letter) && cls[t] == letter) {
                selection.list.items[selection.list.count++] = t;
                bits.set(t);
            }
    if (bits.count() == 0)
        throw int(S::noneSelected);
    // 'a' overrides all other letters in choice.
    if (std::strchr(choice, 'a')) {
        give(result, selection.list.items, selection.list.count);
        return;
    }

    std::vector<std::vector<uint32_t>> pieces;
    codeOnExhaustion(int(S::components), [&] {
        if (!splitIntoComponents(mesh, bits, pieces))
            throw int(S::components);
        sortComponentsByHeight(mesh, pieces);
    });
    // The order of this list decides, not the order within choice: each give replaces the one
    // before. With "1t" and three pieces, 't' copies piece 0 and '1' then replaces it with piece
    // 1.
    for (char letter : {'l', 't', '0', '1', '2', '3', '4', '5', '6'}) {
        const long at = std::strchr(choice, letter) ? pickFor(letter, pieces.size()) : -1;
        if (at >= 0)
            give(result, pieces[size_t(at)].data(), pieces[size_t(at)].size());
    }
}

}  // namespace

QXCLIPPING3DMESH_API int32_t clp_msh(const T3DMESH* mesh, const T3DPOLYSET* contours, const char* classes,
                                     const char* choice, TIDXSET* result)
{
    try {
        run(*mesh, *contours, classes, choice, *result);
        return 0;
    } catch (int code) {
        clr_set(result);
        return code;
    } catch (...) {
        clr_set(result);
        return int(S::resultMemory);
    }
}

QXCLIPPING3DMESH_API int32_t clr_set(TIDXSET* set)
{
    // Freeing null does nothing, so clearing a set twice is harmless.
    std::free(set->items);
    set->items = nullptr;
    set->count = 0;
    return 0;
}
