// A 3x3 matrix of doubles acting on planar column vectors (x, y, 1).
#pragma once
#include "qxGeo/matrix3d.h"
#include "qxGeo/point2d.h"

namespace qxGeo {

class QXGEO_API matrix2d {
public:
    matrix2d();  // the identity
    double operator()(int row, int col) const { return mM[row][col]; }
    double& operator()(int row, int col) { return mM[row][col]; }
    // The planar part of a spatial matrix: rows 0 and 1 from columns 0, 1 and 3; the third
    // row stays (0 0 1).
    static matrix2d planarForm(const matrix3d& m);
    // Rotation by angle (radians, counter-clockwise) about centre, then translation by (tx, ty).
    static matrix2d rotation(double angle, const point2d& centre, double tx = 0, double ty = 0);
    matrix2d operator*(const matrix2d& m) const;
    point2d operator*(const point2d& p) const;
    bool isIdentity() const;

    static const matrix2d kIdent;

private:
    double mM[3][3];
};

} // namespace qxGeo
