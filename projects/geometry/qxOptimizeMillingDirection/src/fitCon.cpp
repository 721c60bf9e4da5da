/*
 * Each fit copies the process-wide parameters stored by the setters, refuses those it could not
 * finish with, then scores the grid nodes by cone spread and hands the best one to the simplex.
 * The simplex's answer is turned into a direction, its angles and the rotation onto z. Failures
 * travel as thrown ints that the exported call returns as its status, so the setters' values are
 * judged at the next fit.
 */
#include "qxOptimizeMillingDirection/fitCon.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "geokernel/gkSimplex.h"

namespace {

using S = fitConStatus::code;

constexpr double kDeg = M_PI / 180.0;

struct TAmoPar
{
    double step = 5.0;
    double tolerance = 1e-7;
    int32_t maxIterations = 500;
};

struct TNxnPar
{
    double box[4] = {0.0, 0.0, 40.0, 360.0};  // theta min, phi min, theta max, phi max
    double thetaStep = 5.0;
    double phiStep = 10.0;
};

TAmoPar amoPar;
TNxnPar nxnPar;

// The result has unit length up to rounding, which the sine taken in coneSpread relies on.
T3DVECF directionFromAngles(double theta, double phi)
{
    const double t = theta * kDeg, p = phi * kDeg;
    return {std::cos(p) * std::sin(t), std::sin(p) * std::sin(t), std::cos(t)};
}

// The cost shared by the grid scan and the simplex. It holds references, so the request and grid
// must outlive it.
struct coneSpread
{
    const TDirReq& req;
    const TNxnPar& grid;

    double operator()(double theta, double phi) const
    {
        // The simplex may step outside the box; the huge value makes such a point lose to any
        // inside it.
        if (theta < grid.box[0] || theta > grid.box[2] || phi < grid.box[1] || phi > grid.box[3])
            return DBL_MAX;
        const T3DVECF v = directionFromAngles(theta, phi);
        double worst = 0;
        for (uint32_t i = 0; i < req.count; ++i) {
            const T3DVECF& n = req.normals[i];
            const double d = v.x * n.x + v.y * n.y + v.z * n.z;
            // The sine of the angle between direction and normal. Squaring drops the sign, so n
            // and -n count alike: d = 0.5 or -0.5 both give 0.866, or 60 degrees. The normals must
            // have unit length.
            const double s = std::sqrt(1 - d * d);
            if (s > worst)
                worst = s;
        }
        return worst;
    }
};

// Whether adding step moves every value from lo to hi on. The spacing of doubles upward is
// widest at one of the ends, and the step must exceed half of it: a sum of exactly half rounds
// to the value with an even last bit, so it moves an odd end but not the even value after it.
bool stepMovesOn(double lo, double hi, double step)
{
    // For 0 to 360 the wider spacing is at 360, 2^-44, so a step must exceed 2^-45.
    const double widest = std::fmax(std::nextafter(lo, INFINITY) - lo, std::nextafter(hi, INFINITY) - hi);
    return step > widest / 2;
}

// Loops over these would not end, or not in any useful time.
bool endless(const TAmoPar& a, const TNxnPar& g)
{
    const double* b = g.box;
    // The comparisons are negated so that NaN, which fails each of them, is refused too.
    if (!(a.step > 0) || !(a.tolerance > 0) || a.maxIterations < 0 || !(g.thetaStep > 0) || !(g.phiStep > 0))
        return true;
    if (!(b[0] <= b[2]) || !(b[1] <= b[3]))
        return true;
    // A step lost in the rounding of the box's values would never move the grid on.
    if (!stepMovesOn(b[0], b[2], g.thetaStep) || !stepMovesOn(b[1], b[3], g.phiStep))
        return true;
    // Counted in double, so a huge grid cannot overflow an integer. The defaults give (8 + 1) *
    // (36 + 1) = 333 nodes.
    const double nodes = (std::floor((b[2] - b[0]) / g.thetaStep) + 1) * (std::floor((b[3] - b[1]) / g.phiStep) + 1);
    return !(nodes <= 1e7);
}

void fit(const TDirReq& req, TDirRes& res)
{
    // Copies, so that the check and the loops below see the same values.
    const TAmoPar amo = amoPar;
    const TNxnPar grid = nxnPar;
    if (!req.normals)
        throw int(S::noNormalsPointer);
    if (req.count == 0)
        throw int(S::noNormals);
    if (endless(amo, grid))
        throw int(S::parameters);
    const coneSpread spread{req, grid};

    TDirRes out;
    // Starting from the caller's record carries its reserved fields through the final assignment
    // unchanged.
    std::memcpy(&out, &res, sizeof out);
    out.startValue = spread(0, 0);
    out.startAngle = std::asin(out.startValue) / kDeg;
    out.startDirection = directionFromAngles(0, 0);

    // The strict comparison below keeps the first of equal nodes; at theta 0, where phi has no
    // effect, that is the smallest phi.
    double best = DBL_MAX, bestTheta = grid.box[0], bestPhi = grid.box[1];
    for (double theta = grid.box[0]; theta <= grid.box[2]; theta += grid.thetaStep)
        for (double phi = grid.box[1]; phi <= grid.box[3]; phi += grid.phiStep) {
            const double s = spread(theta, phi);
            if (s < best)
                best = s, bestTheta = theta, bestPhi = phi;
        }

    // Puts all three corners at distance step from the best node, which lies inside the triangle:
    // a step of 5 gives r = 3.54.
    const double r = M_SQRT1_2 * amo.step;
    T2DVECF v[3] = {{bestTheta - r, bestPhi - r}, {bestTheta + r, bestPhi - r}, {bestTheta, bestPhi + amo.step}};
    double f[3];
    nelderMead2d(v, f, [&](const T2DVECF& p) { return spread(p.x, p.y); }, amo.tolerance,
                 uint32_t(amo.maxIterations));

    // From here on, vertex 0 is taken as the simplex's answer.
    out.value = f[0];
    out.halfAngle = std::asin(f[0]) / kDeg;
    out.direction = directionFromAngles(v[0].x, v[0].y);
    out.theta = v[0].x;
    out.phi = v[0].y;
    const T3DVECF& d = out.direction;
    const double tau = std::acos(d.z);
    out.tilt = tau / kDeg;
    T3DVECF k{d.y, -d.x, 0.0};
    const double len = std::hypot(k.x, k.y);
    // When direction is z itself, k stays zero and tau is 0, so the matrix below becomes the
    // identity.
    if (len > 0)
        k = {k.x / len, k.y / len, 0.0};
    out.axis = k;
    // Rodrigues' rotation formula. For direction (1, 0, 0), k is (0, -1, 0) and tau 90 degrees;
    // the last row becomes (1, 0, 0), which takes direction to (0, 0, 1).
    const double c = std::cos(tau), s = std::sin(tau), t = 1 - c;
    const double m[9] = {k.x * k.x * t + c,       k.x * k.y * t - k.z * s, k.x * k.z * t + k.y * s,
                         k.x * k.y * t + k.z * s, k.y * k.y * t + c,       k.y * k.z * t - k.x * s,
                         k.x * k.z * t - k.y * s, k.y * k.z * t + k.x * s, k.z * k.z * t + c};
    std::memcpy(out.rotation, m, sizeof m);
    // The only write to the caller's record, after every check has passed.
    res = out;
}

}  // namespace

QXOPTIMIZEMILLINGDIRECTION_API int32_t ini_Req(TDirReq* req)
{
    req->normals = nullptr;
    req->count = 0;
    return 0;
}

QXOPTIMIZEMILLINGDIRECTION_API int32_t ini_Res(TDirRes* res)
{
    std::memset(static_cast<void*>(res), 0, sizeof *res);
    return 0;
}

// The handler matches int exactly, which is why fit converts its enum codes before throwing.
QXOPTIMIZEMILLINGDIRECTION_API int32_t fit_Con(const TDirReq* req, TDirRes* res)
{
    try {
        fit(*req, *res);
        return 0;
    } catch (int code) {
        return code;
    }
}

QXOPTIMIZEMILLINGDIRECTION_API int32_t amo_Dxy(const double* v)
{
    amoPar.step = *v;
    return 0;
}

QXOPTIMIZEMILLINGDIRECTION_API int32_t amo_Eps(const double* v)
{
    amoPar.tolerance = *v;
    return 0;
}

// A limit of 0 passes the check in endless; only negative ones are refused.
QXOPTIMIZEMILLINGDIRECTION_API int32_t amo_Max(const int32_t* v)
{
    amoPar.maxIterations = *v;
    return 0;
}

// Equal ends are accepted and leave a single grid value in that angle.
QXOPTIMIZEMILLINGDIRECTION_API int32_t nxn_Box(const double (*box)[4])
{
    std::memcpy(nxnPar.box, *box, sizeof nxnPar.box);
    return 0;
}

QXOPTIMIZEMILLINGDIRECTION_API int32_t nxn_Dxx(const double* v)
{
    nxnPar.thetaStep = *v;
    return 0;
}

QXOPTIMIZEMILLINGDIRECTION_API int32_t nxn_Dyy(const double* v)
{
    nxnPar.phiStep = *v;
    return 0;
}
