/*
 * Provides planar transforms as 3x3 matrices that act on column vectors, with the translation in
 * the third column. A new matrix starts as the identity, so the builders fill in only the first
 * two rows. In a product a * b, b reaches the point first.
 */
#include "qxGeo/matrix2d.h"
#include <cmath>

namespace qxGeo {

const matrix2d matrix2d::kIdent;

matrix2d::matrix2d()
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) mM[r][c] = r == c ? 1.0 : 0.0;
}

matrix2d matrix2d::planarForm(const matrix3d& m)
{
    matrix2d out;
    for (int r = 0; r < 2; ++r) {
        // The z column of m is left out, and its translation moves from column 3 to column 2.
        out.mM[r][0] = m(r, 0);
        out.mM[r][1] = m(r, 1);
        out.mM[r][2] = m(r, 3);
    }
    return out;
}

matrix2d matrix2d::rotation(double angle, const point2d& centre, double tx, double ty)
{
    const double c = std::cos(angle), s = std::sin(angle);
    matrix2d out;
    out.mM[0][0] = c;
    out.mM[0][1] = -s;
    out.mM[1][0] = s;
    out.mM[1][1] = c;
    // Keeps the centre fixed before tx and ty are added: a quarter turn about (1, 0) gives the
    // column (1, -1), which takes (1, 0) to itself.
    out.mM[0][2] = centre.x() - c * centre.x() + s * centre.y() + tx;
    out.mM[1][2] = centre.y() - s * centre.x() - c * centre.y() + ty;
    return out;
}

matrix2d matrix2d::operator*(const matrix2d& m) const
{
    matrix2d out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += mM[r][k] * m.mM[k][c];
            out.mM[r][c] = s;
        }
    return out;
}

point2d matrix2d::operator*(const point2d& p) const
{
    return {mM[0][0] * p.x() + mM[0][1] * p.y() + mM[0][2], mM[1][0] * p.x() + mM[1][1] * p.y() + mM[1][2]};
}

bool matrix2d::isIdentity() const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (mM[r][c] != (r == c ? 1.0 : 0.0)) return false;
    return true;
}

} // namespace qxGeo
