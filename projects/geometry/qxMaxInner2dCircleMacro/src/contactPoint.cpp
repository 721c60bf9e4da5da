/*
 * Measures how strongly a contour bends near a given arc length. contourCurvature samples points
 * around that position, fitLine2d fits a line through them using the eigenvectors from eigen2x2,
 * and a parabola fitted in the line's own frame gives the bend. Lower values mean flatter, and a
 * failed fit yields the largest double, so it ranks behind every successful one.
 */
#include "contactPoint.h"

#include <cfloat>
#include <cmath>

#include "geokernel/gkArcLength.h"

bool eigen2x2(double a, double m01, double m10, double b, double lambda[2], T2DVECF vec[2])
{
    // Half the trace squared minus the determinant; its root is the distance of both eigenvalues
    // from their mean. For a = 2 and zeros elsewhere, q is 1 and the eigenvalues are 2 and 0.
    const double q = (a + b) * (a + b) / 4.0 - (a * b - m10 * m01);
    if (q < 0.0)
        return false;
    const double h = double(std::sqrt(float(q)));
    lambda[0] = (a + b) / 2.0 + h;
    lambda[1] = (a + b) / 2.0 - h;
    for (int k = 0; k < 2; ++k) {
        const double l = lambda[k];
        const double alpha = std::fabs(a - l), beta = std::fabs(b - l), gamma = std::fabs(m10);
        // Dividing by the strictly largest of the three magnitudes avoids a zero divisor. Ties
        // fail: points on a 45 degree line make all three equal, so no vector is formed.
        if (alpha > beta && gamma < alpha)
            vec[k] = {-m10 / (a - l), 1.0};
        else if (alpha < beta && gamma < beta)
            vec[k] = {1.0, -m10 / (b - l)};
        else if (gamma > alpha && gamma > beta)
            vec[k] = {1.0, -(a - l) / m10};
        else
            return false;
    }
    return true;
}

int32_t fitLine2d(const T2DVECF* points, uint32_t m, T2DVECF& centroid, T2DVECF& normal)
{
    if (!points)
        return -1;
    if (m <= 2)
        return -2;
    T2DVECF c{0.0, 0.0};
    for (uint32_t i = 0; i < m; ++i) {
        c.x += points[i].x;
        c.y += points[i].y;
    }
    c.x /= m;
    c.y /= m;
    double sxx = 0.0, sxy = 0.0, syy = 0.0;
    for (uint32_t i = 0; i < m; ++i) {
        // The sums are not divided by m, since scaling the matrix leaves its eigenvectors
        // unchanged.
        const double dx = points[i].x - c.x, dy = points[i].y - c.y;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
    }
    double lambda[2];
    T2DVECF vec[2];
    if (!eigen2x2(sxx, sxy, sxy, syy, lambda, vec))
        return -3;
    centroid = c;
    // The smaller eigenvalue belongs to the direction of least spread, which is across the line.
    // The vector is not of unit length.
    normal = vec[1];
    return 0;
}

double contourCurvature(const T2DPOLY& polygon, const double* table, double t)
{
    constexpr double kHalfWidth = 0.15;
    constexpr int kPerSide = 3;
    constexpr int kSamples = 2 * kPerSide + 1;
    T2DVECF samples[kSamples];
    for (int j = 0; j < kSamples; ++j) {
        // For t = 1 the samples run from 0.85 to 1.15.
        const double at = t - kHalfWidth + j * 0.05;
        closedPolylinePointAt(samples[j], polygon, table, &at);
    }
    T2DVECF c, n;
    if (fitLine2d(samples, kSamples, c, n) != 0)
        return DBL_MAX;
    // u is the normal turned by a quarter, so xs runs along the fitted line and ys across it.
    const T2DVECF u{n.y, -n.x}, w{n.x, n.y};
    double s1 = 0.0, s2 = 0.0;
    for (const T2DVECF& p : samples) {
        const double dx = p.x - c.x, dy = p.y - c.y;
        const double xs = dx * u.x + dy * u.y, ys = dx * w.x + dy * w.y;
        s1 += xs * xs * ys;
        s2 += xs * xs * xs * xs;
    }
    if (s2 == 0.0)
        return DBL_MAX;
    // Least squares for ys = k * xs^2 gives k = s1 / s2, and the second derivative is 2k. On a
    // straight stretch ys is zero, so the result is 0 if the line fit succeeds.
    return std::fabs(2.0 * s1 / s2);
}
