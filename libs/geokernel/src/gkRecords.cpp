/*
 * Sets up, allocates and frees plain geometry records that hold raw C arrays and their counts. The
 * init functions only zero a record, while the release functions free its arrays and then zero it,
 * so releasing twice is harmless. The alloc functions also start by zeroing, so a record that
 * still owns arrays must be released first. Running out of memory throws, whereas empty or
 * inconsistent input makes allocGraph and contoursToGraph return false.
 */
#include "geokernel/gkRecords.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// C runtime allocation that reports failure like operator new.
template <class T>
T* allocItems(uint32_t count)
{
    // malloc may return null for zero bytes, which would throw below, so callers ask only for
    // counts above zero.
    void* p = std::malloc(sizeof(T) * static_cast<size_t>(count));
    if (!p)
        throw std::bad_alloc();
    return static_cast<T*>(p);
}

template <class R>
void zero(R& r)
{
    // All-zero bytes are the empty state, with null pointers and zero counts, so R must be a plain
    // struct.
    std::memset(static_cast<void*>(&r), 0, sizeof(R));
}

template <class L>
void releasePolys(L& l)
{
    if (l.items) {
        for (uint32_t i = 0; i < l.count; ++i) {
            std::free(l.items[i].points);
            zero(l.items[i]);
        }
        std::free(l.items);
    }
    zero(l);
}

template <class R>
void releasePlain(R& r)
{
    std::free(r.items);
    zero(r);
}

}  // namespace

void initMesh(T3DMESH& m) { zero(m); }
void initGraph(T2DPSLG& g) { zero(g); }
void initGraph(T3DPSLG& g) { zero(g); }
void initArray(T2DPOLY& a) { zero(a); }
void initArray(T3DPOLY& a) { zero(a); }
void initArray(T2DPOLYLIST& a) { zero(a); }
void initArray(T3DPOLYLIST& a) { zero(a); }
void initArray(T3DSGMLIST& a) { zero(a); }
void initIdxList(TIDXLIST& l) { zero(l); }
void initIdxList(TIDXLISTS& l) { zero(l); }
void initIdxList(TINCIDENCE& l) { zero(l); }

void releaseMesh(T3DMESH& m)
{
    std::free(m.vertices);
    std::free(m.triangles);
    zero(m);
}

void releaseGraph(T2DPSLG& g)
{
    std::free(g.points);
    std::free(g.pairs);
    zero(g);
}

void releaseGraph(T3DPSLG& g)
{
    std::free(g.points);
    std::free(g.pairs);
    zero(g);
}

void releasePolyList(T2DPOLYLIST& l) { releasePolys(l); }
void releasePolyList(T3DPOLYLIST& l) { releasePolys(l); }

void releaseIdxLists(TIDXLISTS& l)
{
    if (l.items) {
        for (uint32_t i = 0; i < l.count; ++i)
            releaseIdxList(l.items[i]);
        std::free(l.items);
    }
    zero(l);
}

void releaseIdxList(TIDXLIST& l) { releasePlain(l); }

void releaseArray(T2DPOLY& a)
{
    std::free(a.points);
    zero(a);
}

void releaseArray(T3DPOLY& a)
{
    std::free(a.points);
    zero(a);
}

// Frees only the outer array and leaves each polygon's points alone, unlike releasePolyList.
void releaseArray(T2DPOLYLIST& a) { releasePlain(a); }
void releaseArray(T3DPOLYLIST& a) { releasePlain(a); }
void releaseArray(T3DSGMLIST& a) { releasePlain(a); }

void releaseIncidence(TINCIDENCE& inc)
{
    // All rows share one block that starts at lists[0], so it must be freed while lists can still
    // be read.
    if (inc.lists)
        std::free(inc.lists[0]);
    std::free(inc.counts);
    std::free(inc.lists);
    zero(inc);
}

bool allocGraph(T2DPSLG& g, uint32_t pointCount, uint32_t segmentCount)
{
    zero(g);
    if (pointCount > 0)
        g.points = allocItems<T2DVECF>(pointCount);
    if (segmentCount > 0) {
        try {
            g.pairs = allocItems<uint32_t>(2 * segmentCount);
        } catch (...) {
            // The caller sees only the exception, so the points array made above is freed before
            // rethrowing.
            releaseGraph(g);
            throw;
        }
    }
    if (!g.points || !g.pairs)
        return false;  // the one array made, if any, stays for releaseGraph
    g.pointCount = pointCount;
    g.segmentCount = segmentCount;
    return true;
}

bool allocSgmArray(T3DSGMLIST& a, uint32_t count)
{
    zero(a);
    if (count > 0) {
        a.items = allocItems<T3DSGM>(count);
        a.count = count;
    }
    return true;
}

bool allocIdxList(TIDXLIST& l, uint32_t capacity)
{
    zero(l);
    if (capacity > 0) {
        l.items = allocItems<uint32_t>(capacity);
        l.capacity = capacity;
    }
    return true;
}


namespace {

// Points a contour contributes to its ring, 0 when it is skipped.
uint32_t ringSize(const T2DPOLY& c)
{
    if (c.count < 3)
        return 0;
    // A closing point that repeats the first is dropped: a square given as five points counts 4.
    return equal2d(c.points[0], c.points[c.count - 1]) ? c.count - 1 : c.count;
}

}  // namespace

bool triangleIndicesInRange(const T3DMESH& m)
{
    // The 64-bit product cannot wrap, and a mesh with zero triangles passes without its array
    // being read.
    for (uint64_t k = 0; k < 3 * uint64_t(m.triangleCount); ++k)
        if (m.triangles[k] >= m.vertexCount)
            return false;
    return true;
}

bool contoursToGraph(const T2DPOLYLIST& contours, T2DPSLG& graph)
{
    initGraph(graph);
    if (contours.count > 0 && !contours.items)
        return false;
    uint64_t total = 0;
    for (uint32_t i = 0; i < contours.count; ++i) {
        const T2DPOLY& c = contours.items[i];
        if (c.count >= 3 && !c.points)
            return false;  // a counted contour without points is broken input
        total += ringSize(c);
    }
    // Indices are 32-bit and each segment stores two of them.
    if (total > UINT32_MAX / 2)
        return false;
    const uint32_t n = static_cast<uint32_t>(total);
    if (!allocGraph(graph, n, n))
        return false;
    uint32_t k = 0;
    for (uint32_t i = 0; i < contours.count; ++i) {
        const T2DPOLY& c = contours.items[i];
        const uint32_t m = ringSize(c);
        for (uint32_t j = 0; j < m; ++j) {
            graph.points[k + j] = c.points[j];
            graph.pairs[2 * (k + j)] = k + j;
            // The last point links back to the ring's start. A triangle and then a square give
            // 0-1, 1-2, 2-0 and, with k at 3, 3-4, 4-5, 5-6, 6-3.
            graph.pairs[2 * (k + j) + 1] = (j + 1 < m) ? k + j + 1 : k;
        }
        k += m;
    }
    return true;
}
