// A position in the plane.
#pragma once
#include "qxGeo/qxGeoApi.h"

namespace qxGeo {

// Holds two coordinates, both 0 by default. Equality compares them exactly, so points that differ
// only by rounding are unequal and need distanceTo with a tolerance.
class QXGEO_API point2d {
public:
    constexpr point2d() = default;
    constexpr point2d(double x, double y) : mX(x), mY(y) {}
    constexpr double x() const { return mX; }
    constexpr double y() const { return mY; }
    void set(double x, double y) { mX = x; mY = y; }
    double distanceTo(const point2d& p) const;
    constexpr bool operator==(const point2d&) const = default;

    static const point2d kOrigin;

private:
    double mX = 0, mY = 0;
};

} // namespace qxGeo
