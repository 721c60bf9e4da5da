// Numerics of the screw-channel stages: point covariance, symmetric eigen
// problems in closed form, the axis-aligned ellipse fit with its cubic solver
// and 4x4 matrices. Single precision unless a step says doubles.
#pragma once

#include <array>
#include <vector>

namespace afd {

struct Vec3f
{
    float x = 0, y = 0, z = 0;
};

struct Vec2f
{
    float x = 0, y = 0;
};

// Six distinct entries: xx, xy, xz, yy, yz, zz.
using Sym3 = std::array<float, 6>;
// xx, xy, yy.
using Sym2 = std::array<float, 3>;
// Row-major; points are columns (x, y, z, 1).
using Mat4 = std::array<float, 16>;

struct Covariance
{
    Vec3f mean;
    Sym3 cov{};
};
Covariance pointCovariance(const std::vector<Vec3f>& points);

struct Eigen3
{
    float value[3];   // ascending
    Vec3f vector[3];  // unit, right-handed: vector[2] = vector[0] x vector[1]
};
Eigen3 eigenSymmetric3(const Sym3& m);

struct Eigen2
{
    float value[2];  // ascending
    Vec2f vector[2];
};
Eigen2 eigenSymmetric2(const Sym2& m);

struct EllipseFit
{
    float cx = 0, cy = 0;  // centre in principal coordinates
    Vec2f w0, w1;          // principal directions
    float A = 0, C = 0;    // A s^2 + C t^2 = 1
    double residual = 0;
};
EllipseFit fitEllipse(const std::vector<Vec2f>& points);

// Real roots of a t^3 + b t^2 + c t + d = 0; none (and a line on standard output) for a = 0.
std::vector<double> solveCubic(double a, double b, double c, double d);

Mat4 multiply(const Mat4& a, const Mat4& b);
Mat4 transpose(const Mat4& m);
// By cofactors; a singular matrix gives non-finite entries.
Mat4 inverse(const Mat4& m);
std::array<float, 4> transformPoint(const Mat4& m, const Vec3f& p);

}  // namespace afd
