/*
 * Converts, measures and frees point sequences and edge lists, and builds the adjacency tables
 * used to walk them. Polygon arrays and row matrices use new[] and delete[], while the adjacency
 * lists use malloc and calloc, so each needs its matching release function. The init functions
 * only overwrite fields; the clear and free functions release the arrays first. edgeAdjacency is
 * derived from vertexEdgeIncidence and hands out the same layout, so freeIncidenceLists serves
 * both.
 */
#include "edgePoly.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <new>

#include "geokernel/gkIncidence.h"

// Closes the sequence into a ring: 3 points give edges 0-1, 1-2, 2-0, and a single point gives
// 0-0. With no points the loop does not run, so the modulo by zero is not reached, and the arrays
// are empty but not null.
bool polyToEdgePoly(const T2DPOLY& in, T2DEPOLY& out)
{
    initEdgePoly(out);
    const uint32_t n = in.count;
    T2DVECF* pts = new (std::nothrow) T2DVECF[n];
    uint32_t* edges = new (std::nothrow) uint32_t[2 * size_t(n)];
    if (!pts || !edges) {
        delete[] pts;
        delete[] edges;
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        pts[i] = in.points[i];
        edges[2 * i] = i;
        edges[2 * i + 1] = (i + 1) % n;
    }
    out.points = pts;
    out.pointCount = n;
    out.edges = edges;
    out.edgeCount = n;
    return true;
}

bool copyPoly(const T2DPOLY& in, T2DPOLY& out)
{
    T2DVECF* pts = new (std::nothrow) T2DVECF[in.count];
    if (!pts)
        return false;
    std::copy(in.points, in.points + in.count, pts);
    // Earlier points of out are overwritten, not freed.
    out.points = pts;
    out.count = in.count;
    return true;
}

void initPoly(T2DPOLY& p) { p = T2DPOLY{nullptr, 0}; }

bool allocPoly(T2DPOLY& p, uint32_t n)
{
    p.count = n;
    p.points = new (std::nothrow) T2DVECF[n];
    return p.points != nullptr;
}

bool reversePoly(T2DPOLY& p)
{
    if (p.points)
        std::reverse(p.points, p.points + p.count);
    return true;
}

// The elements' points are freed only when count is given; without it just the outer array goes.
bool freePolyArray(T2DPOLY** array, uint32_t* count)
{
    if (!array || !*array)
        return false;
    for (uint32_t i = 0; count && i < *count; ++i) {
        delete[] (*array)[i].points;
        initPoly((*array)[i]);
    }
    delete[] *array;
    *array = nullptr;
    if (count)
        *count = 0;
    return true;
}

void initEdgePoly(T2DEPOLY& e) { e = T2DEPOLY{nullptr, 0, nullptr, 0, nullptr}; }

// Zeroing after the deletes means a second call only deletes null pointers.
void clearEdgePoly(T2DEPOLY& e)
{
    delete[] e.points;
    delete[] e.edges;
    delete[] e.edgeLabels;
    initEdgePoly(e);
}

bool freeEdgePolyArray(T2DEPOLY** array, uint32_t* count)
{
    if (!array || !*array)
        return false;
    for (uint32_t i = 0; count && i < *count; ++i)
        clearEdgePoly((*array)[i]);
    delete[] *array;
    *array = nullptr;
    if (count)
        *count = 0;
    return true;
}

bool reverseEdges(T2DEPOLY& e)
{
    if (!e.edges || e.edgeCount == 0)
        return false;
    for (uint32_t i = 0; i < e.edgeCount; ++i)
        std::swap(e.edges[2 * i], e.edges[2 * i + 1]);
    return true;
}

bool setEdgeLabels(T2DEPOLY& e, const int32_t* value)
{
    if (!e.points || !e.edges || e.pointCount == 0 || e.edgeCount == 0 || !value)
        return false;
    // An existing array is reused, which relies on it holding edgeCount entries.
    if (!e.edgeLabels) {
        e.edgeLabels = new (std::nothrow) int32_t[e.edgeCount];
        if (!e.edgeLabels)
            return false;
    }
    std::fill(e.edgeLabels, e.edgeLabels + e.edgeCount, *value);
    return true;
}

double polyArea(const T2DPOLY& p)
{
    if (!p.points || p.count <= 2)
        return 0.0;
    double sum = 0.0;
    for (uint32_t i = 0; i < p.count; ++i) {
        const T2DVECF& a = p.points[i];
        const T2DVECF& b = p.points[(i + 1) % p.count];
        // The cross products add up to twice the signed area, positive for counterclockwise order
        // with y up. The square (0,0), (1,0), (1,1), (0,1) sums 0 + 1 + 1 + 0 = 2, halved to 1.
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5 * sum;
}

// Takes the same sum edge by edge, so the order of edges does not matter but their directions do.
// An open chain lacks its closing term, so its value depends on where the origin lies.
double edgePolyArea(const T2DEPOLY& e)
{
    if (!e.points || !e.edges || e.edgeCount == 0)
        return 0.0;
    double sum = 0.0;
    for (uint32_t k = 0; k < e.edgeCount; ++k) {
        const T2DVECF& a = e.points[e.edges[2 * k]];
        const T2DVECF& b = e.points[e.edges[2 * k + 1]];
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5 * sum;
}

namespace {

// Compares exactly, without a tolerance; zero and NaN both give 0.
int8_t signOf(double v) { return int8_t((v > 0.0) - (v < 0.0)); }

}  // namespace

int8_t polyOrientation(const T2DPOLY& p) { return signOf(polyArea(p)); }
int8_t edgePolyOrientation(const T2DEPOLY& e) { return signOf(edgePolyArea(e)); }

// Mean of the vertices, not the centre of area, so closely spaced points pull it their way. The
// sum is kept apart from out, which may therefore be one of p's points. No points give (0, 0).
T2DVECF& polyCentroid(T2DVECF& out, const T2DPOLY& p)
{
    T2DVECF c{0.0, 0.0};
    if (p.points && p.count > 0) {
        for (uint32_t i = 0; i < p.count; ++i) {
            c.x += p.points[i].x;
            c.y += p.points[i].y;
        }
        c.x /= p.count;
        c.y /= p.count;
    }
    return out = c;
}

void polyBox(double out[4], const T2DPOLY& p)
{
    // Order is min x, min y, max x, max y. Without points these start values are returned, so each
    // minimum exceeds its maximum.
    double b[4] = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (uint32_t i = 0; p.points && i < p.count; ++i) {
        const T2DVECF& q = p.points[i];
        b[0] = q.x <= b[0] ? q.x : b[0];
        b[1] = q.y <= b[1] ? q.y : b[1];
        b[2] = q.x >= b[2] ? q.x : b[2];
        b[3] = q.y >= b[3] ? q.y : b[3];
    }
    std::memcpy(out, b, sizeof b);
}

int vertexEdgeIncidence(const uint32_t* pairs, uint32_t vertexCount, uint32_t edgeCount, uint32_t*** lists,
                        uint32_t** counts)
{
    // The kernel's point-segment lists; its codes folded into this routine's three:
    // -1 no pairs or a pair beyond the vertices, -2 the list heads, -3 the shared buffer.
    static constexpr int kStage[] = {0, -1, -2, -2, -3, -1};
    const T2DPSLG graph{nullptr, vertexCount, const_cast<uint32_t*>(pairs), edgeCount};
    TINCIDENCE inc;
    // The magnitude of rc picks the entry: -4 becomes -3. The outputs are written only on success.
    if (const int rc = pointSegmentIncidence(graph, inc))
        return kStage[-rc];
    *lists = inc.lists;
    *counts = inc.counts;
    return 0;
}

void freeIncidenceLists(uint32_t** lists, uint32_t* counts)
{
    TINCIDENCE inc{lists, counts};
    releaseIncidence(inc);
}

int edgeAdjacency(const uint32_t* pairs, uint32_t vertexCount, uint32_t edgeCount, uint32_t*** lists,
                  uint32_t** counts)
{
    uint32_t** inc = nullptr;
    uint32_t* incCount = nullptr;
    if (vertexEdgeIncidence(pairs, vertexCount, edgeCount, &inc, &incCount) != 0)
        return -1;
    const size_t slots = edgeCount ? edgeCount : 1;
    uint32_t* c = static_cast<uint32_t*>(std::calloc(slots, sizeof(uint32_t)));
    uint32_t** l = static_cast<uint32_t**>(std::malloc(sizeof(uint32_t*) * slots));
    if (!c || !l) {
        std::free(c);
        std::free(l);
        freeIncidenceLists(inc, incCount);
        return -2;
    }
    size_t total = 0;
    for (uint32_t i = 0; i < edgeCount; ++i)
        for (int end = 0; end < 2; ++end) {
            const uint32_t v = pairs[2 * i + end];
            // An edge that shares both vertices with i is counted at each end and so appears twice
            // in its list.
            for (uint32_t k = 0; k < incCount[v]; ++k)
                c[i] += inc[v][k] != i;
        }
    for (uint32_t i = 0; i < edgeCount; ++i)
        total += c[i];
    uint32_t* block = static_cast<uint32_t*>(std::calloc(total + 1, sizeof(uint32_t)));
    if (!block) {
        std::free(c);
        std::free(l);
        freeIncidenceLists(inc, incCount);
        return -3;
    }
    size_t at = 0;
    for (uint32_t i = 0; i < edgeCount; ++i) {
        // For the path 0-1, 1-2, 2-3 the counts 1, 2, 1 give offsets 0, 1, 3. Each count restarts
        // at 0 as fill position, so the filling loop must apply the same test as the counting
        // loop.
        l[i] = block + at;
        at += c[i];
        c[i] = 0;
    }
    // Without edges nothing else sets l[0], and the block could not be reached for release.
    if (edgeCount == 0)
        l[0] = block;
    for (uint32_t i = 0; i < edgeCount; ++i)
        for (int end = 0; end < 2; ++end) {
            const uint32_t v = pairs[2 * i + end];
            for (uint32_t k = 0; k < incCount[v]; ++k)
                if (inc[v][k] != i)
                    l[i][c[i]++] = inc[v][k];
        }
    freeIncidenceLists(inc, incCount);
    *lists = l;
    *counts = c;
    return 0;
}

// Returns row pointers into one uninitialised block: with a = 4 and b = 8, three rows start at
// bytes 0, 32 and 64.
void** allocRowMatrix(uint32_t rows, size_t a, size_t b)
{
    void** p = new (std::nothrow) void*[rows ? rows : 1];
    char* block = new (std::nothrow) char[rows * a * b + 1];
    if (!p || !block) {
        delete[] p;
        delete[] block;
        return nullptr;
    }
    for (uint32_t i = 0; i < rows; ++i)
        p[i] = block + i * a * b;
    if (rows == 0)
        p[0] = block;
    return p;
}

// Expects rows[0] to point still at the start of the block, which is why allocRowMatrix sets it
// even for zero rows.
void freeRowMatrix(void** rows)
{
    if (!rows)
        return;
    delete[] static_cast<char*>(rows[0]);
    delete[] rows;
}
