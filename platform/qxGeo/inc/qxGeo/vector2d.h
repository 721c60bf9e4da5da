// A direction or displacement in the plane.
#pragma once
#include "qxGeo/point2d.h"

namespace qxGeo {

// Keeps a displacement distinct from a position: the free operators after the class subtract two
// points to get one and move a point by one.
class QXGEO_API vector2d {
public:
    constexpr vector2d() = default;
    constexpr vector2d(double x, double y) : mX(x), mY(y) {}
    constexpr double x() const { return mX; }
    constexpr double y() const { return mY; }
    constexpr double dot(const vector2d& v) const { return mX * v.mX + mY * v.mY; }
    // z of the cross product.
    constexpr double cross(const vector2d& v) const { return mX * v.mY - mY * v.mX; }
    double length() const;
    constexpr bool operator==(const vector2d&) const = default;

private:
    double mX = 0, mY = 0;
};

// Points from b to a: (3, 4) - (1, 1) gives (2, 3).
constexpr vector2d operator-(const point2d& a, const point2d& b) { return {a.x() - b.x(), a.y() - b.y()}; }
constexpr point2d operator+(const point2d& p, const vector2d& v) { return {p.x() + v.x(), p.y() + v.y()}; }

} // namespace qxGeo
