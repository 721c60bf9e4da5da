/*
 * Plain arithmetic on plane vectors, angles and 2 x 2 systems; functions with a vector out
 * parameter finish the result before assigning it, so out may be the input itself.
 */
#include "pinVector.h"

#include <cmath>

double scaleInPlace(T2DVECF& v, double s)
{
    v.x *= s;
    v.y *= s;
    return v.x;
}

double addInPlace(T2DVECF& v, const T2DVECF& w)
{
    v.x += w.x;
    v.y += w.y;
    return v.x;
}

double length2d(const T2DVECF& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

T2DVECF& perpendicular2d(T2DVECF& out, const T2DVECF& v)
{
    const T2DVECF turned{-v.y, v.x};
    return out = turned;
}

T2DVECF& normalize2d(T2DVECF& out, const T2DVECF& v)
{
    const double len = length2d(v);
    // A zero vector is returned unchanged, which avoids dividing by zero.
    if (len == 0.0)
        return out = v;
    const T2DVECF unit{v.x / len, v.y / len};
    return out = unit;
}

namespace {

// Direction angle in degrees, in [0, 360).
double directionDeg(const T2DVECF& v)
{
    constexpr double kTwoPi = 6.283185307179586;
    double a = std::atan2(v.y, v.x);
    if (a < 0.0)
        a += kTwoPi;
    // A tiny negative angle plus a full turn can round to the full turn itself.
    if (a >= kTwoPi)
        a = 0.0;
    return a * 57.29577951308232;
}

}  // namespace

// Turn from a to b, in (0, 360]: 350 to 10 degrees gives 20, and equal directions give 360, not 0.
double ccwAngleDeg(const T2DVECF& a, const T2DVECF& b)
{
    const double alpha = directionDeg(a), beta = directionDeg(b);
    return alpha < beta ? beta - alpha : 360.0 - alpha + beta;
}

// Positive to the left of v, and scaled by its length.
double sideOfRay(const T2DVECF& p, const T2DVECF& o, const T2DVECF& v)
{
    T2DVECF n;
    perpendicular2d(n, v);
    return (p.x - o.x) * n.x + (p.y - o.y) * n.y;
}

double det2x2(const double m[4]) { return m[0] * m[3] - m[2] * m[1]; }

bool solve2x2(const double m[4], const double r[2], double x[2])
{
    const double det = det2x2(m);
    // Only an exactly zero determinant is refused, and x then stays untouched. Rows {2, 1} and {1,
    // 3} with r = {3, 5} have determinant 5 and give x = {0.8, 1.4}.
    if (std::fabs(det) == 0.0)
        return false;
    x[0] = (m[3] * r[0] - m[1] * r[1]) / det;
    x[1] = (m[0] * r[1] - m[2] * r[0]) / det;
    return true;
}

double maxOf(double a, double b) { return a >= b ? a : b; }
double minOf(double a, double b) { return a <= b ? a : b; }

bool greaterProduct(const T2DVECF& r, const T2DVECF& s) { return r.x * r.y > s.x * s.y; }
bool lessFirst(const double* r, const double* s) { return r[0] < s[0]; }
bool lessXYOrder(const T2DVECF& r, const T2DVECF& s) { return lessXY(r, s); }
