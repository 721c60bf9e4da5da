// Small float vector arithmetic shared by the detection stages.
#pragma once

#include <cmath>

#include "fitNumerics.h"

namespace afd {

inline Vec3f sub(const Vec3f& a, const Vec3f& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline Vec3f add(const Vec3f& a, const Vec3f& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline Vec3f scale(const Vec3f& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

inline float dot(const Vec3f& a, const Vec3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vec3f cross(const Vec3f& a, const Vec3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float norm(const Vec3f& v)
{
    return std::sqrt(dot(v, v));
}

// Divided by its length, unguarded: a null vector gives NaN.
inline Vec3f unit(const Vec3f& v)
{
    const float l = norm(v);
    return {v.x / l, v.y / l, v.z / l};
}

}  // namespace afd
