// Depth rasterisation and occlusion tests over a 32-bit depth buffer.
#include "commonDefines.cl.h"
#include "helpers.cl.h"

// Appends to a counted list of 32-bit entries: element 0 is the count.
inline void appendUint(global uint* list, uint value) {
    const uint slot = atomic_inc(&list[0]);
    list[slot + 1] = value;
}

// Appends to a counted list of 64-bit entries: the low half of element 0 is the count.
inline void appendUlong(global ulong* list, ulong value) {
    const uint slot = atomic_inc((global uint*)list);
    list[slot + 1] = value;
}

// One edge of a triangle walked row by row: x and z at the current row and their change per row.
typedef struct {
    scalar_t x, z, dx, dz;
} edgeWalk;

inline edgeWalk startEdge(Point a, Point b, scalar_t row) {
    edgeWalk e;
    const scalar_t h = b.y - a.y;
    e.dx = (b.x - a.x) / h;
    e.dz = (b.z - a.z) / h;
    e.x = a.x + e.dx * (row - a.y);
    e.z = a.z + e.dz * (row - a.y);
    return e;
}

kernel void rasterizeTriDepth(const uint zBufferDimX, const uint zBufferDimY, global int* pZBuffer,
                              global const uint* pFaceIndices, const ulong numFaces, global const scalar_t* pVerts) {
    const uint face = workItemIndex();
    if (face >= numFaces) return;
    Point p[3];
    vertsOfTri(pVerts, pFaceIndices, face, p);
    sortTrianglePointsSmallToLargeY(p);
    if (p[2].y - p[0].y < RASTER_EPSILON) return;

    // The walk covers only the rows and columns of the buffer: its work is bounded by the
    // buffer's size, however far the triangle reaches.
    scalar_t y = floor(p[0].y);
    if (y < p[0].y) y += 1.0f;
    if (y < 0.0f) y = 0.0f;
    const scalar_t yEnd = fmin(p[2].y, (scalar_t)zBufferDimY), xEnd = (scalar_t)zBufferDimX;
    edgeWalk longEdge = startEdge(p[0], p[2], y);
    edgeWalk shortEdge;
    bool onFirstShort = true, shortHasHeight = p[1].y - p[0].y > 0.0f, swapped = false;
    if (shortHasHeight) shortEdge = startEdge(p[0], p[1], y);

    for (; y < yEnd; y += 1.0f) {
        if (onFirstShort && y >= p[1].y) {
            onFirstShort = false;
            shortHasHeight = p[2].y - p[1].y > 0.0f;
            if (shortHasHeight) shortEdge = startEdge(p[1], p[2], y);
        }
        if (shortHasHeight) {
            if (!swapped && (longEdge.x > shortEdge.x || (onFirstShort && longEdge.dx > shortEdge.dx))) swapped = true;
            const edgeWalk left = swapped ? shortEdge : longEdge;
            const edgeWalk right = swapped ? longEdge : shortEdge;
            const scalar_t width = right.x - left.x;
            if (width > RASTER_EPSILON) {
                const scalar_t dz = (right.z - left.z) / width;
                const scalar_t xStop = fmin(right.x, xEnd);
                // A depth beyond the buffer's range takes its nearest end: a plain cast made a far
                // one the nearest of all.
                for (scalar_t x = fmax(ceil(left.x), 0.0f); x < xStop; x += 1.0f)
                    atomicUpdateDepthLess(pZBuffer, zBufferDimX, zBufferDimY, (int)x, (int)y,
                                          convert_int_sat_rtz(left.z + dz * (x - left.x)));
            }
            shortEdge.x += shortEdge.dx;
            shortEdge.z += shortEdge.dz;
        }
        longEdge.x += longEdge.dx;
        longEdge.z += longEdge.dz;
    }
}

kernel void rasterizeOccludedBoundaries(const uint bufferDimX, const uint numLines, global int* pImageBuffer,
                                        global ulong* pOutlinesList, global const uint* pOccludedLines,
                                        global const uint* pSubsetIndices, global const scalar_t* pVerts) {
    const uint line = workItemIndex();
    if (line >= numLines) return;
    Point p[2];
    vertsOfLine(pVerts, pOccludedLines, line, p);
    const uint subset = pSubsetIndices[line] & POINT_SUBSET_MASK;
    const bool alongX = fabs(p[1].x - p[0].x) > fabs(p[1].y - p[0].y);
    if (alongX) sortLinePointsSmallToLargeX(p);
    else sortLinePointsSmallToLargeY(p);

    const long x0 = (long)floor(p[0].x), y0 = (long)floor(p[0].y), x1 = (long)floor(p[1].x), y1 = (long)floor(p[1].y);
    const long major0 = alongX ? x0 : y0, major1 = alongX ? x1 : y1;
    long minor = alongX ? y0 : x0;
    const long minorEnd = alongX ? y1 : x1;
    const long dMajor = major1 - major0, dMinor = abs(minorEnd - minor);
    const long minorStep = minorEnd >= minor ? 1 : -1;
    long decision = 2 * dMinor - dMajor;

    long depth = (long)floor(p[0].z) << 8;
    const long depthStep = dMajor != 0 ? (((long)floor(p[1].z) - (long)floor(p[0].z)) << 8) / dMajor : 0;
    for (long major = major0; major <= major1; ++major) {
        const long x = alongX ? major : minor, y = alongX ? minor : major;
        // Coordinates that do not fit the 12-bit fields are not packed.
        if (x >= 0 && y >= 0 && x <= (long)POINT_COORD_MASK && y <= (long)POINT_COORD_MASK) {
            const ulong entry = ((ulong)(uint)(int)(depth >> 8) << POINT_DEPTH_SHIFT) | ((ulong)x << POINT_X_SHIFT) |
                                ((ulong)y << POINT_Y_SHIFT) | (ulong)subset;
            appendUlong(pOutlinesList, entry);
        }
        if (decision > 0) {
            minor += minorStep;
            decision += 2 * (dMinor - dMajor);
        } else {
            decision += 2 * dMinor;
        }
        depth += depthStep;
    }
}

// The stored depth at a point, bilinear between the four pixels around it; the pixel itself in
// the last row or column. False for a point outside the buffer: it counts as visible.
inline bool storedDepthAt(global const int* pZBuffer, uint dimX, uint dimY, scalar_t x, scalar_t y, scalar_t* depth) {
    if (!(x >= 0.0f && y >= 0.0f && x < (scalar_t)dimX && y < (scalar_t)dimY)) return false;
    const uint ix = (uint)floor(x), iy = (uint)floor(y);
    const long at = ix + (long)dimX * iy;
    if (ix + 1 >= dimX || iy + 1 >= dimY) {
        *depth = (scalar_t)pZBuffer[at];
        return true;
    }
    const scalar_t fx = x - (scalar_t)ix, fy = y - (scalar_t)iy;
    const scalar_t top = mix((scalar_t)pZBuffer[at], (scalar_t)pZBuffer[at + 1], fx);
    const scalar_t bottom = mix((scalar_t)pZBuffer[at + dimX], (scalar_t)pZBuffer[at + dimX + 1], fx);
    *depth = mix(top, bottom, fy);
    return true;
}

inline bool faceIsOccluded(uint face, const uint zBufferDimX, const uint zBufferDimY, const float zEpsilon0,
                           const float zEpsilon1, global const int* pZBuffer, global const uint* pFaceIndices,
                           global const scalar_t* pVerts) {
    Point p[3];
    vertsOfTri(pVerts, pFaceIndices, face, p);
    Point n = normalize(cross(p[2] - p[0], p[1] - p[0]));
    if (n.z > 0.0f) n = -n;
    const scalar_t offset = zEpsilon0 * (1.0f + n.z) - zEpsilon1 * n.z;
    const Point test = (p[0] + p[1] + p[2]) * 0.333333f + n * offset;
    scalar_t stored;
    return storedDepthAt(pZBuffer, zBufferDimX, zBufferDimY, test.x, test.y, &stored) && stored < test.z;
}

kernel void findOccludedFaces(global uint* pOccludedFaceIdsOut, const uint zBufferDimX, const uint zBufferDimY,
                              const float zEpsilon0, const float zEpsilon1, global const int* pZBuffer,
                              global const uint* pFaceIndices, const ulong numFaces, global const scalar_t* pVerts,
                              const ulong numVerts) {
    const uint face = workItemIndex();
    if (face >= numFaces) return;
    if (faceIsOccluded(face, zBufferDimX, zBufferDimY, zEpsilon0, zEpsilon1, pZBuffer, pFaceIndices, pVerts))
        appendUint(pOccludedFaceIdsOut, face);
}

kernel void findOccludedFacesIter(global uint* pOccludedFaceIdsOut, const uint zBufferDimX, const uint zBufferDimY,
                                  const float zEpsilon0, const float zEpsilon1, global const int* pZBuffer,
                                  global const uint* pFaceIndices, const ulong numFaces,
                                  global const uint* pOccludedFaceIdsIn, const ulong numOccludedFacesIn,
                                  global const scalar_t* pVerts, const ulong numVerts) {
    const uint i = workItemIndex();
    if (i >= numOccludedFacesIn) return;
    const uint face = pOccludedFaceIdsIn[i + 1];
    if (faceIsOccluded(face, zBufferDimX, zBufferDimY, zEpsilon0, zEpsilon1, pZBuffer, pFaceIndices, pVerts))
        appendUint(pOccludedFaceIdsOut, face);
}

kernel void sortPointListIntoBuckets(global ulong* pOutputBuckets, const uint bucketTileDim,
                                     global const ulong* pPointList, const uint numPoints, const uint zBufferDimX,
                                     const uint zBufferDimY, const uint numBucketTilesX, const uint numBucketTilesY) {
    const uint i = workItemIndex();
    if (i >= numPoints) return;
    const ulong entry = pPointList[i + 1];
    const uint x = (uint)(entry >> POINT_X_SHIFT) & POINT_COORD_MASK;
    const uint y = (uint)(entry >> POINT_Y_SHIFT) & POINT_COORD_MASK;
    // Packed points reach 4095 whatever the buffer: a point beyond the tiles has no bucket.
    if (bucketTileDim == 0) return;
    const uint tx = x / bucketTileDim, ty = y / bucketTileDim;
    if (tx >= numBucketTilesX || ty >= numBucketTilesY) return;
    const ulong bucket = (ulong)tx + (ulong)ty * numBucketTilesX;
    appendUlong(pOutputBuckets + bucket * ((ulong)numPoints + 1), entry);
}
