// A direction or displacement in space.
#pragma once
#include "qxGeo/qxGeoApi.h"

namespace qxGeo {

class QXGEO_API vector3d {
public:
    // The null vector.
    constexpr vector3d() = default;
    constexpr vector3d(double x, double y, double z) : mX(x), mY(y), mZ(z) {}

    constexpr double x() const { return mX; }
    constexpr double y() const { return mY; }
    constexpr double z() const { return mZ; }
    constexpr double operator[](int i) const { return i == 0 ? mX : i == 1 ? mY : mZ; }
    void set(double x, double y, double z) { mX = x; mY = y; mZ = z; }

    constexpr double dot(const vector3d& v) const { return mX * v.mX + mY * v.mY + mZ * v.mZ; }
    constexpr vector3d cross(const vector3d& v) const {
        return {mY * v.mZ - mZ * v.mY, mZ * v.mX - mX * v.mZ, mX * v.mY - mY * v.mX};
    }
    double length() const;
    constexpr double lengthSquared() const { return dot(*this); }
    // Scales to length 1; the null vector (and a non-finite one) stays as it is and answers false.
    bool normIt();
    vector3d normalized() const { vector3d v(*this); v.normIt(); return v; }

    // Angle between the two directions in radians, 0 to pi; 0 when either is the null vector.
    double angleTo(const vector3d& v) const;
    // Angle from this vector to v turning about ref (right hand), 0 to 2 pi.
    double angleTo(const vector3d& v, const vector3d& ref) const;
    // The directions differ by at most tolDeg degrees.
    bool isDegAngleEqualTo(const vector3d& v, double tolDeg) const;
    // Component-wise within tol.
    bool isEqualTo(const vector3d& v, double tol) const;

    constexpr vector3d operator-() const { return {-mX, -mY, -mZ}; }
    constexpr vector3d operator+(const vector3d& v) const { return {mX + v.mX, mY + v.mY, mZ + v.mZ}; }
    constexpr vector3d operator-(const vector3d& v) const { return {mX - v.mX, mY - v.mY, mZ - v.mZ}; }
    constexpr vector3d operator*(double s) const { return {mX * s, mY * s, mZ * s}; }
    constexpr vector3d operator/(double s) const { return {mX / s, mY / s, mZ / s}; }
    vector3d& operator+=(const vector3d& v) { return *this = *this + v; }
    vector3d& operator-=(const vector3d& v) { return *this = *this - v; }
    vector3d& operator*=(double s) { return *this = *this * s; }
    constexpr bool operator==(const vector3d&) const = default;

    static const vector3d kNull, kXAxis, kYAxis, kZAxis;

private:
    double mX = 0, mY = 0, mZ = 0;
};

constexpr vector3d operator*(double s, const vector3d& v) { return v * s; }

} // namespace qxGeo
