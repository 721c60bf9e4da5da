/*
 * Measures polylines by arc length, finds the point at a given length, and finds nearest points
 * and the first hit of a ray. The length functions fill a table of running sums that the matching
 * point-at function then searches by bisection and interpolates. A closed table has count + 1
 * entries and an open one count, so a table must be used with the same kind of lookup and with the
 * polyline it was built from.
 */
#include "geokernel/gkArcLength.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <new>

#include "geokernel/gkVector.h"

namespace {

// Answer of the point-at functions when the points, the table or the parameter are absent.
const T2DVECF kNone{DBL_MAX, DBL_MAX};

double dist(const T2DVECF& a, const T2DVECF& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

void say(const char* line) { std::fputs(line, stdout); }

// Fills count entries; closed adds the closing segment as entry n.
double arcLengths(const T2DPOLY& poly, double*& table, bool closed)
{
    // An empty polyline leaves the caller's table pointer untouched, whereas a failed allocation
    // below sets it to null; both return 0.
    if (!poly.points || poly.count == 0)
        return 0.0;
    const uint32_t n = poly.count;
    table = nullptr;
    // The caller owns this array and must release it with delete[].
    table = new (std::nothrow) double[closed ? size_t(n) + 1 : size_t(n)];
    if (!table)
        return 0.0;
    table[0] = 0.0;
    for (uint32_t i = 1; i < n; ++i)
        table[i] = table[i - 1] + dist(poly.points[i], poly.points[i - 1]);
    if (!closed)
        return table[n - 1];
    table[n] = table[n - 1] + dist(poly.points[0], poly.points[n - 1]);
    return table[n];
}

// Bisection over table[0 .. last]: the index of an exact match (found), or
// lo, the first index whose entry exceeds s.
int64_t bisect(const double* table, int64_t last, double s, bool& found)
{
    // Entries before lo are below s and entries after hi are above it. In {0, 3, 7} with s = 5,
    // mid 1 moves lo to 2, mid 2 moves hi to 1, and 2 is returned. The indices are signed since hi
    // becomes -1 when s lies below the first entry. Among repeated entries the match is whichever
    // one the halving meets first.
    int64_t lo = 0, hi = last;
    found = false;
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        if (table[mid] > s) {
            hi = mid - 1;
        } else if (s > table[mid]) {
            lo = mid + 1;
        } else {
            found = true;
            return mid;
        }
    }
    return lo;
}

T2DVECF blend(const T2DVECF& from, const T2DVECF& to, double s, double t0, double t1)
{
    const double d = t1 - t0;
    // Coincident neighbours have equal table entries, and the weight 0 then gives from instead of
    // a division by zero. With s = 5 between 3 and 7 the weight is 0.5.
    const double c = d == 0.0 ? 0.0 : (s - t0) / d;
    return {c * to.x + (1.0 - c) * from.x, c * to.y + (1.0 - c) * from.y};
}

double closest(const T2DVECF& q, const T2DPOLY& poly, uint32_t segments, T2DVECF& nearest, uint32_t& index)
{
    double best = DBL_MAX;
    bool taken = false;
    for (uint32_t i = 0; i < segments; ++i) {
        const T2DVECF& a = poly.points[i];
        // The wrap joins the last point to the first for closed polylines. Open ones pass count -
        // 1 segments and do not reach it.
        const T2DVECF& b = poly.points[(i + 1) % poly.count];
        const T2DVECF p = closestPointOnSegment2d(q, a, b);
        const double d = dist(p, q);
        // The strict comparison keeps the lowest index on a tie, as when a shared vertex is
        // nearest to q.
        if (d < best) {
            best = d;
            nearest = p;
            index = i;
            taken = true;
        }
    }
    // No distance below DBL_MAX (coordinates whose squares overflow): the first segment answers,
    // so that callers never go on with a point and an index that were never set.
    if (!taken) {
        nearest = closestPointOnSegment2d(q, poly.points[0], poly.points[1 % poly.count]);
        index = 0;
    }
    return best;
}

double dot(const T2DVECF& a, const T2DVECF& b) { return a.x * b.x + a.y * b.y; }
T2DVECF minus(const T2DVECF& a, const T2DVECF& b) { return {a.x - b.x, a.y - b.y}; }

}  // namespace

double closedPolylineArcLengths(const T2DPOLY& poly, double*& table) { return arcLengths(poly, table, true); }

double polylineArcLengths(const T2DPOLY& poly, double*& table) { return arcLengths(poly, table, false); }

T2DVECF& closedPolylinePointAt(T2DVECF& out, const T2DPOLY& poly, const double* table, const double* t)
{
    if (!poly.points || poly.count == 0 || !table || !t)
        return out = kNone;
    const int64_t n = poly.count;
    const double L = table[n];
    // Adding L first wraps lengths down to -L: with L = 10, t = -3 gives 7 and t = 23 gives 3.
    // fmod keeps the dividend's sign, so t = -13 gives -3, which is reported and ends at the first
    // point through lo == 0.
    const double s = std::fmod(L + *t, L);
    if (s < 0.0)
        say("t<0.0\n");
    bool found;
    const int64_t lo = bisect(table, n, s, found);
    // The remainder is smaller than L, so a match does not fall on entry n, for which poly.points
    // has no element.
    if (found)
        return out = poly.points[lo];
    if (lo == 0) {
        say("i==0\n");
        return out = poly.points[0];
    }
    if (lo > n) {
        say("i >n\n");
        return out = poly.points[n - 1];
    }
    // Entry n ends the closing segment, whose far end is the first point again.
    const T2DVECF& end = lo == n ? poly.points[0] : poly.points[lo];
    return out = blend(poly.points[lo - 1], end, s, table[lo - 1], table[lo]);
}

T2DVECF& polylinePointAt(T2DVECF& out, const T2DPOLY& poly, const double* table, const double* t)
{
    if (!poly.points || poly.count == 0 || !table || !t)
        return out = kNone;
    const int64_t n = poly.count;
    // Unlike the closed lookup, lengths outside the polyline are clamped to its first or last
    // point, not wrapped.
    if (*t < 0.0) {
        say("t<0.0\n");
        return out = poly.points[0];
    }
    if (*t > table[n - 1]) {
        say("t>L  \n");
        return out = poly.points[n - 1];
    }
    bool found;
    const int64_t lo = bisect(table, n - 1, *t, found);
    if (found)
        return out = poly.points[lo];
    if (lo == 0) {
        say("i==0\n");
        return out = poly.points[0];
    }
    if (lo > n - 1) {
        say("i >n\n");
        return out = poly.points[n - 1];
    }
    return out = blend(poly.points[lo - 1], poly.points[lo], *t, table[lo - 1], table[lo]);
}

double closestPointOnClosedPolyline(const T2DVECF& q, const T2DPOLY& poly, T2DVECF& nearest, uint32_t& edge)
{
    // On this return nearest and edge are not written, so a caller must look at the DBL_MAX before
    // using them.
    if (!poly.points || poly.count == 0)
        return DBL_MAX;
    return closest(q, poly, poly.count, nearest, edge);
}

double closestPointOnPolyline(const T2DVECF& q, const T2DPOLY& poly, T2DVECF& nearest, uint32_t& segment)
{
    if (!poly.points || poly.count < 2)
        return DBL_MAX;
    return closest(q, poly, poly.count - 1, nearest, segment);
}

double distancePointPolyline(const T2DVECF& q, const T2DPOLY& poly)
{
    T2DVECF p;
    uint32_t i;
    return closestPointOnPolyline(q, poly, p, i);
}

// ray[0] is the origin and ray[1] the direction, which need not have unit length. Each edge offers
// at most one candidate x, and the one with the smallest projection on v wins. Without a hit the
// outputs stay at the zeros set first.
bool rayPolygonFirstHit(const T2DVECF ray[2], const T2DPOLY& poly, T2DVECF& hit, uint32_t& edge)
{
    hit = {0.0, 0.0};
    edge = 0;
    if (!poly.points || poly.count == 0)
        return false;
    const T2DVECF& o = ray[0];
    const T2DVECF& v = ray[1];
    const T2DVECF normal{-v.y, v.x};
    double best = DBL_MAX;
    for (uint32_t i = 0; i < poly.count; ++i) {
        const T2DVECF& a = poly.points[i];
        const T2DVECF& b = poly.points[(i + 1) % poly.count];
        // The signs tell on which side of the ray's line each end lies. Two ends strictly on one
        // side cannot meet it, while an end exactly on the line goes to the branches below.
        const double sa = dot(minus(a, o), normal), sb = dot(minus(b, o), normal);
        if ((sa < 0.0 && sb < 0.0) || (sa > 0.0 && sb > 0.0))
            continue;
        T2DVECF x;
        if (sa != 0.0 && sb != 0.0) {
            // o + s v = a - r (a - b), by Cramer's rule.
            const T2DVECF ab = minus(a, b), ao = minus(a, o);
            const double det = v.x * ab.y - ab.x * v.y;
            if (det == 0.0)
                continue;
            // With o = (0, 0), v = (1, 0), a = (2, -1), b = (2, 1), det is -2 and s is 2, so x =
            // (2, 0). s may be negative; the test on e drops such points behind the origin.
            const double s = (ao.x * ab.y - ab.x * ao.y) / det;
            x = {o.x + s * v.x, o.y + s * v.y};
        } else if (sa != 0.0) {
            if (dot(minus(b, o), v) < 0.0)
                continue;
            x = b;
        } else if (sb != 0.0) {
            if (dot(minus(a, o), v) < 0.0)
                continue;
            x = a;
        } else {
            // The edge lies along the ray's line, so one of its end points is taken, even if the
            // origin is inside the edge: projections 3 for a and -2 for b give a. Equal
            // projections mean an edge without length, which is skipped.
            const double ea = dot(minus(a, o), v), eb = dot(minus(b, o), v);
            if (ea >= 0.0) {
                if ((ea > 0.0 && eb < 0.0) || ea < eb)
                    x = a;
                else if (ea > eb)
                    x = b;
                else
                    continue;
            } else {
                if (eb < 0.0)
                    continue;
                x = eb > 0.0 ? b : a;
            }
        }
        const double e = dot(minus(x, o), v);
        // e is the distance along the ray times the length of v, enough for comparing hits of one
        // ray. On a tie, such as a vertex shared by two edges, the lower edge index stays.
        if (e >= 0.0 && e < best) {
            best = e;
            hit = x;
            edge = uint32_t(i);
        }
    }
    return best < DBL_MAX;
}
