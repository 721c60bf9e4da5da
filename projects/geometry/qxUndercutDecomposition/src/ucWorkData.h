// Small owners for the working data of one computation: C-heap arrays and
// kernel records released on every path.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geokernel/gkRecords.h"
#include "geokernel/gkVector.h"

template <class T>
struct CHeapArray
{
    T* p = nullptr;
    CHeapArray() = default;
    CHeapArray(const CHeapArray&) = delete;
    CHeapArray& operator=(const CHeapArray&) = delete;
    ~CHeapArray() { std::free(p); }
    // False when the C heap refuses.
    bool alloc(size_t n)
    {
        std::free(p);
        p = static_cast<T*>(std::malloc(sizeof(T) * (n ? n : 1)));
        return p != nullptr;
    }
    T& operator[](size_t i) { return p[i]; }
    const T& operator[](size_t i) const { return p[i]; }
};

struct CGraph2d
{
    T2DPSLG g{};
    ~CGraph2d() { releaseGraph(g); }
};

struct CGraph3d
{
    T3DPSLG g{};
    ~CGraph3d() { releaseGraph(g); }
};

struct CPolyList3d
{
    T3DPOLYLIST l{};
    ~CPolyList3d() { releasePolyList(l); }
};

struct CIncidenceOwner
{
    TINCIDENCE inc{};
    ~CIncidenceOwner() { releaseIncidence(inc); }
};

struct CIdxListOwner
{
    TIDXLIST l{};
    ~CIdxListOwner() { releaseIdxList(l); }
};

struct CIdxListsOwner
{
    TIDXLISTS l{};
    ~CIdxListsOwner() { releaseIdxLists(l); }
};

inline const T3DVECF& cornerOf(const T3DMESH& m, uint32_t t, int k)
{
    return m.vertices[m.triangles[3 * size_t(t) + k]];
}

inline T3DVECF centroidOf(const T3DMESH& m, uint32_t t)
{
    const T3DVECF& a = cornerOf(m, t, 0);
    const T3DVECF& b = cornerOf(m, t, 1);
    const T3DVECF& c = cornerOf(m, t, 2);
    return {(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0, (a.z + b.z + c.z) / 3.0};
}

inline bool isDegenerate(const T3DMESH& m, uint32_t t)
{
    const T3DVECF& a = cornerOf(m, t, 0);
    const T3DVECF& b = cornerOf(m, t, 1);
    const T3DVECF& c = cornerOf(m, t, 2);
    return equal3d(a, b) || equal3d(b, c) || equal3d(a, c);
}

// False when a corner of some triangle has a coordinate that is not finite,
// or the corners' sum is not (beyond about 6e307 the centroid overflows):
// such a triangle has no place, and every section apex, centre and outer
// point is taken from centroids. Vertex indices must be checked.
inline bool cornersFinite(const T3DMESH& m)
{
    for (uint32_t t = 0; t < m.triangleCount; ++t) {
        const T3DVECF& a = cornerOf(m, t, 0);
        const T3DVECF& b = cornerOf(m, t, 1);
        const T3DVECF& c = cornerOf(m, t, 2);
        if (!std::isfinite(a.x + b.x + c.x) || !std::isfinite(a.y + b.y + c.y) || !std::isfinite(a.z + b.z + c.z))
            return false;
    }
    return true;
}

// Milling section of a triangle over [from, to] at its centroid.
TSECTOR initialSection(const T3DMESH& m, uint32_t t, double from, double to, double length);
