/*
 * Decides whether a triangle lies inside, outside or across the contours, working in x and y only.
 * classifyTriangle takes the contour edges that share the triangle's y range, drops those whose
 * boxes are apart, and tests the rest with the segment and triangle routines, which rest on
 * orientation signs. One touching edge settles the class; otherwise the position of the centroid
 * does. The letters of the small routines are compared directly by their callers, so both must
 * change together.
 */
#include "clipClassify.h"

#include <algorithm>

#include "geokernel/gkPlanar.h"

char clipBoxRelation(const double u[4], const double v[4])
{
    if (u[2] < v[0] || u[3] < v[1] || u[0] > v[2] || u[1] > v[3])
        return '0';
    // An equal pair of opposing borders means touching: {0,0,2,2} and {2,1,3,3} share x = 2 and
    // give 'r'.
    if (u[2] != v[0] && u[3] != v[1] && u[0] != v[2] && u[1] != v[3])
        return '1';
    return 'r';
}

char clipPointTriangle(const T2DVECF& p, const T2DVECF& a, const T2DVECF& b, const T2DVECF& c)
{
    const int o = orient2dSign(a, b, c);
    if (o == 0)
        return '?';
    // Multiplying by o makes the signs independent of the triangle's winding, so positive means
    // the inner side of an edge.
    const int s[3] = {o * orient2dSign(p, a, b), o * orient2dSign(p, b, c), o * orient2dSign(p, c, a)};
    // Zero means on the line through an edge, even past its ends: for (0,0), (1,0), (0,1) the
    // point (5,0) gives 'r'.
    if (s[0] == 0 || s[1] == 0 || s[2] == 0)
        return 'r';
    // Index by the three signs, +1 as bit set: bit 2 for (p,a,b), 1 for (p,b,c), 0 for (p,c,a).
    static const char byPattern[8] = {'r', 'j', 'i', 'I', 'k', 'J', 'K', '1'};
    // For (0,0), (1,0), (0,1) the point (1,1) has signs +, -, +, index 5, so 'J', beyond edge bc.
    // Index 0 cannot occur, as no point is outside all three edges.
    return byPattern[(s[0] > 0) << 2 | (s[1] > 0) << 1 | (s[2] > 0)];
}

char clipPointSegment(const T2DVECF& pt, const T2DVECF& p, const T2DVECF& q)
{
    const int side = orient2dSign(p, q, pt);
    if (side < 0)
        return '-';
    if (side > 0)
        return '+';
    if (pt.x == p.x && pt.y == p.y)
        return 'a';
    if (pt.x == q.x && pt.y == q.y)
        return 'b';
    // A segment of length 0 holds no other point. Compared along y as a
    // vertical one, a point level with it counted as between its ends, and a
    // wall's triangle with a vertical edge was across any contour side on
    // that level, however far away.
    if (p.x == q.x && p.y == q.y) {
        if (lessXY(pt, p))
            return '<';
        if (lessXY(p, pt))
            return '>';
    }
    // Compare along x, or along y for a vertical segment.
    const bool vertical = std::min(p.x, q.x) == std::max(p.x, q.x);
    const double v = vertical ? pt.y : pt.x, pv = vertical ? p.y : p.x, qv = vertical ? q.y : q.x;
    const double lo = std::min(pv, qv), hi = std::max(pv, qv);
    // The segment may run either way, so the letter depends on which end is the low one: with p at
    // 5, q at 1 and the point at 0, lo is q's, giving '>'.
    if (v < lo)
        return pv == lo ? '<' : '>';
    if (v > hi)
        return pv == hi ? '<' : '>';
    return 'i';
}

char clipSegmentsMeet(const T2DVECF& a0, const T2DVECF& a1, const T2DVECF& b0, const T2DVECF& b1)
{
    const char k0 = clipPointSegment(a0, b0, b1), k1 = clipPointSegment(a1, b0, b1);
    const char m0 = clipPointSegment(b0, a0, a1), m1 = clipPointSegment(b1, a0, a1);
    auto beside = [](char x) { return x == '+' || x == '-'; };
    auto beyond = [](char x) { return x == '<' || x == '>'; };
    // Apart when one segment lies strictly to one side of the other's line, or when both ends of a
    // are past the same end of b on a common line. Ends past opposite ends of b mean a covers b,
    // which counts as meeting.
    if ((k0 == k1 && beside(k0)) || (m0 == m1 && beside(m0)) || (k0 == k1 && beyond(k0)))
        return '0';
    return '1';
}

char clipSegmentTouchesTriangle(const T2DVECF& p, const T2DVECF& q, const T2DVECF& a, const T2DVECF& b,
                                const T2DVECF& c)
{
    for (const T2DVECF* end : {&p, &q}) {
        const char k = clipPointTriangle(*end, a, b, c);
        if (k == '1' || k == 'r')
            return '1';
    }
    // With both ends outside, a segment can only reach the triangle through a side. A degenerate
    // triangle gives '?' above and is decided here alone.
    if (clipSegmentsMeet(p, q, a, b) == '1' || clipSegmentsMeet(p, q, b, c) == '1' ||
        clipSegmentsMeet(p, q, c, a) == '1')
        return '1';
    return '0';
}

char classifyTriangle(const CEdgeIvlTree& tree, const T2DVECF& a, const T2DVECF& b, const T2DVECF& c,
                      TIDXLIST& candidates)
{
    const double box[4] = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}),
                           std::max({a.y, b.y, c.y})};
    candidates.count = 0;
    tree.collectOverlapping(box[1], box[3], candidates);
    const T2DVECF* pts = tree.graph.points;
    for (uint32_t k = 0; k < candidates.count; ++k) {
        const uint32_t e = candidates.items[k];
        const T2DVECF& p = pts[tree.graph.pairs[2 * e]];
        const T2DVECF& q = pts[tree.graph.pairs[2 * e + 1]];
        const double edgeBox[4] = {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
        // The box test does more than save time: an edge end on the extended line of a triangle
        // side gives 'r' in clipPointTriangle, so a distant edge would otherwise count as
        // touching.
        if (clipBoxRelation(box, edgeBox) != '0' && clipSegmentTouchesTriangle(p, q, a, b, c) == '1')
            return 'r';
    }
    // With no edge touching it, the triangle is entirely on one side of the contours, so one point
    // can stand for all of it.
    const T2DVECF centroid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3};
    switch (tree.locate(centroid)) {
    case 'e':
    case 'v': return 'r';
    case 'i': return 'i';
    default: return 'o';
    }
}
