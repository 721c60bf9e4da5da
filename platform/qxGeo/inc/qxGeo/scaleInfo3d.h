// A scale per axis, as a stock carries it to make up for the material's shrinkage.
#pragma once
#include "qxGeo/qxGeoApi.h"

namespace qxGeo {

class QXGEO_API scaleInfo3d {
public:
    // No scaling: 1 on every axis.
    constexpr scaleInfo3d() = default;
    constexpr scaleInfo3d(double x, double y, double z) : mX(x), mY(y), mZ(z) {}

    constexpr double x() const { return mX; }
    constexpr double y() const { return mY; }
    constexpr double z() const { return mZ; }
    constexpr bool operator==(const scaleInfo3d&) const = default;

private:
    double mX = 1, mY = 1, mZ = 1;
};

} // namespace qxGeo
