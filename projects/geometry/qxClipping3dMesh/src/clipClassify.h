// The library's own planar classes (other letters than the kernel's
// routines of like purpose) and the class of a triangle against the contours.
#pragma once

#include "geokernel/gkPolyIvlTree.h"
#include "geokernel/gkRecords.h"

// '0' apart, '1' overlapping, 'r' touching along a side; boxes {xmin, ymin, xmax, ymax}.
char clipBoxRelation(const double u[4], const double v[4]);
// '1' inside, 'r' on an edge's line, 'I'/'J'/'K' beyond one edge, 'i'/'j'/'k'
// beyond a corner, '?' degenerate triangle.
char clipPointTriangle(const T2DVECF& p, const T2DVECF& a, const T2DVECF& b, const T2DVECF& c);
// '-'/'+' beside, 'a'/'b' on an end, '<' beyond p, '>' beyond q, 'i' between.
char clipPointSegment(const T2DVECF& pt, const T2DVECF& p, const T2DVECF& q);
// '1' when the segments meet (touching included), '0' apart.
char clipSegmentsMeet(const T2DVECF& a0, const T2DVECF& a1, const T2DVECF& b0, const T2DVECF& b1);
// '1' when the segment meets the triangle.
char clipSegmentTouchesTriangle(const T2DVECF& p, const T2DVECF& q, const T2DVECF& a, const T2DVECF& b,
                                const T2DVECF& c);

// 'i', 'o' or 'r' of the triangle a b c against the contours of tree;
// candidates is scratch with room for every edge.
char classifyTriangle(const CEdgeIvlTree& tree, const T2DVECF& a, const T2DVECF& b, const T2DVECF& c,
                      TIDXLIST& candidates);
