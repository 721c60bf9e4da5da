// A 4x4 matrix of doubles acting on column vectors: p' = M p. Points take w = 1, vectors
// w = 0; the bottom row is expected to be (0 0 0 1) wherever points and vectors are mapped.
#pragma once
#include "qxGeo/point3d.h"

namespace qxGeo {

class QXGEO_API matrix3d {
public:
    // The identity.
    constexpr matrix3d() = default;
    // Row by row.
    explicit matrix3d(const double (&rowMajor)[16]);

    double operator()(int row, int col) const { return mM[row][col]; }
    double& operator()(int row, int col) { return mM[row][col]; }

    matrix3d& setToIdentity();
    matrix3d& setToTranslation(const vector3d& t);
    // Replaces the translation column, the rest stays.
    matrix3d& setTranslation(const vector3d& t);
    vector3d translation() const { return {mM[0][3], mM[1][3], mM[2][3]}; }
    matrix3d& setToScale(double sx, double sy, double sz);
    matrix3d& setToScale(double s) { return setToScale(s, s, s); }
    // Rotation by angle (radians, right hand) about the line through point along axis.
    // A null axis throws qx::exception.
    matrix3d& setToRotation(double angle, const vector3d& axis, const point3d& point = point3d::kOrigin);
    // Columns x, y, z and the origin: maps local coordinates into the frame's.
    matrix3d& setCoordSystem(const point3d& origin, const vector3d& x, const vector3d& y, const vector3d& z);
    // A rotation whose z axis is the axis, normalised. Its x axis follows the arbitrary-axis
    // rule: (0, 1, 0) x z when z lies within 1/64 of the world Z axis in x and y, else
    // (0, 0, 1) x z, normalised; y = z x x. A null axis gives the identity.
    matrix3d& setFromArbitraryAxis(const vector3d& axis);
    // The columns again; true when x, y, z are unit length and pairwise orthogonal (1e-9).
    bool getCoordSystem(point3d& origin, vector3d& x, vector3d& y, vector3d& z) const;

    matrix3d operator*(const matrix3d& m) const;
    matrix3d& operator*=(const matrix3d& m) { return *this = *this * m; }
    point3d operator*(const point3d& p) const;
    vector3d operator*(const vector3d& v) const;

    // Throws qx::exception for a singular or non-finite matrix; never yields NaN.
    matrix3d inverse() const;
    matrix3d& invertIt() { return *this = inverse(); }

    // Every element within tol.
    bool isEqualTo(const matrix3d& m, double tol) const;
    bool isFinite() const;
    bool operator==(const matrix3d& m) const;

    static const matrix3d kIdent;

private:
    double mM[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

} // namespace qxGeo
