/*
 * Implements 4x4 transforms stored by row and applied to column vectors, with the translation in
 * the fourth column. The setTo functions overwrite the whole matrix, while setTranslation() keeps
 * the other elements, which lets the rotation and coordinate system setters finish with it. Points
 * take the translation and vectors do not.
 */
#include "qxGeo/matrix3d.h"
#include <cmath>
#include <cstring>
#include <utility>
#include "qxGeo/geoException.h"

namespace qxGeo {

// constinit demands initialisation at compile time, so static initialisers in other files can
// already use this value.
constinit const matrix3d matrix3d::kIdent;

matrix3d::matrix3d(const double (&r)[16]) {
    for (int i = 0; i < 16; ++i) mM[i / 4][i % 4] = r[i];
}

matrix3d& matrix3d::setToIdentity() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) mM[r][c] = r == c ? 1.0 : 0.0;
    return *this;
}

matrix3d& matrix3d::setToTranslation(const vector3d& t) {
    setToIdentity();
    return setTranslation(t);
}

matrix3d& matrix3d::setTranslation(const vector3d& t) {
    mM[0][3] = t.x();
    mM[1][3] = t.y();
    mM[2][3] = t.z();
    return *this;
}

matrix3d& matrix3d::setToScale(double sx, double sy, double sz) {
    setToIdentity();
    mM[0][0] = sx;
    mM[1][1] = sy;
    mM[2][2] = sz;
    return *this;
}

// Rodrigues' form R = cI + s[u]x + (1-c)uu^T, then the point stays fixed: t = p - R p.
matrix3d& matrix3d::setToRotation(double angle, const vector3d& axis, const point3d& point) {
    // The axis is normalised in a copy and checked before the matrix is touched, so a null axis
    // leaves the matrix as it was.
    vector3d u = axis;
    if (!u.normIt())
        throw qx::unexpectedErrorException(u"%s", u"rotation about a null axis");
    const double c = std::cos(angle), s = std::sin(angle), k = 1.0 - c;
    const double x = u.x(), y = u.y(), z = u.z();
    setToIdentity();
    mM[0][0] = c + k * x * x;     mM[0][1] = k * x * y - s * z; mM[0][2] = k * x * z + s * y;
    mM[1][0] = k * y * x + s * z; mM[1][1] = c + k * y * y;     mM[1][2] = k * y * z - s * x;
    mM[2][0] = k * z * x - s * y; mM[2][1] = k * z * y + s * x; mM[2][2] = c + k * z * z;
    // The vector product ignores the translation, so this is R p alone.
    vector3d rp = *this * point.asVector();
    return setTranslation(point.asVector() - rp);
}

// The axes become the columns as given; they are not normalised or checked for right angles.
matrix3d& matrix3d::setCoordSystem(const point3d& o, const vector3d& x, const vector3d& y, const vector3d& z) {
    setToIdentity();
    const vector3d* cols[3] = {&x, &y, &z};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) mM[r][c] = (*cols[c])[r];
    return setTranslation(o.asVector());
}

matrix3d& matrix3d::setFromArbitraryAxis(const vector3d& axis) {
    vector3d z = axis;
    if (!z.normIt()) return setToIdentity();
    // An axis this close to Z would give a tiny cross product with Z, so Y is used instead. For
    // the axis (0, 0, 1), x is Y cross Z = (1, 0, 0) and y is (0, 1, 0), which gives the identity.
    constexpr double limit = 1.0 / 64.0;
    vector3d x = (std::fabs(z.x()) < limit && std::fabs(z.y()) < limit ? vector3d::kYAxis : vector3d::kZAxis).cross(z);
    x.normIt();
    return setCoordSystem(point3d::kOrigin, x, z.cross(x), z);
}

// Fills all four outputs even when it returns false; true means unit axes at right angles within
// tol. A mirrored, left-handed frame passes as well.
bool matrix3d::getCoordSystem(point3d& o, vector3d& x, vector3d& y, vector3d& z) const {
    x = {mM[0][0], mM[1][0], mM[2][0]};
    y = {mM[0][1], mM[1][1], mM[2][1]};
    z = {mM[0][2], mM[1][2], mM[2][2]};
    o = point3d(translation());
    constexpr double tol = 1e-9;
    auto unit = [](const vector3d& v) { return std::fabs(v.length() - 1.0) <= tol; };
    return unit(x) && unit(y) && unit(z) && std::fabs(x.dot(y)) <= tol && std::fabs(y.dot(z)) <= tol &&
           std::fabs(z.dot(x)) <= tol;
}

matrix3d matrix3d::operator*(const matrix3d& m) const {
    matrix3d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += mM[i][k] * m.mM[k][j];
            r.mM[i][j] = s;
        }
    return r;
}

// The bottom row is not used, so there is no division by w.
point3d matrix3d::operator*(const point3d& p) const {
    return {mM[0][0] * p.x() + mM[0][1] * p.y() + mM[0][2] * p.z() + mM[0][3],
            mM[1][0] * p.x() + mM[1][1] * p.y() + mM[1][2] * p.z() + mM[1][3],
            mM[2][0] * p.x() + mM[2][1] * p.y() + mM[2][2] * p.z() + mM[2][3]};
}

vector3d matrix3d::operator*(const vector3d& v) const {
    return {mM[0][0] * v.x() + mM[0][1] * v.y() + mM[0][2] * v.z(),
            mM[1][0] * v.x() + mM[1][1] * v.y() + mM[1][2] * v.z(),
            mM[2][0] * v.x() + mM[2][1] * v.y() + mM[2][2] * v.z()};
}

// Gauss-Jordan with partial pivoting. A pivot below 1e-14 of the largest element counts as
// zero: a matrix that close to singular has no inverse worth handing out.
matrix3d matrix3d::inverse() const {
    if (!isFinite()) throw matrixException();
    // The left half is the matrix; the right half starts as the identity and ends as the inverse.
    double a[4][8];
    double scale = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = mM[r][c];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
            scale = std::fmax(scale, std::fabs(mM[r][c]));
        }
    if (!(scale > 0)) throw matrixException();
    // The limit follows the size of the input: with a largest element of 1000 it is 1e-11.
    const double eps = scale * 1e-14;
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        if (!(std::fabs(a[p][c]) > eps)) throw matrixException();
        if (p != c) std::swap(a[p], a[c]);
        const double inv = 1.0 / a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == c || a[r][c] == 0) continue;
            // Copied first, because the step k == c changes a[r][c] and the later columns still
            // need the old factor.
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    matrix3d out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.mM[r][c] = a[r][c + 4];
    // The results can overflow even when every pivot has passed.
    if (!out.isFinite()) throw matrixException();
    return out;
}

// The tolerance is inclusive, and NaN on either side makes the result false.
bool matrix3d::isEqualTo(const matrix3d& m, double tol) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::fabs(mM[r][c] - m.mM[r][c]) <= tol)) return false;
    return true;
}

bool matrix3d::isFinite() const {
    for (auto& row : mM)
        for (double v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

// Exact comparison: 0.0 equals -0.0, and a matrix holding NaN differs even from itself.
bool matrix3d::operator==(const matrix3d& m) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (mM[r][c] != m.mM[r][c]) return false;
    return true;
}

} // namespace qxGeo
