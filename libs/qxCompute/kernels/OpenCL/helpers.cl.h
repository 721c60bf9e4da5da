// Small helpers of the depth kernels, and the two buffer-clearing kernels.
#ifndef QX_COMPUTE_HELPERS_CL_H
#define QX_COMPUTE_HELPERS_CL_H

// Flattens a 2D work-item position row by row: with a global size of 100 x 4, item (5, 2) gets 5 +
// 100 * 2 = 205. In a one-dimensional run get_global_id(1) is 0, so the index is the x position
// alone.
inline uint workItemIndex(void) { return (uint)(get_global_id(0) + get_global_size(0) * get_global_id(1)); }

inline Point vertOfTri(global const scalar_t* pVerts, global const uint* pFaceIndices, ulong face, uint corner) {
    // Both arrays are flat triples: corner 1 of face 4 is read from pFaceIndices[13], and the
    // coordinates of vertex v start at pVerts[3 * v].
    const uint v = pFaceIndices[3 * face + corner];
    return (Point)(pVerts[3 * v], pVerts[3 * v + 1], pVerts[3 * v + 2]);
}

inline void vertsOfTri(global const scalar_t* pVerts, global const uint* pFaceIndices, ulong face, Point* p) {
    for (uint c = 0; c < 3; ++c) p[c] = vertOfTri(pVerts, pFaceIndices, face, c);
}

inline void vertsOfLine(global const scalar_t* pVerts, global const uint* pLines, uint line, Point* p) {
    for (uint c = 0; c < 2; ++c) {
        const uint v = pLines[2 * line + c];
        p[c] = (Point)(pVerts[3 * v], pVerts[3 * v + 1], pVerts[3 * v + 2]);
    }
}

inline void swapPoints(Point* a, Point* b) {
    const Point t = *a;
    *a = *b;
    *b = t;
}

// Three compare-and-swap steps sort three points. The y values 3, 2, 1 become 2, 3, 1, then 2, 1,
// 3, then 1, 2, 3; without the last step the first pair could stay out of order.
inline void sortTrianglePointsSmallToLargeY(Point* p) {
    if (p[1].y < p[0].y) swapPoints(&p[0], &p[1]);
    if (p[2].y < p[1].y) swapPoints(&p[1], &p[2]);
    if (p[1].y < p[0].y) swapPoints(&p[0], &p[1]);
}

inline void sortTrianglePointsSmallToLargeX(Point* p) {
    if (p[1].x < p[0].x) swapPoints(&p[0], &p[1]);
    if (p[2].x < p[1].x) swapPoints(&p[1], &p[2]);
    if (p[1].x < p[0].x) swapPoints(&p[0], &p[1]);
}

inline void sortLinePointsSmallToLargeX(Point* p) { if (p[1].x < p[0].x) swapPoints(&p[0], &p[1]); }
inline void sortLinePointsSmallToLargeY(Point* p) { if (p[1].y < p[0].y) swapPoints(&p[0], &p[1]); }

// Sorts in place by y when axis is non-zero, otherwise by x. The strict comparison keeps points
// with equal keys in their order.
inline void insertionSortPointsBy(Point* p, uint n, uint axis) {
    for (uint i = 1; i < n; ++i)
        for (uint k = i; k > 0 && (axis ? p[k].y < p[k - 1].y : p[k].x < p[k - 1].x); --k) swapPoints(&p[k], &p[k - 1]);
}
inline void insertionSortPointsByY(Point* p, uint n) { insertionSortPointsBy(p, n, 1); }

inline void insertionSort(uint* v, uint n) {
    for (uint i = 1; i < n; ++i)
        for (uint k = i; k > 0 && v[k] < v[k - 1]; --k) {
            const uint t = v[k];
            v[k] = v[k - 1];
            v[k - 1] = t;
        }
}

// Spins until the exchange reads 0, so the int must start at 0 and the holder must call
// unlockMutex.
inline void lockMutex(global int* m) { while (atomic_cmpxchg(m, 0, 1) == 1) {} }
inline void unlockMutex(global int* m) { atomic_xchg(m, 0); }

// Keeps the smaller depth, written atomically; pixels outside the buffer are left alone.
inline void atomicUpdateDepthLess(global int* pZBuffer, uint dimX, uint dimY, int x, int y, int depth) {
    if (x < 0 || y < 0 || (uint)x >= dimX || (uint)y >= dimY) return;
    // The cast makes the row offset 64-bit, so dimX * y does not wrap at 32 bits.
    atomic_min(&pZBuffer[x + (long)dimX * y], depth);
}

inline void triBoundBoxXY(const Point* p, Point2* lo, Point2* hi) {
    *lo = fmin(fmin(p[0].xy, p[1].xy), p[2].xy);
    *hi = fmax(fmax(p[0].xy, p[1].xy), p[2].xy);
}
inline void triBoundBoxXYZ(const Point* p, Point* lo, Point* hi) {
    *lo = fmin(fmin(p[0], p[1]), p[2]);
    *hi = fmax(fmax(p[0], p[1]), p[2]);
}
inline void sphereBoundBoxXYZ(Point c, scalar_t r, Point* lo, Point* hi) {
    *lo = c - (Point)(r);
    *hi = c + (Point)(r);
}
inline void cylBoundBoxXYZ(Point a, Point b, scalar_t r, Point* lo, Point* hi) {
    *lo = fmin(a, b) - (Point)(r);
    *hi = fmax(a, b) + (Point)(r);
}
inline void coneBoundBoxXYZ(Point a, scalar_t ra, Point b, scalar_t rb, Point* lo, Point* hi) {
    *lo = fmin(a - (Point)(ra), b - (Point)(rb));
    *hi = fmax(a + (Point)(ra), b + (Point)(rb));
}

// Takes the sign of a 2D cross product: zero or more means q lies on the line through a and b or
// to its left.
inline bool insideEdge(Point2 a, Point2 b, Point2 q) { return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x) >= 0.0f; }

inline bool insideTri(const Point* p, Point2 q) {
    const Point n = cross(p[1] - p[0], p[2] - p[0]);
    if (length(n) < 1e-4f) return false;
    const bool ccw = n.z > 0.0f;
    // Swapping b and c when the normal points towards negative z makes the edges run
    // counter-clockwise, as insideEdge needs, so both windings work.
    const Point2 a = p[0].xy, b = ccw ? p[1].xy : p[2].xy, c = ccw ? p[2].xy : p[1].xy;
    return insideEdge(a, b, q) && insideEdge(b, c, q) && insideEdge(c, a, q);
}

kernel void clearBuffer(global int* pBuffer, const uint bufferDimX, const int clearValue, const uint numElements) {
    const uint i = workItemIndex();
    // The global size may exceed numElements, for instance when rounded up to a work-group
    // multiple; the surplus items write nothing.
    if (i >= numElements) return;
    pBuffer[(i % bufferDimX) + bufferDimX * (i / bufferDimX)] = clearValue;
}

kernel void resetFloatBuffer(global float* pBuffer, const uint bufferDimX, const float clearValue, const uint numElements) {
    const uint i = workItemIndex();
    if (i >= numElements) return;
    pBuffer[(i % bufferDimX) + bufferDimX * (i / bufferDimX)] = clearValue;
}

#endif
