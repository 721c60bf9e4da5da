// Adaptive exact arithmetic after Shewchuk. Every line relies on each IEEE
// operation being rounded once: this file must never be built with FMA
// contraction, x87 intermediates or reassociation.
#include "geokernel/gkPredicates.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "exactSign.h"

namespace {

constexpr double kEps = 1.0 / 9007199254740992.0;  // 2^-53

}  // namespace

namespace gkpred {

double epsilon = kEps;
double splitter = 134217729.0;
double resulterrbound = (3.0 + 8.0 * kEps) * kEps;
double ccwerrboundA = (3.0 + 16.0 * kEps) * kEps;
double ccwerrboundB = (2.0 + 12.0 * kEps) * kEps;
double ccwerrboundC = (9.0 + 64.0 * kEps) * kEps * kEps;
double o3derrboundA = (7.0 + 56.0 * kEps) * kEps;
double o3derrboundB = (3.0 + 28.0 * kEps) * kEps;
double o3derrboundC = (26.0 + 288.0 * kEps) * kEps * kEps;
double iccerrboundA = (10.0 + 96.0 * kEps) * kEps;
double iccerrboundB = (4.0 + 48.0 * kEps) * kEps;
double iccerrboundC = (44.0 + 576.0 * kEps) * kEps * kEps;
double isperrboundA = (16.0 + 224.0 * kEps) * kEps;
double isperrboundB = (5.0 + 72.0 * kEps) * kEps;
double isperrboundC = (71.0 + 1408.0 * kEps) * kEps * kEps;

}  // namespace gkpred

using namespace gkpred;

namespace {

void computeConstants()
{
    bool doubleNow = true;
    double eps = 1.0;
    double split = 1.0;
    double sum = 1.0;
    double previous;
    // Halve until adding to one no longer changes one (or stalls on a wider
    // intermediate format); split doubles every second halving.
    do {
        previous = sum;
        eps *= 0.5;
        if (doubleNow)
            split *= 2.0;
        doubleNow = !doubleNow;
        sum = 1.0 + eps;
    } while (sum != 1.0 && sum != previous);
    split += 1.0;

    epsilon = eps;
    splitter = split;
    resulterrbound = (3.0 + 8.0 * eps) * eps;
    ccwerrboundA = (3.0 + 16.0 * eps) * eps;
    ccwerrboundB = (2.0 + 12.0 * eps) * eps;
    ccwerrboundC = (9.0 + 64.0 * eps) * eps * eps;
    o3derrboundA = (7.0 + 56.0 * eps) * eps;
    o3derrboundB = (3.0 + 28.0 * eps) * eps;
    o3derrboundC = (26.0 + 288.0 * eps) * eps * eps;
    iccerrboundA = (10.0 + 96.0 * eps) * eps;
    iccerrboundB = (4.0 + 48.0 * eps) * eps;
    iccerrboundC = (44.0 + 576.0 * eps) * eps * eps;
    isperrboundA = (16.0 + 224.0 * eps) * eps;
    isperrboundB = (5.0 + 72.0 * eps) * eps;
    isperrboundC = (71.0 + 1408.0 * eps) * eps * eps;
}

}  // namespace

// Computations on several threads call this at entry: the constants are
// written once, so no caller ever sees them being rewritten.
void exactinit()
{
    static std::once_flag once;
    std::call_once(once, computeConstants);
}

namespace {

// Below this size a sum of products may carry the absolute error of an
// underflowed product that the relative error bounds do not cover.
constexpr double kTiny = 0x1p-960;

bool allFinite(std::initializer_list<const double*> points)
{
    for (const double* p : points)
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
            return false;
    return true;
}

// The adaptive stages are exact while no product of `degree` differences or
// their tails under- or overflows: every nonzero coordinate's exponent in
// [lowest, highest].
bool adaptiveInRange(std::initializer_list<const double*> points, int lowest, int highest)
{
    // Biased exponent fields; zeros pass, subnormals fall below `lowest`.
    const uint64_t lo = uint64_t(lowest + 1023), span = uint64_t(highest - lowest);
    for (const double* p : points)
        for (int k = 0; k < 2; ++k) {
            uint64_t bits;
            std::memcpy(&bits, &p[k], sizeof bits);
            bits &= ~(uint64_t(1) << 63);
            if (bits != 0 && ((bits >> 52) - lo) > span)
                return false;
        }
    return true;
}

constexpr int kOrientLowest = -480, kOrientHighest = 480;
constexpr int kCircleLowest = -210, kCircleHighest = 240;

double signOf(int s) { return double(s); }

// Error-free transformations: hi + lo equals the exact result.

inline void fastTwoSum(double a, double b, double& hi, double& lo)
{
    hi = a + b;
    const double bv = hi - a;
    lo = b - bv;
}

inline void twoSum(double a, double b, double& hi, double& lo)
{
    hi = a + b;
    const double bv = hi - a;
    const double av = hi - bv;
    lo = (a - av) + (b - bv);
}

inline void twoDiffTail(double a, double b, double hi, double& lo)
{
    const double bv = a - hi;
    const double av = hi + bv;
    lo = (a - av) + (bv - b);
}

inline void twoDiff(double a, double b, double& hi, double& lo)
{
    hi = a - b;
    twoDiffTail(a, b, hi, lo);
}

inline void split(double a, double& hi, double& lo)
{
    const double c = splitter * a;
    const double big = c - a;
    hi = c - big;
    lo = a - hi;
}

inline void twoProductPresplit(double a, double b, double bhi, double blo, double& hi, double& lo)
{
    hi = a * b;
    double ahi, alo;
    split(a, ahi, alo);
    const double e1 = hi - ahi * bhi;
    const double e2 = e1 - alo * bhi;
    const double e3 = e2 - ahi * blo;
    lo = alo * blo - e3;
}

inline void twoProduct(double a, double b, double& hi, double& lo)
{
    double bhi, blo;
    split(b, bhi, blo);
    twoProductPresplit(a, b, bhi, blo, hi, lo);
}

inline void square(double a, double& hi, double& lo)
{
    hi = a * a;
    double ahi, alo;
    split(a, ahi, alo);
    const double e1 = hi - ahi * ahi;
    const double e3 = e1 - (ahi + ahi) * alo;
    lo = alo * alo - e3;
}

// (a1 + a0) + b and (a1 + a0) - b as three components, x[0] the smallest.
inline void twoOneSum(double a1, double a0, double b, double x[3])
{
    double i;
    twoSum(a0, b, i, x[0]);
    twoSum(a1, i, x[2], x[1]);
}

inline void twoOneDiff(double a1, double a0, double b, double x[3])
{
    double i;
    twoDiff(a0, b, i, x[0]);
    twoSum(a1, i, x[2], x[1]);
}

// (a1 + a0) +/- (b1 + b0) as a four-component expansion x[0..3].
inline void twoTwoSum(double a1, double a0, double b1, double b0, double x[4])
{
    double t[3];
    twoOneSum(a1, a0, b0, t);
    x[0] = t[0];
    twoOneSum(t[2], t[1], b1, x + 1);
}

inline void twoTwoDiff(double a1, double a0, double b1, double b0, double x[4])
{
    double t[3];
    twoOneDiff(a1, a0, b0, t);
    x[0] = t[0];
    twoOneDiff(t[2], t[1], b1, x + 1);
}

// a*b - c*d as a four-component expansion.
inline void productDiff(double a, double b, double c, double d, double x[4])
{
    double p1, p0, q1, q0;
    twoProduct(a, b, p1, p0);
    twoProduct(c, d, q1, q0);
    twoTwoDiff(p1, p0, q1, q0, x);
}

inline double estimate(int len, const double* e)
{
    double s = e[0];
    for (int i = 1; i < len; ++i)
        s += e[i];
    return s;
}

// True when |f| exceeds |e| in the merge order.
inline bool takeF(double e, double f) { return (f > e) == (f > -e); }

}  // namespace

int fast_expansion_sum_zeroelim(int elen, const double* e, int flen, const double* f, double* h)
{
    int ei = 0, fi = 0, hi = 0;
    double q;
    // Components are read only while their index is in range.
    if (takeF(e[0], f[0]))
        q = e[ei++];
    else
        q = f[fi++];
    double qn, hh;
    if (ei < elen && fi < flen) {
        if (takeF(e[ei], f[fi]))
            fastTwoSum(e[ei++], q, qn, hh);
        else
            fastTwoSum(f[fi++], q, qn, hh);
        q = qn;
        if (hh != 0.0)
            h[hi++] = hh;
        while (ei < elen && fi < flen) {
            if (takeF(e[ei], f[fi]))
                twoSum(q, e[ei++], qn, hh);
            else
                twoSum(q, f[fi++], qn, hh);
            q = qn;
            if (hh != 0.0)
                h[hi++] = hh;
        }
    }
    while (ei < elen) {
        twoSum(q, e[ei++], qn, hh);
        q = qn;
        if (hh != 0.0)
            h[hi++] = hh;
    }
    while (fi < flen) {
        twoSum(q, f[fi++], qn, hh);
        q = qn;
        if (hh != 0.0)
            h[hi++] = hh;
    }
    if (q != 0.0 || hi == 0)
        h[hi++] = q;
    return hi;
}

int scale_expansion_zeroelim(int elen, const double* e, double b, double* h)
{
    double bhi, blo;
    split(b, bhi, blo);
    double q, hh;
    twoProductPresplit(e[0], b, bhi, blo, q, hh);
    int hi = 0;
    if (hh != 0.0)
        h[hi++] = hh;
    for (int i = 1; i < elen; ++i) {
        double p1, p0, s;
        twoProductPresplit(e[i], b, bhi, blo, p1, p0);
        twoSum(q, p0, s, hh);
        if (hh != 0.0)
            h[hi++] = hh;
        fastTwoSum(p1, s, q, hh);
        if (hh != 0.0)
            h[hi++] = hh;
    }
    if (q != 0.0 || hi == 0)
        h[hi++] = q;
    return hi;
}

double orient2dadapt(const double* pa, const double* pb, const double* pc, double detsum)
{
    if (!adaptiveInRange({pa, pb, pc}, kOrientLowest, kOrientHighest))
        return signOf(gk_detail::exactOrient2d(pa, pb, pc));
    const double acx = pa[0] - pc[0];
    const double bcx = pb[0] - pc[0];
    const double acy = pa[1] - pc[1];
    const double bcy = pb[1] - pc[1];

    double B[4];
    productDiff(acx, bcy, acy, bcx, B);
    double det = estimate(4, B);
    double bound = ccwerrboundB * detsum;
    if (det >= bound || -det >= bound)
        return det;

    double acxt, bcxt, acyt, bcyt;
    twoDiffTail(pa[0], pc[0], acx, acxt);
    twoDiffTail(pb[0], pc[0], bcx, bcxt);
    twoDiffTail(pa[1], pc[1], acy, acyt);
    twoDiffTail(pb[1], pc[1], bcy, bcyt);
    if (acxt == 0.0 && acyt == 0.0 && bcxt == 0.0 && bcyt == 0.0)
        return det;

    bound = ccwerrboundC * detsum + resulterrbound * std::fabs(det);
    det += (acx * bcyt + bcy * acxt) - (acy * bcxt + bcx * acyt);
    if (det >= bound || -det >= bound)
        return det;

    double u[4], C1[8], C2[12], D[16];
    productDiff(acxt, bcy, acyt, bcx, u);
    const int c1 = fast_expansion_sum_zeroelim(4, B, 4, u, C1);
    productDiff(acx, bcyt, acy, bcxt, u);
    const int c2 = fast_expansion_sum_zeroelim(c1, C1, 4, u, C2);
    productDiff(acxt, bcyt, acyt, bcxt, u);
    const int d = fast_expansion_sum_zeroelim(c2, C2, 4, u, D);
    return D[d - 1];
}

namespace {

[[gnu::noinline]] double orient2dRest(const double* pa, const double* pb, const double* pc,
                                      double det, double detsum)
{
    if (!allFinite({pa, pb, pc}))
        return det;
    return orient2dadapt(pa, pb, pc, detsum);
}

}  // namespace

double orient2d(const double* pa, const double* pb, const double* pc)
{
    const double detleft = (pa[0] - pc[0]) * (pb[1] - pc[1]);
    const double detright = (pa[1] - pc[1]) * (pb[0] - pc[0]);
    const double det = detleft - detright;
    const double detsum = std::fabs(detleft) + std::fabs(detright);
    // Outside this range a product may have under- or overflowed.
    if (detsum >= kTiny && detsum <= DBL_MAX) {
        const double bound = ccwerrboundA * detsum;
        if (det >= bound || -det >= bound)
            return det;
    }
    return orient2dRest(pa, pb, pc, det, detsum);
}

namespace {

// Running sum of the exact stage: two buffers used alternately.
struct Accumulator
{
    double buf1[1152];
    double buf2[1152];
    double* now = buf1;
    double* other = buf2;
    int len = 0;

    void add(int n, const double* e)
    {
        len = fast_expansion_sum_zeroelim(len, now, n, e, other);
        std::swap(now, other);
    }
};

// e * s1 * s2 as an expansion in out; returns its length.
inline int scale2(int n, const double* e, double s1, double s2, double* tmp, double* out)
{
    const int k = scale_expansion_zeroelim(n, e, s1, tmp);
    return scale_expansion_zeroelim(k, tmp, s2, out);
}

// lift * minor = (d.x^2 + d.y^2) * minor, exactly.
inline int liftTimesMinor(const double minor[4], double dx, double dy, double* out)
{
    double t8[8], xx[16], yy[16];
    const int xl = scale2(4, minor, dx, dx, t8, xx);
    const int yl = scale2(4, minor, dy, dy, t8, yy);
    return fast_expansion_sum_zeroelim(xl, xx, yl, yy, out);
}

}  // namespace

double incircleadapt(const double* pa, const double* pb, const double* pc, const double* pd,
                     double permanent)
{
    if (!adaptiveInRange({pa, pb, pc, pd}, kCircleLowest, kCircleHighest))
        return signOf(gk_detail::exactIncircle(pa, pb, pc, pd));
    const double adx = pa[0] - pd[0];
    const double bdx = pb[0] - pd[0];
    const double cdx = pc[0] - pd[0];
    const double ady = pa[1] - pd[1];
    const double bdy = pb[1] - pd[1];
    const double cdy = pc[1] - pd[1];

    double bc[4], ca[4], ab[4];
    productDiff(bdx, cdy, cdx, bdy, bc);
    productDiff(cdx, ady, adx, cdy, ca);
    productDiff(adx, bdy, bdx, ady, ab);

    double adet[32], bdet[32], cdet[32], abdet[64];
    const int alen = liftTimesMinor(bc, adx, ady, adet);
    const int blen = liftTimesMinor(ca, bdx, bdy, bdet);
    const int clen = liftTimesMinor(ab, cdx, cdy, cdet);
    const int ablen = fast_expansion_sum_zeroelim(alen, adet, blen, bdet, abdet);

    Accumulator fin;
    fin.len = fast_expansion_sum_zeroelim(ablen, abdet, clen, cdet, fin.now);

    double det = estimate(fin.len, fin.now);
    double bound = iccerrboundB * permanent;
    if (det >= bound || -det >= bound)
        return det;

    double adxt, bdxt, cdxt, adyt, bdyt, cdyt;
    twoDiffTail(pa[0], pd[0], adx, adxt);
    twoDiffTail(pa[1], pd[1], ady, adyt);
    twoDiffTail(pb[0], pd[0], bdx, bdxt);
    twoDiffTail(pb[1], pd[1], bdy, bdyt);
    twoDiffTail(pc[0], pd[0], cdx, cdxt);
    twoDiffTail(pc[1], pd[1], cdy, cdyt);
    if (adxt == 0.0 && bdxt == 0.0 && cdxt == 0.0 && adyt == 0.0 && bdyt == 0.0 && cdyt == 0.0)
        return det;

    bound = iccerrboundC * permanent + resulterrbound * std::fabs(det);
    det += ((adx * adx + ady * ady) * ((bdx * cdyt + cdy * bdxt) - (bdy * cdxt + cdx * bdyt)) +
            2.0 * (adx * adxt + ady * adyt) * (bdx * cdy - bdy * cdx)) +
           ((bdx * bdx + bdy * bdy) * ((cdx * adyt + ady * cdxt) - (cdy * adxt + adx * cdyt)) +
            2.0 * (bdx * bdxt + bdy * bdyt) * (cdx * ady - cdy * adx)) +
           ((cdx * cdx + cdy * cdy) * ((adx * bdyt + bdy * adxt) - (ady * bdxt + bdx * adyt)) +
            2.0 * (cdx * cdxt + cdy * cdyt) * (adx * bdy - ady * bdx));
    if (det >= bound || -det >= bound)
        return det;

    const bool aTail = adxt != 0.0 || adyt != 0.0;
    const bool bTail = bdxt != 0.0 || bdyt != 0.0;
    const bool cTail = cdxt != 0.0 || cdyt != 0.0;

    // Squared lengths of the rounded differences, needed only with tails
    // elsewhere.
    double aa[4] = {0, 0, 0, 0}, bb[4] = {0, 0, 0, 0}, cc[4] = {0, 0, 0, 0};
    auto sumOfSquares = [](double x, double y, double out[4]) {
        double x1, x0, y1, y0;
        square(x, x1, x0);
        square(y, y1, y0);
        twoTwoSum(x1, x0, y1, y0, out);
    };
    if (bTail || cTail)
        sumOfSquares(adx, ady, aa);
    if (cTail || aTail)
        sumOfSquares(bdx, bdy, bb);
    if (aTail || bTail)
        sumOfSquares(cdx, cdy, cc);

    double t8[8], t16a[16], t16b[16], t16c[16], t32a[32], t32b[32], t48[48], t64[64];

    // First-order tail of one coordinate: tail*(minor*2*d + sq1*m1 + sq2*m2).
    // Keeps tail*minor in keep for the second-order terms.
    auto firstOrder = [&](double tail, const double minor[4], double d, const double sq1[4],
                          double m1, const double sq2[4], double m2, double keep[8]) {
        const int kl = scale_expansion_zeroelim(4, minor, tail, keep);
        const int la = scale_expansion_zeroelim(kl, keep, 2.0 * d, t16a);
        const int lb = scale2(4, sq1, tail, m1, t8, t16b);
        const int lc = scale2(4, sq2, tail, m2, t8, t16c);
        const int l32 = fast_expansion_sum_zeroelim(la, t16a, lb, t16b, t32a);
        const int l48 = fast_expansion_sum_zeroelim(lc, t16c, l32, t32a, t48);
        fin.add(l48, t48);
        return kl;
    };

    double axtbc[8], aytbc[8], bxtca[8], bytca[8], cxtab[8], cytab[8];
    int axtbcLen = 0, aytbcLen = 0, bxtcaLen = 0, bytcaLen = 0, cxtabLen = 0, cytabLen = 0;
    if (adxt != 0.0)
        axtbcLen = firstOrder(adxt, bc, adx, cc, bdy, bb, -cdy, axtbc);
    if (adyt != 0.0)
        aytbcLen = firstOrder(adyt, bc, ady, bb, cdx, cc, -bdx, aytbc);
    if (bdxt != 0.0)
        bxtcaLen = firstOrder(bdxt, ca, bdx, aa, cdy, cc, -ady, bxtca);
    if (bdyt != 0.0)
        bytcaLen = firstOrder(bdyt, ca, bdy, cc, adx, aa, -cdx, bytca);
    if (cdxt != 0.0)
        cxtabLen = firstOrder(cdxt, ab, cdx, bb, ady, aa, -bdy, cxtab);
    if (cdyt != 0.0)
        cytabLen = firstOrder(cdyt, ab, cdy, aa, bdx, bb, -adx, cytab);

    // Tail minors of the other two points for each point with tails.
    auto tailMinor = [](double p, double pt, double q, double qt, double r, double rt, double s,
                        double st, double t[8], double tt[4]) {
        // t = pt*q + p*qt - (rt*s + r*st), tt = pt*qt - rt*st
        double i1, i0, j1, j0, u[4], v[4];
        twoProduct(pt, q, i1, i0);
        twoProduct(p, qt, j1, j0);
        twoTwoSum(i1, i0, j1, j0, u);
        twoProduct(rt, -s, i1, i0);
        twoProduct(r, -st, j1, j0);
        twoTwoSum(i1, i0, j1, j0, v);
        const int n = fast_expansion_sum_zeroelim(4, u, 4, v, t);
        productDiff(pt, qt, rt, st, tt);
        return n;
    };

    // One point's second-order contribution: tail coordinate `xt` of point
    // with difference `d`; cross terms with the other points' tails.
    auto secondPart = [&](double xtl, double d, const double* kept, int keptLen, const double* t,
                          int tLen, const double* tt, int ttLen, bool crossA, const double* sqA,
                          double mulA, double tailA, bool crossB, const double* sqB, double mulB,
                          double tailB) {
        double xt[16], xtt[8];
        int la = scale_expansion_zeroelim(keptLen, kept, xtl, t16a);
        const int lx = scale_expansion_zeroelim(tLen, t, xtl, xt);
        int l32 = scale_expansion_zeroelim(lx, xt, 2.0 * d, t32a);
        int l48 = fast_expansion_sum_zeroelim(la, t16a, l32, t32a, t48);
        fin.add(l48, t48);
        if (crossA) {
            la = scale2(4, sqA, mulA, tailA, t8, t16a);
            fin.add(la, t16a);
        }
        if (crossB) {
            la = scale2(4, sqB, mulB, tailB, t8, t16a);
            fin.add(la, t16a);
        }
        l32 = scale_expansion_zeroelim(lx, xt, xtl, t32a);
        const int ltt = scale_expansion_zeroelim(ttLen, tt, xtl, xtt);
        const int l16a = scale_expansion_zeroelim(ltt, xtt, 2.0 * d, t16a);
        const int l16b = scale_expansion_zeroelim(ltt, xtt, xtl, t16b);
        const int l32b = fast_expansion_sum_zeroelim(l16a, t16a, l16b, t16b, t32b);
        const int l64 = fast_expansion_sum_zeroelim(l32, t32a, l32b, t32b, t64);
        fin.add(l64, t64);
    };

    // Tail minors of the other two points, or a zero expansion when neither
    // has tails.
    double tm[8], tmt[4];
    int tmLen, tmtLen;
    auto otherMinors = [&](bool othersTail, double p, double pt, double q, double qt, double r, double rt,
                           double s, double st) {
        if (othersTail) {
            tmLen = tailMinor(p, pt, q, qt, r, rt, s, st, tm, tmt);
            tmtLen = 4;
        } else {
            tm[0] = 0.0;
            tmLen = 1;
            tmt[0] = 0.0;
            tmtLen = 1;
        }
    };
    // A y tail has no cross terms.
    auto secondPartY = [&](double ytl, double d, const double* kept, int keptLen) {
        secondPart(ytl, d, kept, keptLen, tm, tmLen, tmt, tmtLen, false, nullptr, 0, 0, false, nullptr, 0, 0);
    };

    if (aTail) {
        otherMinors(bTail || cTail, bdx, bdxt, cdy, cdyt, cdx, cdxt, bdy, bdyt);
        if (adxt != 0.0)
            secondPart(adxt, adx, axtbc, axtbcLen, tm, tmLen, tmt, tmtLen, bdyt != 0.0, cc, adxt,
                       bdyt, cdyt != 0.0, bb, -adxt, cdyt);
        if (adyt != 0.0)
            secondPartY(adyt, ady, aytbc, aytbcLen);
    }
    if (bTail) {
        otherMinors(cTail || aTail, cdx, cdxt, ady, adyt, adx, adxt, cdy, cdyt);
        if (bdxt != 0.0)
            secondPart(bdxt, bdx, bxtca, bxtcaLen, tm, tmLen, tmt, tmtLen, cdyt != 0.0, aa, bdxt,
                       cdyt, adyt != 0.0, cc, -bdxt, adyt);
        if (bdyt != 0.0)
            secondPartY(bdyt, bdy, bytca, bytcaLen);
    }
    if (cTail) {
        otherMinors(aTail || bTail, adx, adxt, bdy, bdyt, bdx, bdxt, ady, adyt);
        if (cdxt != 0.0)
            secondPart(cdxt, cdx, cxtab, cxtabLen, tm, tmLen, tmt, tmtLen, adyt != 0.0, bb, cdxt,
                       adyt, bdyt != 0.0, aa, -cdxt, bdyt);
        if (cdyt != 0.0)
            secondPartY(cdyt, cdy, cytab, cytabLen);
    }
    return fin.now[fin.len - 1];
}

namespace {

// Double-double numbers: hi + lo with |lo| at most half an ulp of hi.
struct DD
{
    double hi, lo;
};

inline DD ddDiff(double a, double b)
{
    DD r;
    twoDiff(a, b, r.hi, r.lo);
    return r;
}

// Error at most 7 u^2 |a| |b| (u = 2^-53), the lo * lo term included.
inline DD ddMul(DD a, DD b)
{
    double p, e;
    twoProduct(a.hi, b.hi, p, e);
    e += a.hi * b.lo + a.lo * b.hi;
    DD r;
    fastTwoSum(p, e, r.hi, r.lo);
    return r;
}

// The accurate sum: error at most 3 u^2 |a + b|.
inline DD ddAdd(DD a, DD b)
{
    double s, e, t, f;
    twoSum(a.hi, b.hi, s, e);
    twoSum(a.lo, b.lo, t, f);
    e += t;
    fastTwoSum(s, e, s, e);
    e += f;
    DD r;
    fastTwoSum(s, e, r.hi, r.lo);
    return r;
}

inline DD ddNeg(DD a) { return {-a.hi, -a.lo}; }

// The determinant in double-double arithmetic from the exact differences.
// Its error stays below 38 u^2 times the permanent of the exact differences,
// plus what underflowing tails lose (far below 2^-1060 in the adaptive
// range); the permanent of the rounded differences is within 12 u of that.
// The bound below is wider still. True with the determinant's sign decided.
bool incircleDoubleDouble(const double* pa, const double* pb, const double* pc, const double* pd,
                          double permanent, double& out)
{
    const DD adx = ddDiff(pa[0], pd[0]), ady = ddDiff(pa[1], pd[1]);
    const DD bdx = ddDiff(pb[0], pd[0]), bdy = ddDiff(pb[1], pd[1]);
    const DD cdx = ddDiff(pc[0], pd[0]), cdy = ddDiff(pc[1], pd[1]);
    auto minor = [](DD x1, DD y2, DD x2, DD y1) { return ddAdd(ddMul(x1, y2), ddNeg(ddMul(x2, y1))); };
    auto lift = [](DD x, DD y) { return ddAdd(ddMul(x, x), ddMul(y, y)); };
    const DD ta = ddMul(lift(adx, ady), minor(bdx, cdy, cdx, bdy));
    const DD tb = ddMul(lift(bdx, bdy), minor(cdx, ady, adx, cdy));
    const DD tc = ddMul(lift(cdx, cdy), minor(adx, bdy, bdx, ady));
    const DD det = ddAdd(ddAdd(ta, tb), tc);
    const double bound = 64.0 * epsilon * epsilon * permanent + 0x1p-1060;
    if (!(det.hi > bound || -det.hi > bound))
        return false;
    out = det.hi;
    return true;
}

// Off the fast path, out of line so that the fast path keeps a lean frame.
[[gnu::noinline]] double incircleRest(const double* pa, const double* pb, const double* pc,
                                      const double* pd, double det, double permanent)
{
    if (!allFinite({pa, pb, pc, pd}))
        return det;
    double decided;
    if (adaptiveInRange({pa, pb, pc, pd}, kCircleLowest, kCircleHighest) &&
        incircleDoubleDouble(pa, pb, pc, pd, permanent, decided))
        return decided;
    return incircleadapt(pa, pb, pc, pd, permanent);
}

}  // namespace

double incircle(const double* pa, const double* pb, const double* pc, const double* pd)
{
    const double adx = pa[0] - pd[0];
    const double bdx = pb[0] - pd[0];
    const double cdx = pc[0] - pd[0];
    const double ady = pa[1] - pd[1];
    const double bdy = pb[1] - pd[1];
    const double cdy = pc[1] - pd[1];

    const double bdxcdy = bdx * cdy;
    const double cdxbdy = cdx * bdy;
    const double alift = adx * adx + ady * ady;
    const double cdxady = cdx * ady;
    const double adxcdy = adx * cdy;
    const double blift = bdx * bdx + bdy * bdy;
    const double adxbdy = adx * bdy;
    const double bdxady = bdx * ady;
    const double clift = cdx * cdx + cdy * cdy;

    const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) +
                       clift * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
    const double bound = iccerrboundA * permanent;
    if (det > bound || -det > bound) {
        // An underflowed product errs by up to 2^-1074 times a lift, which
        // the relative bound covers only when the permanent dwarfs it.
        // Overflow makes the permanent infinite or NaN and fails above.
        if (permanent >= kTiny * (1.0 + alift + blift + clift))
            return det;
    }
    return incircleRest(pa, pb, pc, pd, det, permanent);
}
