// Test oracle: exact signed integer arithmetic over doubles' mantissas, to
// check the adaptive predicates' signs independently of expansion arithmetic.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace oracle {

// Sign-magnitude big integer, little-endian 32-bit limbs.
struct BigInt
{
    // False whenever the magnitude is empty, so zero has a single form.
    bool neg = false;
    // Least significant limb first. After trim the last limb is nonzero, which sign and cmpMag
    // rely on.
    std::vector<uint32_t> mag;

    // The loop ends as soon as no bits remain, so the top limb is nonzero without a trim, and 0
    // gives an empty magnitude.
    static BigInt fromU64(uint64_t v)
    {
        BigInt r;
        while (v) {
            r.mag.push_back(static_cast<uint32_t>(v));
            v >>= 32;
        }
        return r;
    }
    int sign() const { return mag.empty() ? 0 : (neg ? -1 : 1); }
    void trim()
    {
        while (!mag.empty() && mag.back() == 0)
            mag.pop_back();
        if (mag.empty())
            neg = false;
    }
    // Whole limbs are shifted in as zeros and the remaining bits move through a carry. Shifting 1
    // by 33 gives one zero limb and a remainder of 1, so the limbs are {0, 2}.
    BigInt shl(unsigned bits) const
    {
        BigInt r;
        r.neg = neg;
        const unsigned limbs = bits / 32, rem = bits % 32;
        r.mag.assign(limbs, 0);
        uint32_t carry = 0;
        for (uint32_t m : mag) {
            r.mag.push_back((m << rem) | carry);
            // With no remainder the shift would be by 32, which is undefined for a 32-bit value.
            carry = rem ? (m >> (32 - rem)) : 0;
        }
        r.mag.push_back(carry);
        r.trim();
        return r;
    }
};

inline int cmpMag(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    // More limbs means a larger number only if neither side has leading zero limbs, so both must
    // be trimmed.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

inline std::vector<uint32_t> addMag(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    // The extra limb takes the final carry. It is often zero, so the caller has to trim.
    std::vector<uint32_t> r(std::max(a.size(), b.size()) + 1, 0);
    uint64_t c = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        c += (i < a.size() ? a[i] : 0ull) + (i < b.size() ? b[i] : 0ull);
        r[i] = static_cast<uint32_t>(c);
        c >>= 32;
    }
    return r;
}

// |a| >= |b| required.
inline std::vector<uint32_t> subMag(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    std::vector<uint32_t> r(a.size(), 0);
    int64_t br = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int64_t d = int64_t(a[i]) - (i < b.size() ? int64_t(b[i]) : 0) - br;
        // A negative difference borrows 2^32 from the next limb. For {0, 1} minus {1}, the low
        // limb becomes 4294967295 and the high one 1 - 0 - 1 = 0.
        br = d < 0;
        if (d < 0)
            d += (int64_t(1) << 32);
        r[i] = static_cast<uint32_t>(d);
    }
    return r;
}

inline BigInt operator+(const BigInt& a, const BigInt& b)
{
    BigInt r;
    if (a.neg == b.neg) {
        r.mag = addMag(a.mag, b.mag);
        r.neg = a.neg;
    } else if (cmpMag(a.mag, b.mag) >= 0) {
        r.mag = subMag(a.mag, b.mag);
        r.neg = a.neg;
    } else {
        r.mag = subMag(b.mag, a.mag);
        r.neg = b.neg;
    }
    // Opposite numbers leave only zero limbs, possibly with a negative sign; trimming removes
    // both.
    r.trim();
    return r;
}

inline BigInt operator-(const BigInt& a)
{
    BigInt r = a;
    // Negating zero must not set the sign, or zero would have two forms.
    if (!r.mag.empty())
        r.neg = !r.neg;
    return r;
}

inline BigInt operator-(const BigInt& a, const BigInt& b) { return a + (-b); }

inline BigInt operator*(const BigInt& a, const BigInt& b)
{
    BigInt r;
    if (a.mag.empty() || b.mag.empty())
        return r;
    r.mag.assign(a.mag.size() + b.mag.size(), 0);
    for (size_t i = 0; i < a.mag.size(); ++i) {
        uint64_t c = 0;
        for (size_t j = 0; j < b.mag.size(); ++j) {
            // This cannot overflow: (2^32 - 1)^2 plus two terms of at most 2^32 - 1 is exactly
            // 2^64 - 1.
            c += uint64_t(a.mag[i]) * b.mag[j] + r.mag[i + j];
            r.mag[i + j] = static_cast<uint32_t>(c);
            c >>= 32;
        }
        // Earlier rows end one limb lower, so this limb is still zero and can be assigned without
        // adding.
        r.mag[i + b.mag.size()] = static_cast<uint32_t>(c);
    }
    r.neg = a.neg != b.neg;
    r.trim();
    return r;
}

// Exponent of the lowest bit of a finite nonzero double.
inline int lowExponent(double v)
{
    int e;
    const double m = std::frexp(std::fabs(v), &e);  // v = m * 2^e, m in [0.5, 1)
    // A double has 53 significant bits, so the scaled fraction is an exact integer. For 6.0 it is
    // 3 * 2^51 with e = 3; low starts at -50 and rises by 51 to 1, as 6 = 3 * 2^1.
    uint64_t mant = static_cast<uint64_t>(std::ldexp(m, 53));
    int low = e - 53;
    while (mant && !(mant & 1)) {
        mant >>= 1;
        ++low;
    }
    return low;
}

// Doubles as integers v * 2^-base for one common base (the smallest low bit).
struct Scaler
{
    int base = 0;
    // Zeros have no lowest bit and are skipped; if all values are zero, the base stays 0.
    explicit Scaler(std::initializer_list<double> vals)
    {
        bool first = true;
        for (double v : vals) {
            if (v == 0.0)
                continue;
            const int l = lowExponent(v);
            base = first ? l : std::min(base, l);
            first = false;
        }
    }
    // The value must have no bits below the base, which holds for the values given to the
    // constructor. Otherwise the right shift would drop bits.
    BigInt operator()(double v) const
    {
        if (v == 0.0)
            return {};
        int e;
        const double m = std::frexp(std::fabs(v), &e);
        const uint64_t mant = static_cast<uint64_t>(std::ldexp(m, 53));
        BigInt r = BigInt::fromU64(mant);
        // v = mant * 2^(e-53); shift by e - 53 - base (may be negative when
        // mant has trailing zeros).
        int sh = e - 53 - base;
        BigInt out;
        if (sh >= 0) {
            out = r.shl(static_cast<unsigned>(sh));
        } else {
            // Only trailing zeros are shifted out. For 1.0 with base 0, mant is 2^52 and sh is
            // -52, which leaves 1.
            out = BigInt::fromU64(mant >> (-sh));
        }
        out.neg = v < 0;
        out.trim();
        return out;
    }
};

// Positive when a, b, c turn counter-clockwise. Scaling all coordinates by the same power of two
// multiplies the determinant by a positive factor, so the sign is that of the original points.
inline int orient2dExact(const double* a, const double* b, const double* c)
{
    Scaler s({a[0], a[1], b[0], b[1], c[0], c[1]});
    const BigInt acx = s(a[0]) - s(c[0]), acy = s(a[1]) - s(c[1]);
    const BigInt bcx = s(b[0]) - s(c[0]), bcy = s(b[1]) - s(c[1]);
    return (acx * bcy - acy * bcx).sign();
}

// For counter-clockwise a, b, c the result is positive when d lies inside their circle, zero on it
// and negative outside; clockwise order flips the sign.
inline int incircleExact(const double* a, const double* b, const double* c, const double* d)
{
    Scaler s({a[0], a[1], b[0], b[1], c[0], c[1], d[0], d[1]});
    const BigInt adx = s(a[0]) - s(d[0]), ady = s(a[1]) - s(d[1]);
    const BigInt bdx = s(b[0]) - s(d[0]), bdy = s(b[1]) - s(d[1]);
    const BigInt cdx = s(c[0]) - s(d[0]), cdy = s(c[1]) - s(d[1]);
    const BigInt al = adx * adx + ady * ady;
    const BigInt bl = bdx * bdx + bdy * bdy;
    const BigInt cl = cdx * cdx + cdy * cdy;
    return (al * (bdx * cdy - bdy * cdx) + bl * (cdx * ady - cdy * adx) +
            cl * (adx * bdy - ady * bdx))
        .sign();
}

// Exact sum of a list of doubles, as a sign and a comparison helper.
inline BigInt exactSum(const std::vector<double>& v, const Scaler& s)
{
    BigInt r;
    for (double x : v)
        r = r + s(x);
    return r;
}

}  // namespace oracle
