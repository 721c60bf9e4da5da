// A half-line in the plane: origin and direction.
#pragma once
#include "qxGeo/vector2d.h"

namespace qxGeo {

class ray {
public:
    ray(const point2d& origin, const vector2d& direction) : mOrigin(origin), mDirection(direction) {}
    const point2d& origin() const { return mOrigin; }
    const vector2d& direction() const { return mDirection; }

private:
    point2d mOrigin;
    vector2d mDirection;
};

} // namespace qxGeo
