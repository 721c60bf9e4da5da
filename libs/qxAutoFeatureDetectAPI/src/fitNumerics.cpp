/*
 * Single-precision linear algebra and least-squares fitting for the cylinder fit. A cylinder's
 * axis comes from pointCovariance over face normals followed by eigenSymmetric3. Its cross-section
 * comes from fitEllipse, which takes its axes from eigenSymmetric2 and solves for its centre with
 * solveCubic. Eigenvalues are returned in ascending order and callers rely on it: vector 0 is the
 * direction of least spread. The 4x4 helpers store matrices row by row and multiply column
 * vectors. No state is kept between calls.
 */
#include "fitNumerics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace afd {

namespace {

Vec3f cross(const Vec3f& a, const Vec3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The length must not be 0, since the division is unguarded and would give NaN components.
Vec3f normalised(const Vec3f& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

// An orthonormal pair across the unit vector u.
void pairAcross(const Vec3f& u, Vec3f& a, Vec3f& b)
{
    // Dropping the smaller of x and y keeps the vector nonzero for any unit u: x = z = 0 would
    // force y = 0 too. For u = (0, 0, 1) this gives a = (-1, 0, 0) and b = (0, -1, 0).
    a = std::fabs(u.x) >= std::fabs(u.y) ? normalised({-u.z, 0, u.x}) : normalised({0, u.z, -u.y});
    b = cross(u, a);
}

// The rows of the symmetric matrix minus lambda on the diagonal, reduced by Gaussian
// elimination with full pivoting; answers the rank and the independent rows.
int reducedRows(const Sym3& m, float lambda, Vec3f rows[3])
{
    float r[3][3] = {{m[0] - lambda, m[1], m[2]}, {m[1], m[3] - lambda, m[4]}, {m[2], m[4], m[5] - lambda}};
    // A pivot below this counts as zero. It is so small that rounding residue usually passes as a
    // pivot, so the rank can come out one too high.
    constexpr float kZero = 0x1p-125f;
    int rank = 0;
    bool rowUsed[3] = {false, false, false}, colUsed[3] = {false, false, false};
    for (; rank < 3; ++rank) {
        int pr = -1, pc = -1;
        float best = kZero;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (!rowUsed[i] && !colUsed[j] && std::fabs(r[i][j]) >= best)
                    best = std::fabs(r[i][j]), pr = i, pc = j;
        if (pr < 0)
            break;
        rowUsed[pr] = colUsed[pc] = true;
        // The row is stored as already reduced by earlier pivots, still a combination of the
        // original rows, so an eigenvector for lambda is perpendicular to it. Entries of rows from
        // the returned rank on are left untouched.
        rows[rank] = {r[pr][0], r[pr][1], r[pr][2]};
        for (int i = 0; i < 3; ++i)
            if (!rowUsed[i]) {
                // Taken before the loop, which overwrites r[i][pc].
                const float f = r[i][pc] / r[pr][pc];
                for (int j = 0; j < 3; ++j)
                    r[i][j] -= f * r[pr][j];
            }
    }
    return rank;
}

}  // namespace

Covariance pointCovariance(const std::vector<Vec3f>& points)
{
    const float inv = 1.0f / float(std::max<size_t>(points.size(), 1));
    Covariance c;
    float s[3] = {0, 0, 0}, q[6] = {0, 0, 0, 0, 0, 0};
    for (const Vec3f& p : points) {
        s[0] += p.x, s[1] += p.y, s[2] += p.z;
        q[0] += p.x * p.x, q[1] += p.x * p.y, q[2] += p.x * p.z;
        q[3] += p.y * p.y, q[4] += p.y * p.z, q[5] += p.z * p.z;
    }
    c.mean = {s[0] * inv, s[1] * inv, s[2] * inv};
    const float m[3] = {c.mean.x, c.mean.y, c.mean.z};
    // Row and column of each packed entry, in the order xx, xy, xz, yy, yz, zz; k = 4 gives (1,
    // 2), which is yz.
    const int a[6] = {0, 0, 0, 1, 1, 2}, b[6] = {0, 1, 2, 1, 2, 2};
    for (int k = 0; k < 6; ++k)
        c.cov[size_t(k)] = q[k] * inv - m[a[k]] * m[b[k]];
    return c;
}

Eigen3 eigenSymmetric3(const Sym3& input)
{
    float scale = 0;
    for (float v : input)
        scale = std::max(scale, std::fabs(v));
    Eigen3 e{};
    if (!(scale > 0)) {
        e.vector[0] = {1, 0, 0}, e.vector[1] = {0, 1, 0}, e.vector[2] = {0, 0, 1};
        return e;
    }
    // Dividing by the largest entry keeps the products below in range. Eigenvectors do not change
    // with it, and the eigenvalues are multiplied back at the end.
    Sym3 m;
    for (size_t k = 0; k < 6; ++k)
        m[k] = input[k] / scale;
    const double xx = m[0], xy = m[1], xz = m[2], yy = m[3], yz = m[4], zz = m[5];
    const double c2 = xx + yy + zz;
    const double c1 = (xx * yy - xy * xy) + (xx * zz - xz * xz) + (yy * zz - yz * yz);
    const double c0 = xx * (yy * zz - yz * yz) - xy * (xy * zz - yz * xz) + xz * (xy * yz - yy * xz);
    const double mid = c2 / 3;
    // The eigenvalues are the roots of the characteristic cubic, found by the trigonometric
    // method. A symmetric matrix has three real roots, so p and q cannot be positive except by
    // rounding, and the clamps keep the square roots real. For diag(1, 0.5, 0): mid = 0.5, rho =
    // 0.289, theta = 30 degrees, and the roots are 1, 0 and 0.5 before sorting.
    const double p = std::min((c1 - c2 * mid) / 3, 0.0);
    const double h = (c0 + mid * (2 * mid * mid - c1)) / 2;
    const double q = std::min(h * h + p * p * p, 0.0);
    const double rho = std::sqrt(-p);
    double theta = std::atan2(std::sqrt(-q), h) / 3;
    if (std::isnan(theta))
        theta = 0;
    const double ct = std::cos(theta), st = std::sin(theta);
    float l[3] = {float(mid + 2 * rho * ct), float(mid - rho * (ct + std::sqrt(3.0) * st)),
                  float(mid - rho * (ct - std::sqrt(3.0) * st))};
    std::sort(l, l + 3);

    Vec3f rows[3];
    const int rank = reducedRows(m, l[0], rows);
    if (rank == 0) {
        e.vector[0] = {1, 0, 0}, e.vector[1] = {0, 1, 0}, e.vector[2] = {0, 0, 1};
    } else if (rank == 1 || l[0] == l[1]) {
        const Vec3f u = normalised(rows[0]);
        pairAcross(u, e.vector[0], e.vector[1]);
        e.vector[2] = cross(e.vector[0], e.vector[1]);
    } else {
        // The eigenvector is perpendicular to both independent rows. If rounding made the rank 3,
        // the third row is residue and is ignored.
        e.vector[0] = normalised(cross(rows[0], rows[1]));
        Vec3f rows1[3];
        if (reducedRows(m, l[1], rows1) == 1) {
            pairAcross(e.vector[0], e.vector[1], e.vector[2]);
        } else {
            e.vector[1] = normalised(cross(rows1[0], rows1[1]));
            e.vector[2] = cross(e.vector[0], e.vector[1]);
        }
    }
    for (int k = 0; k < 3; ++k)
        e.value[k] = l[k] * scale;
    return e;
}

Eigen2 eigenSymmetric2(const Sym2& m)
{
    Eigen2 e{};
    const float xx = m[0], xy = m[1], yy = m[2];
    if (xy != 0) {
        const double h = (double(xx) + yy) / 2;
        const double r = std::sqrt(std::max(0.0, h * h - (double(xx) * yy - double(xy) * xy)));
        e.value[0] = float(h - r);
        e.value[1] = float(h + r);
        // Solves the second row of (m - value[0]) g = 0; xy != 0 keeps g from vanishing. For xx =
        // yy = 2, xy = 1 the values are 1 and 3, and g is (-1, 1) before scaling.
        Vec2f g{e.value[0] - yy, xy};
        const float l = std::sqrt(g.x * g.x + g.y * g.y);
        g = {g.x / l, g.y / l};
        e.vector[0] = g;
        e.vector[1] = {g.y, -g.x};
    } else {
        e.value[0] = std::min(xx, yy);
        e.value[1] = yy < xx ? xx : yy;
        if (yy < xx)
            e.vector[0] = {0, 1}, e.vector[1] = {1, 0};
        else
            e.vector[0] = {1, 0}, e.vector[1] = {0, 1};
    }
    return e;
}

std::vector<double> solveCubic(double a, double b, double c, double d)
{
    if (a == 0) {
        std::printf("[solveCubic]: Not a cubic function (cubic coefficient a = 0). No roots returned.\n");
        return {};
    }
    const double B = b / a, Cc = c / a, D = d / a;
    const double Q = (3 * Cc - B * B) / 9, R = ((9 * Cc - 2 * B * B) * B - 27 * D) / 54;
    const double disc = Q * Q * Q + R * R;
    if (disc > 0)
        return {std::cbrt(R + std::sqrt(disc)) + std::cbrt(R - std::sqrt(disc)) - B / 3};
    // A triple root also lands here and is returned twice, so a result of size 1 means strictly
    // one real root.
    if (disc == 0)
        return {2 * std::cbrt(R) - B / 3, -std::cbrt(R) - B / 3};
    constexpr double T = 6.2831854820251465;
    // disc < 0 implies Q < 0 and |R| < |Q|^1.5, so the division and acos are in range. For x^3 - x
    // the loop yields 1, -1, 0: the roots are not sorted.
    const double aq = std::fabs(Q), theta = std::acos(R / (std::sqrt(aq) * aq));
    std::vector<double> roots;
    for (int k = 0; k < 3; ++k)
        roots.push_back(2 * std::sqrt(aq) * std::cos((theta + k * T) / 3) - B / 3);
    return roots;
}

EllipseFit fitEllipse(const std::vector<Vec2f>& points)
{
    const size_t n = points.size();
    const float inv = 1.0f / float(std::max<size_t>(n, 1));
    float sx = 0, sy = 0, qxx = 0, qxy = 0, qyy = 0;
    for (const Vec2f& p : points)
        sx += p.x, sy += p.y, qxx += p.x * p.x, qxy += p.x * p.y, qyy += p.y * p.y;
    const float mx = sx * inv, my = sy * inv;
    const Eigen2 eig = eigenSymmetric2({qxx * inv - mx * mx, qxy * inv - mx * my, qyy * inv - my * my});
    EllipseFit f;
    f.w0 = eig.vector[0];
    f.w1 = eig.vector[1];
    std::vector<Vec2f> local(n);
    for (size_t k = 0; k < n; ++k)
        local[k] = {f.w0.x * points[k].x + f.w0.y * points[k].y, f.w1.x * points[k].x + f.w1.y * points[k].y};
    // a and b are half the squared semi-axes. Points spread evenly round a circle of radius 2 have
    // variance 2 on each axis, so the eigenvalues are already the right start.
    float a = eig.value[0], b = eig.value[1], cx = mx, cy = my;
    // One centre coordinate from the cubic of its derivative; 0 unless exactly one root.
    auto centre = [&](bool alongX, float prevOther) {
        double s1 = 0, s2 = 0, s3 = 0;
        for (const Vec2f& p : local) {
            const float x = alongX ? p.x : p.y, y = alongX ? p.y : p.x;
            // Setting the derivative of the summed squared error to zero gives sum((x - c)^3 + u
            // (x - c)) = 0, where u holds the terms free of c. s1, s2 and s3 are its coefficients
            // expanded in powers of c.
            const float u = alongX ? (a / b) * (y - prevOther) * (y - prevOther) - 2 * a
                                   : (b / a) * (y - prevOther) * (y - prevOther) - 2 * b;
            s1 += 3.0 * x;
            s2 += -3.0 * x * x - u;
            s3 += (double(x) * x + u) * x;
        }
        const std::vector<double> r = solveCubic(-double(n), s1, s2, s3);
        return r.size() == 1 ? float(r[0]) : 0.0f;
    };
    for (int it = 0; it < 5; ++it) {
        const float oldCx = cx;
        cx = centre(true, cy);
        // Uses the old cx, so both coordinates are updated from the same previous centre.
        cy = centre(false, oldCx);
        double si = 0, sj = 0, sii = 0, sjj = 0, sij = 0;
        for (const Vec2f& p : local) {
            const double i = double(p.x - cx) * (p.x - cx), j = double(p.y - cy) * (p.y - cy);
            si += i, sj += j, sii += i * i, sjj += j * j, sij += i * j;
        }
        // Least-squares solution for 1/(2a) and 1/(2b) with the centre fixed. b must come first,
        // as a is substituted from it. On the radius 2 circle the means of i, j, ii, jj, ij are 2,
        // 2, 6, 6, 2, giving b = 16 / 8 = 2 and a = -6 / (1 - 4) = 2.
        b = float(((sjj * sii - sij * sij) / 2) / (sj * sii - sij * si));
        a = float(-sii / (sij / b - 2 * si));
    }
    f.cx = cx;
    f.cy = cy;
    f.A = 0.5f / a;
    f.C = 0.5f / b;
    double res = 0;
    for (const Vec2f& p : local) {
        const double s = p.x - cx, t = p.y - cy, e = f.A * s * s + f.C * t * t - 1;
        res += e * e;
    }
    // Mean squared error of the ellipse equation, without units, so a tolerance on it does not
    // depend on the size of the bore.
    f.residual = res / double(std::max<size_t>(n, 1));
    return f;
}

Mat4 multiply(const Mat4& a, const Mat4& b)
{
    // Must start at zero because the loop accumulates. With column vectors, the product applies b
    // first, then a.
    Mat4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[size_t(4 * i + j)] += a[size_t(4 * i + k)] * b[size_t(4 * k + j)];
    return r;
}

Mat4 transpose(const Mat4& m)
{
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[size_t(4 * j + i)] = m[size_t(4 * i + j)];
    return r;
}

// Cofactors divided by the determinant, for a general matrix, so scaled columns are handled. m
// must not be singular, as det is not checked. For diag(0.1, 2, 2, 1), det = 0.4 and the first
// entry is 4 / 0.4 = 10, which is how a frame's 0.1 axis column yields ten units per mesh unit.
Mat4 inverse(const Mat4& m)
{
    // The determinant of the 3x3 minor that leaves out row r and column c.
    auto minor = [&](int r, int c) {
        float s[9];
        int k = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (i != r && j != c)
                    s[k++] = m[size_t(4 * i + j)];
        return s[0] * (s[4] * s[8] - s[5] * s[7]) - s[1] * (s[3] * s[8] - s[5] * s[6]) +
               s[2] * (s[3] * s[7] - s[4] * s[6]);
    };
    Mat4 cof;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            cof[size_t(4 * i + j)] = ((i + j) % 2 ? -1.0f : 1.0f) * minor(i, j);
    float det = 0;
    for (int j = 0; j < 4; ++j)
        det += m[size_t(j)] * cof[size_t(j)];
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[size_t(4 * i + j)] = cof[size_t(4 * j + i)] / det;
    return r;
}

// Treats p as (p, 1), so the fourth column acts as a translation. The fourth component is returned
// as computed, with no division by it.
std::array<float, 4> transformPoint(const Mat4& m, const Vec3f& p)
{
    std::array<float, 4> r;
    for (int i = 0; i < 4; ++i)
        r[size_t(i)] = m[size_t(4 * i)] * p.x + m[size_t(4 * i + 1)] * p.y + m[size_t(4 * i + 2)] * p.z +
                       m[size_t(4 * i + 3)];
    return r;
}

}  // namespace afd
