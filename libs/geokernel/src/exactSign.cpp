/*
 * Finds the signs of determinants without rounding, by turning doubles into big integers that
 * share one power-of-two unit. Each predicate first builds a Scaled from all its points, which
 * fixes the unit, then converts coordinates through it and works with sub, mul and add on Big
 * values. In each determinant all terms have the same degree in the coordinates, so the unit only
 * contributes a positive factor and the sign is that of the real determinant. Coordinates must be
 * finite.
 */
#include "exactSign.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace gk_detail {
namespace {

// Signed integer of 32-bit limbs, lowest first, no leading zero limb.
struct Big
{
    std::vector<uint32_t> limb;
    bool negative = false;

    int sign() const { return limb.empty() ? 0 : (negative ? -1 : 1); }
    void normalise()
    {
        // Zero has one form, no limbs and not negative. sign() and compareMagnitude() depend on
        // it, so arithmetic that may leave zero limbs on top ends here.
        while (!limb.empty() && limb.back() == 0)
            limb.pop_back();
        if (limb.empty())
            negative = false;
    }
};

int compareMagnitude(const Big& a, const Big& b)
{
    // With no leading zero limbs the longer number is the larger one, so limbs are compared only
    // at equal length, from the top down.
    if (a.limb.size() != b.limb.size())
        return a.limb.size() < b.limb.size() ? -1 : 1;
    for (size_t i = a.limb.size(); i-- > 0;)
        if (a.limb[i] != b.limb[i])
            return a.limb[i] < b.limb[i] ? -1 : 1;
    return 0;
}

// |big| + |small| or |big| - |small| (|big| >= |small| for the difference).
Big combine(const Big& big, const Big& small, bool subtract)
{
    Big r;
    r.limb.resize(big.limb.size() + 1, 0);
    int64_t carry = 0;
    for (size_t i = 0; i < big.limb.size(); ++i) {
        const int64_t s = i < small.limb.size() ? int64_t(small.limb[i]) : 0;
        // v stays between -2^32 and 2^33 - 1, so one correction by 2^32 brings it back into a
        // limb. For example 0 - 1 gives -1, stored as 0xFFFFFFFF with a borrow of -1 for the next
        // limb.
        int64_t v = int64_t(big.limb[i]) + (subtract ? -s : s) + carry;
        carry = 0;
        if (v < 0) {
            v += int64_t(1) << 32;
            carry = -1;
        } else if (v >> 32) {
            v -= int64_t(1) << 32;
            carry = 1;
        }
        r.limb[i] = uint32_t(v);
    }
    // A sum can leave a carry of 1 here. A difference leaves 0, provided |big| >= |small|;
    // otherwise a borrow would be stored as a huge limb.
    r.limb.back() = uint32_t(carry);
    return r;
}

Big add(const Big& a, const Big& b)
{
    const bool aBigger = compareMagnitude(a, b) >= 0;
    const Big& big = aBigger ? a : b;
    const Big& small = aBigger ? b : a;
    // Unlike signs turn the addition into a difference of magnitudes, and the larger operand gives
    // the sign. For 5 + (-5) all limbs become zero, and normalise() then clears the sign as well.
    Big r = combine(big, small, a.negative != b.negative);
    r.negative = big.negative;
    r.normalise();
    return r;
}

Big negate(Big a)
{
    if (!a.limb.empty())
        a.negative = !a.negative;
    return a;
}

Big sub(const Big& a, const Big& b) { return add(a, negate(b)); }

Big mul(const Big& a, const Big& b)
{
    Big r;
    if (a.limb.empty() || b.limb.empty())
        return r;
    r.limb.assign(a.limb.size() + b.limb.size(), 0);
    for (size_t i = 0; i < a.limb.size(); ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.limb.size(); ++j) {
            // This cannot overflow: (2^32 - 1)^2 plus two more values of at most 2^32 - 1 is
            // exactly 2^64 - 1.
            carry += uint64_t(a.limb[i]) * b.limb[j] + r.limb[i + j];
            r.limb[i + j] = uint32_t(carry);
            carry >>= 32;
        }
        // Earlier rows reached at most index i + b.limb.size() - 1, so this limb is still zero and
        // can be assigned rather than added to.
        r.limb[i + b.limb.size()] = uint32_t(carry);
    }
    r.negative = a.negative != b.negative;
    r.normalise();
    return r;
}

// Finite doubles as integers: v = mantissa * 2^exponent with a 53-bit
// mantissa; every value is shifted onto the smallest exponent of the set.
struct Scaled
{
    // Exponent of the common unit. It stays 0 if all coordinates are zero, where the conversion
    // returns before using it.
    int floor = 0;

    explicit Scaled(std::initializer_list<const double*> values, int count)
    {
        bool any = false;
        for (const double* v : values)
            for (int k = 0; k < count; ++k)
                if (v[k] != 0.0) {
                    int e;
                    std::frexp(v[k], &e);
                    // frexp gives a fraction in [0.5, 1), so the 53-bit integer mantissa has the
                    // unit 2^(e - 53). For 1.0 and 4.0, e is 1 and 3, floor becomes -52, and the
                    // values convert to 2^52 and 2^54.
                    floor = any ? std::min(floor, e - 53) : e - 53;
                    any = true;
                }
    }

    Big operator()(double v) const
    {
        Big r;
        if (v == 0.0)
            return r;
        int e;
        const double m = std::frexp(std::fabs(v), &e);
        uint64_t mant = uint64_t(std::ldexp(m, 53));
        // Not negative only because v is one of the values floor was taken from. A smaller value
        // from elsewhere would wrap to an enormous shift.
        const unsigned shift = unsigned(e - 53 - floor);
        r.limb.assign(shift / 32, 0);
        const unsigned bits = shift % 32;
        // Up to 53 + 31 significant bits after the partial shift.
        const uint64_t low = mant << bits;
        // A shift by 64 is undefined, hence the test for bits == 0. A shift of 40, for instance,
        // gives one zero limb below and bits = 8.
        const uint64_t high = bits ? mant >> (64 - bits) : 0;
        r.limb.push_back(uint32_t(low));
        r.limb.push_back(uint32_t(low >> 32));
        r.limb.push_back(uint32_t(high));
        r.negative = v < 0;
        r.normalise();
        return r;
    }
};

}  // namespace

int exactOrient2d(const double* a, const double* b, const double* c)
{
    const Scaled s({a, b, c}, 2);
    const Big acx = sub(s(a[0]), s(c[0])), acy = sub(s(a[1]), s(c[1]));
    const Big bcx = sub(s(b[0]), s(c[0])), bcy = sub(s(b[1]), s(c[1]));
    return sub(mul(acx, bcy), mul(acy, bcx)).sign();
}

int exactIncircle(const double* a, const double* b, const double* c, const double* d)
{
    const Scaled s({a, b, c, d}, 2);
    const double* p[3] = {a, b, c};
    Big dx[3], dy[3], lift[3];
    for (int i = 0; i < 3; ++i) {
        dx[i] = sub(s(p[i][0]), s(d[0]));
        dy[i] = sub(s(p[i][1]), s(d[1]));
        lift[i] = add(mul(dx[i], dx[i]), mul(dy[i], dy[i]));
    }
    Big det;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        // Expansion along the lifted column. The cyclic j and k carry the cofactor signs, so all
        // three terms are added.
        det = add(det, mul(lift[i], sub(mul(dx[j], dy[k]), mul(dy[j], dx[k]))));
    }
    return det.sign();
}

int exactDet3(const double* o, const double* p, const double* q, const double* r, bool rIsVector)
{
    const Scaled s({o, p, q, r}, 3);
    Big u[3], v[3], w[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = sub(s(p[k]), s(o[k]));
        v[k] = sub(s(q[k]), s(o[k]));
        // A direction is not moved by o, but it is still converted on the same unit as the points,
        // which keeps the determinant's terms comparable.
        w[k] = rIsVector ? s(r[k]) : sub(s(r[k]), s(o[k]));
    }
    const Big x = sub(mul(v[1], w[2]), mul(v[2], w[1]));
    const Big y = sub(mul(v[2], w[0]), mul(v[0], w[2]));
    const Big z = sub(mul(v[0], w[1]), mul(v[1], w[0]));
    return add(add(mul(u[0], x), mul(u[1], y)), mul(u[2], z)).sign();
}

}  // namespace gk_detail
