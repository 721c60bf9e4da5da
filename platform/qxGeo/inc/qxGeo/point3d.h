// A position in space.
#pragma once
#include "qxGeo/vector3d.h"

namespace qxGeo {

// Keeps positions and displacements apart as types: subtracting two points gives a vector3d, and
// adding or subtracting a vector3d moves a point. The plane is only declared ahead here because
// its own header includes this one.
class plane3d;

class QXGEO_API point3d {
public:
    // The origin.
    constexpr point3d() = default;
    constexpr point3d(double x, double y, double z) : mX(x), mY(y), mZ(z) {}
    constexpr explicit point3d(const vector3d& v) : mX(v.x()), mY(v.y()), mZ(v.z()) {}

    constexpr double x() const { return mX; }
    constexpr double y() const { return mY; }
    constexpr double z() const { return mZ; }
    // 0 is x and 1 is y; every other index, even a negative one, gives z, so callers must keep to
    // 0 to 2.
    constexpr double operator[](int i) const { return i == 0 ? mX : i == 1 ? mY : mZ; }
    void set(double x, double y, double z) { mX = x; mY = y; mZ = z; }
    void setZComponent(double z) { mZ = z; }
    constexpr vector3d asVector() const { return {mX, mY, mZ}; }

    double distanceTo(const point3d& p) const;
    // Signed: positive on the side the plane's normal points to.
    double distanceTo(const plane3d& plane) const;
    // Euclidean distance at most tol.
    bool isEqualTo(const point3d& p, double tol) const;

    constexpr vector3d operator-(const point3d& p) const { return {mX - p.mX, mY - p.mY, mZ - p.mZ}; }
    constexpr point3d operator+(const vector3d& v) const { return {mX + v.x(), mY + v.y(), mZ + v.z()}; }
    constexpr point3d operator-(const vector3d& v) const { return {mX - v.x(), mY - v.y(), mZ - v.z()}; }
    point3d& operator+=(const vector3d& v) { return *this = *this + v; }
    point3d& operator-=(const vector3d& v) { return *this = *this - v; }
    constexpr bool operator==(const point3d&) const = default;

    static const point3d kOrigin;

private:
    double mX = 0, mY = 0, mZ = 0;
};

// Three doubles of 8 bytes, no padding. The 3DF reader fills point arrays straight from stored
// triples, so another member or a virtual method would break it.
static_assert(sizeof(point3d) == 24, "meshes store points densely");

} // namespace qxGeo
