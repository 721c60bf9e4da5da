// An axis-parallel box; empty until the first point is added.
#pragma once
#include "qxGeo/point3d.h"

namespace qxGeo {

class QXGEO_API boundBox3d {
public:
    boundBox3d() = default;
    boundBox3d(const point3d& a, const point3d& b) { add(a); add(b); }

    bool isEmpty() const { return mEmpty; }
    void add(const point3d& p);
    void add(const boundBox3d& b);
    const point3d& minPoint() const { return mMin; }
    const point3d& maxPoint() const { return mMax; }
    point3d center() const;
    // maxPoint - minPoint; the null vector when empty.
    vector3d extent() const;
    bool contains(const point3d& p, double tol = 0) const;

private:
    point3d mMin, mMax;
    bool mEmpty = true;
};

} // namespace qxGeo
