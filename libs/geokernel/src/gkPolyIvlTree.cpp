/*
 * Builds interval trees over the y ranges of polygon edges, then uses them to tell where a point
 * lies and which edges overlap a band of y values. Both tree classes go through buildInto,
 * walkTree and releaseIvl and differ in the width of their node positions. A walk counts edges to
 * the left and right of the point, and locate turns the parity of the two counts into its answer.
 */
#include "geokernel/gkPolyIvlTree.h"

#include <cfloat>
#include <cstring>
#include <new>

#include "geokernel/gkRecords.h"
#include "idxAppend.h"
#include "polyIvlCore.h"
#include "spareBlock.h"

namespace {

// The records and the nodes share one block, with its size and whether every
// edge end is ordinary (a byte at kOrdinary) in front of the records; the
// working room is a second block, handed back after the build.
constexpr size_t kHead = 16;
constexpr size_t kOrdinary = 8;

bool ordinaryEnds(const T2DVECF* pts, const uint32_t* edges, int64_t n)
{
    for (int64_t i = 0; i < 2 * n; ++i)
        if (!gk_detail::ordinaryCoordinate(pts[edges[i]].x) || !gk_detail::ordinaryCoordinate(pts[edges[i]].y))
            return false;
    return true;
}

template <class Pos>
[[gnu::cold, gnu::noinline]] char guardedWalk(const TPolyIvlNode<Pos>* root, const TIvlEndpoint* endpoints,
                                              const T2DVECF* pts, const uint32_t* edges, const T2DVECF& p,
                                              int64_t& leftCount, int64_t& rightCount)
{
    return gk_detail::walkPolyIvl<Pos, true>(root, endpoints, pts, edges, p, leftCount, rightCount);
}

// The walk of a tree: guarded unless every edge end and p are ordinary.
template <class Pos>
char walkTree(const TPolyIvlNode<Pos>* root, const TIvlEndpoint* endpoints, const T2DVECF* pts,
              const uint32_t* edges, const T2DVECF& p, int64_t& leftCount, int64_t& rightCount)
{
    // The flag sits at 8 - 16 = -8 bytes from the first record; the casts keep that difference
    // signed. Without endpoints there is no header to read.
    if (endpoints && !(reinterpret_cast<const char*>(endpoints)[int64_t(kOrdinary) - int64_t(kHead)] != 0 &&
                       gk_detail::ordinaryCoordinate(p.x) && gk_detail::ordinaryCoordinate(p.y)))
        return guardedWalk(root, endpoints, pts, edges, p, leftCount, rightCount);
    return gk_detail::walkPolyIvl<Pos, false>(root, endpoints, pts, edges, p, leftCount, rightCount);
}

template <class Pos>
size_t keptBytes(int64_t n)
{
    // Two records and one node are reserved per edge. The asserted alignments let the nodes follow
    // the records with no padding.
    static_assert(kHead % alignof(TIvlEndpoint) == 0 && sizeof(TIvlEndpoint) % alignof(TPolyIvlNode<Pos>) == 0);
    return kHead + size_t(n) * (2 * sizeof(TIvlEndpoint) + sizeof(TPolyIvlNode<Pos>));
}

// Hands the block of endpoints (from buildInto) back; the nodes go with it.
void releaseIvl(TIvlEndpoint* endpoints)
{
    if (!endpoints)
        return;
    char* raw = reinterpret_cast<char*>(endpoints) - kHead;
    size_t bytes;
    std::memcpy(&bytes, raw, sizeof bytes);
    gk_detail::giveSpareBlock(raw, bytes);
}

template <class Pos>
bool buildInto(TIvlEndpoint*& endpoints, TPolyIvlNode<Pos>*& root, const T2DVECF* pts, const uint32_t* edges,
               int64_t n)
{
    if (n == 0)
        return true;
    // Allocation failures end the build with false; the owner's clear
    // hands back what was hung on endpoints.
    try {
        size_t bytes = 0;
        char* raw = static_cast<char*>(gk_detail::takeSpareBlock(keptBytes<Pos>(n), bytes));
        // releaseIvl reads this size back when it returns the block.
        std::memcpy(raw, &bytes, sizeof bytes);
        raw[kOrdinary] = char(ordinaryEnds(pts, edges, n));
        // Set before the second request: if that one throws, clear can still find the first block
        // through endpoints.
        endpoints = reinterpret_cast<TIvlEndpoint*>(raw + kHead);
        auto* pool = reinterpret_cast<TPolyIvlNode<Pos>*>(endpoints + 2 * n);

        const size_t workBytes = size_t(n) * (2 * sizeof(TIvlEndpoint) + sizeof(gk_detail::TYKey) + 1);
        size_t workGot = 0;
        char* work = static_cast<char*>(gk_detail::takeSpareBlock(workBytes, workGot));
        gk_detail::TPolyIvlWork w{reinterpret_cast<TIvlEndpoint*>(work), nullptr, nullptr};
        w.keys = reinterpret_cast<gk_detail::TYKey*>(w.scratch + 2 * n);
        w.leaving = reinterpret_cast<uint8_t*>(w.keys + n);
        std::memset(w.leaving, 0, size_t(n));
        gk_detail::buildPolyIvl<Pos>(root, endpoints, pool, w, pts, edges, n);
        gk_detail::giveSpareBlock(work, workGot);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

bool C2DPolyIvlTree::build(const T2DPSLG& graph)
{
    return build(graph.points, graph.pairs, graph.segmentCount);
}

bool C2DPolyIvlTree::build(const T2DVECF* pts, const uint32_t* edgePairs, uint32_t edgeCount)
{
    // The old tree goes first, so a refused build leaves an empty tree.
    clear();
    if (!pts || !edgePairs)
        return false;
    if (!buildInto<int32_t>(endpoints, root, pts, edgePairs, edgeCount)) {
        clear();
        return false;
    }
    // Only the pointers are kept, so both arrays must outlive the tree unchanged.
    points = pts;
    edges = edgePairs;
    return true;
}

char C2DPolyIvlTree::walk(const T2DVECF& p, int64_t& leftCount, int64_t& rightCount) const
{
    return walkTree(root, endpoints, points, edges, p, leftCount, rightCount);
}

double C2DPolyIvlTree::locate(const T2DVECF& p) const
{
    // A build with no edges succeeds and leaves root null, so it also ends here.
    if (!root)
        return DBL_MAX;
    int64_t left = 0, right = 0;
    if (walk(p, left, right) == 'v')
        return 0.0;
    // Differing parity marks a point on an edge. Otherwise odd means inside: the middle of a
    // square has one edge on each side and gives -1, while a point to its right has two on the
    // left, none on the right, and gives 1. The result is a side, not a distance.
    if ((left & 1) != (right & 1))
        return 0.0;
    return (right & 1) ? -1.0 : 1.0;
}

void C2DPolyIvlTree::clear()
{
    releaseIvl(endpoints);
    root = nullptr;
    endpoints = nullptr;
    points = nullptr;
    edges = nullptr;
}

bool CEdgeIvlTree::build(const T2DPSLG& g)
{
    clear();
    if (!g.points || g.pointCount == 0 || !g.pairs || g.segmentCount == 0)
        return false;
    if (!buildInto<int64_t>(endpoints, root, g.points, g.pairs, g.segmentCount)) {
        clear();
        return false;
    }
    graph = g;
    return true;
}

namespace {

// Each level holds at most half of its parent's edges below and above the
// split, so the recursion stays shallow.
bool collectFrom(const TPolyIvlNode<int64_t>* node, const TIvlEndpoint* rec, double ylo, double yhi,
                 TIDXLIST& list)
{
    bool stored = true;
    // The append stands before && so that later edges are still tried after one fails, while
    // stored stays false.
    auto take = [&](int64_t k) { stored = appendIdx(list, uint32_t(rec[k].edge)) && stored; };
    while (node) {
        if (yhi < node->split) {
            // Edges at a node span its split, so for a band below it only their lower ends matter.
            // These ascend from aStart: with yhi 3 and lower ends 0, 2, 4 the first two are taken
            // and the scan stops.
            for (int64_t k = node->aStart; k <= node->end && rec[k].y <= yhi; ++k)
                take(k);
            node = node->left;
        } else if (node->split < ylo) {
            // The mirror case: the upper ends lie before aStart and are read from the largest
            // down.
            for (int64_t k = node->aStart - 1; k >= node->start && rec[k].y >= ylo; --k)
                take(k);
            node = node->right;
        } else {
            // The band contains the split, so all edges here overlap and both subtrees may hold
            // more.
            for (int64_t k = node->start; k < node->aStart; ++k)
                take(k);
            stored = collectFrom(node->left, rec, ylo, yhi, list) && stored;
            node = node->right;
        }
    }
    return stored;
}

}  // namespace

bool CEdgeIvlTree::collectOverlapping(double ylo, double yhi, TIDXLIST& list) const
{
    // An empty tree adds nothing and returns true.
    return collectFrom(root, endpoints, ylo, yhi, list);
}

char CEdgeIvlTree::walk(const T2DVECF& p, int64_t& leftCount, int64_t& rightCount) const
{
    return walkTree(root, endpoints, graph.points, graph.pairs, p, leftCount, rightCount);
}

char CEdgeIvlTree::locate(const T2DVECF& p) const
{
    if (!root)
        return '?';
    int64_t left = 0, right = 0;
    if (walk(p, left, right) == 'v')
        return 'v';
    if ((left & 1) != (right & 1))
        return 'e';
    return (right & 1) ? 'i' : 'o';
}

void CEdgeIvlTree::clear()
{
    releaseIvl(endpoints);
    root = nullptr;
    // These two are plain arrays for delete[], which accepts null; endpoints has a header in front
    // and must go through releaseIvl.
    delete[] scratch;
    delete[] positions;
    endpoints = scratch = nullptr;
    positions = nullptr;
    graph = T2DPSLG{};
}
