// The fitting numerics: cubic roots, eigen problems (Eigen as the oracle),
// ellipse fits, covariance and 4x4 matrices.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <random>

#include "fitNumerics.h"

using namespace afd;

namespace {

float dot(const Vec3f& a, const Vec3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

TEST(FitNumerics, SolveCubic)
{
    std::vector<double> r = solveCubic(1, -6, 11, -6);  // three real roots, trigonometric case
    ASSERT_EQ(r.size(), 3u);
    EXPECT_NEAR(r[0], 3, 1e-6);
    EXPECT_NEAR(r[1], 1, 1e-6);
    EXPECT_NEAR(r[2], 2, 1e-6);
    r = solveCubic(1, 0, 0, -8);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0], 2, 1e-12);
    r = solveCubic(2, 0, 0, 0);  // disc 0: the triple root 0 as a root and a double root
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], 0);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(solveCubic(0, 1, 2, 3).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[solveCubic]: Not a cubic function (cubic coefficient a = 0). No roots returned.\n");
}

TEST(FitNumerics, EigenSymmetric3Cases)
{
    // diag(3, 1, 2): 1, 2, 3 along y, z and x.
    Eigen3 e = eigenSymmetric3({3, 0, 0, 1, 0, 2});
    EXPECT_NEAR(e.value[0], 1, 1e-6);
    EXPECT_NEAR(e.value[1], 2, 1e-6);
    EXPECT_NEAR(e.value[2], 3, 1e-6);
    EXPECT_NEAR(std::fabs(e.vector[0].y), 1, 1e-6);
    EXPECT_NEAR(std::fabs(e.vector[1].z), 1, 1e-6);
    EXPECT_NEAR(std::fabs(e.vector[2].x), 1, 1e-6);
    // All equal: the axes.
    e = eigenSymmetric3({2, 0, 0, 2, 0, 2});
    EXPECT_EQ(e.vector[0].x, 1);
    EXPECT_EQ(e.vector[1].y, 1);
    EXPECT_EQ(e.vector[2].z, 1);
    // Two equal (a rank-one difference): still a right-handed orthonormal set.
    e = eigenSymmetric3({2, 1, 0, 2, 0, 1});
    EXPECT_NEAR(e.value[0], 1, 1e-6);
    EXPECT_NEAR(e.value[1], 1, 1e-6);
    EXPECT_NEAR(e.value[2], 3, 1e-6);
}

// Eigen's self-adjoint solver on random symmetric matrices: eigenvalues within 1e-5
// relative, vectors up to sign, and a right-handed orthonormal set.
TEST(FitNumerics, EigenSymmetric3AgainstEigen)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> v(-10, 10);
    for (int round = 0; round < 500; ++round) {
        const Sym3 s{v(rng), v(rng), v(rng), v(rng), v(rng), v(rng)};
        Eigen::Matrix3d m;
        m << s[0], s[1], s[2], s[1], s[3], s[4], s[2], s[4], s[5];
        const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> oracle(m);
        const Eigen3 e = eigenSymmetric3(s);
        const double scale = oracle.eigenvalues().cwiseAbs().maxCoeff();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(e.value[k], oracle.eigenvalues()[k], 1e-5 * scale) << round;
            // Vectors up to sign, where the eigenvalue stands apart from the others.
            const double gap = std::min(k > 0 ? oracle.eigenvalues()[k] - oracle.eigenvalues()[k - 1] : 1e300,
                                        k < 2 ? oracle.eigenvalues()[k + 1] - oracle.eigenvalues()[k] : 1e300);
            if (gap > 1e-2 * scale) {
                const Eigen::Vector3d w = oracle.eigenvectors().col(k);
                const double c = e.vector[k].x * w.x() + e.vector[k].y * w.y() + e.vector[k].z * w.z();
                EXPECT_NEAR(std::fabs(c), 1, 1e-3) << round << " vector " << k;
            }
        }
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                EXPECT_NEAR(dot(e.vector[a], e.vector[b]), a == b ? 1 : 0, 1e-5) << round;
        const Vec3f& x = e.vector[0];
        const Vec3f& y = e.vector[1];
        const Vec3f z{x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
        EXPECT_NEAR(dot(z, e.vector[2]), 1, 1e-5) << round;
    }
}

TEST(FitNumerics, EigenSymmetric2)
{
    Eigen2 e = eigenSymmetric2({2, 0, 2});
    EXPECT_EQ(e.vector[0].x, 1);
    EXPECT_EQ(e.vector[0].y, 0);
    e = eigenSymmetric2({3, 0, 1});
    EXPECT_EQ(e.value[0], 1);
    EXPECT_EQ(e.vector[0].y, 1);
    e = eigenSymmetric2({2, 1, 2});
    EXPECT_NEAR(e.value[0], 1, 1e-6);
    EXPECT_NEAR(e.value[1], 3, 1e-6);
    // (1, -1)/sqrt 2 belongs to 1.
    EXPECT_NEAR(std::fabs(e.vector[0].x + e.vector[0].y), 0, 1e-6);
}

TEST(FitNumerics, FitEllipse)
{
    std::vector<Vec2f> circle, ellipse;
    for (int k = 0; k < 24; ++k) {
        const float a = 6.2831855f * k / 24;
        circle.push_back({2 * std::cos(a), 2 * std::sin(a)});
    }
    for (int k = 0; k < 12; ++k) {
        const float a = 6.2831855f * k / 12;
        ellipse.push_back({3 * std::cos(a), 2 * std::sin(a)});
    }
    EllipseFit f = fitEllipse(circle);
    EXPECT_NEAR(f.A, 0.25, 1e-4);
    EXPECT_NEAR(f.C, 0.25, 1e-4);
    EXPECT_NEAR(f.cx, 0, 1e-4);
    EXPECT_NEAR(f.cy, 0, 1e-4);
    EXPECT_NEAR(f.residual, 0, 1e-8);
    f = fitEllipse(ellipse);
    // Smaller variance first: w0 along y (semi-axis 2), w1 along x (semi-axis 3).
    EXPECT_NEAR(std::fabs(f.w0.y), 1, 1e-5);
    EXPECT_NEAR(std::sqrt(1 / f.A), 2, 1e-3);
    EXPECT_NEAR(std::sqrt(1 / f.C), 3, 1e-3);
    EXPECT_NEAR(f.cx, 0, 1e-4);
    EXPECT_NEAR(f.cy, 0, 1e-4);
}

TEST(FitNumerics, CovarianceAndMatrices)
{
    const Covariance c = pointCovariance({{1, 0, 0}, {-1, 0, 0}, {0, 2, 0}, {0, -2, 0}});
    EXPECT_EQ(c.mean.x, 0);
    EXPECT_EQ(c.cov[0], 0.5f);  // xx
    EXPECT_EQ(c.cov[3], 2.0f);  // yy
    EXPECT_EQ(c.cov[1], 0.0f);
    EXPECT_EQ(pointCovariance({}).mean.x, 0);

    const Mat4 m{0, -1, 0, 5, 1, 0, 0, -2, 0, 0, 1, 3, 0, 0, 0, 1};  // a quarter turn and a shift
    const Mat4 id = multiply(m, inverse(m));
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(id[size_t(k)], k % 5 == 0 ? 1 : 0, 1e-6) << k;
    EXPECT_EQ(transpose(m)[1], m[4]);
    const auto p = transformPoint(m, {1, 2, 3});
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[1], -1);
    EXPECT_EQ(p[2], 6);
    EXPECT_EQ(p[3], 1);
}
