#include "tunnelProbe.h"
#include <algorithm>
#include <cmath>
#include <numbers>
#include "qxGeo/matrix3d.h"

namespace qxdental::detail {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

struct v2 {
    double x, y;
};

double cross2(v2 a, v2 b) { return a.x * b.y - a.y * b.x; }

double distanceToSegment(v2 a, v2 b) {
    const v2 d{b.x - a.x, b.y - a.y};
    const double len2 = d.x * d.x + d.y * d.y;
    double s = len2 > 0 ? -(a.x * d.x + a.y * d.y) / len2 : 0;
    s = std::clamp(s, 0.0, 1.0);
    return std::hypot(a.x + s * d.x, a.y + s * d.y);
}

// Whether the segments of the angle intervals [a, a + width] cover the full turn.
bool coversTurn(std::vector<std::pair<double, double>>& spans) {
    constexpr double eps = 1e-7;
    if (spans.empty()) return false;
    double reach = 0;
    for (auto& [a, b] : spans) {
        a = std::fmod(a, kTwoPi);
        if (a < 0) a += kTwoPi;
        b += a;
        if (b > kTwoPi) reach = std::max(reach, b - kTwoPi);
    }
    std::sort(spans.begin(), spans.end());
    for (const auto& [a, b] : spans) {
        if (a > reach + eps) return false;
        reach = std::max(reach, b);
    }
    return reach >= kTwoPi - eps;
}

} // namespace

lineProbe::lineProbe(const qxGeo::mesh3d& mesh, const qxGeo::point3d& origin, const qxGeo::vector3d& direction,
                     double searchRadius, double step)
    : mOrigin(origin), mDir(direction), mStep(step > 0 ? step : 0.02) {
    const qxGeo::matrix3d frame = qxGeo::matrix3d().setFromArbitraryAxis(direction);
    mE1 = frame * qxGeo::vector3d::kXAxis;
    mE2 = frame * qxGeo::vector3d::kYAxis;
    bool any = false;
    for (const qxGeo::point3d& p : mesh.points()) {
        const double t = (p - mOrigin).dot(mDir);
        mLo = any ? std::min(mLo, t) : t;
        mHi = any ? std::max(mHi, t) : t;
        any = true;
    }
    const auto& pts = mesh.points();
    for (const qxGeo::indexedTrianglePatch3d& tri : mesh.patches()) {
        double t[3];
        v2 q[3];
        for (int k = 0; k < 3; ++k) {
            const qxGeo::vector3d r = pts[tri[k]] - mOrigin;
            t[k] = r.dot(mDir);
            q[k] = {r.dot(mE1), r.dot(mE2)};
        }
        const double area = cross2({q[1].x - q[0].x, q[1].y - q[0].y}, {q[2].x - q[0].x, q[2].y - q[0].y});
        bool crossed = false;
        if (std::fabs(area) > 1e-18) {
            // Barycentric weights of the line's point (the origin of the projection).
            const double w0 = cross2(q[1], q[2]) / area, w1 = cross2(q[2], q[0]) / area, w2 = cross2(q[0], q[1]) / area;
            // A crossed triangle still closes the turn around the line away from the crossing.
            crossed = w0 >= 0 && w1 >= 0 && w2 >= 0;
            if (crossed) mCrossings.push_back(w0 * t[0] + w1 * t[1] + w2 * t[2]);
        }
        const double d = crossed ? 0.0
                                 : std::min({distanceToSegment(q[0], q[1]), distanceToSegment(q[1], q[2]),
                                             distanceToSegment(q[2], q[0])});
        if (!crossed && d > searchRadius) continue;
        mNear.push_back({std::min({t[0], t[1], t[2]}), std::max({t[0], t[1], t[2]}), {t[0], t[1], t[2]},
                         {q[0].x, q[1].x, q[2].x}, {q[0].y, q[1].y, q[2].y}});
    }
    std::sort(mCrossings.begin(), mCrossings.end());
    std::sort(mNear.begin(), mNear.end(), [](const nearTriangle& a, const nearTriangle& b) { return a.t0 < b.t0; });
}

lineProbe::slice lineProbe::sliceAt(double t) const {
    slice s;
    const double lo = t - mStep / 2, hi = t + mStep / 2;
    auto c = std::lower_bound(mCrossings.begin(), mCrossings.end(), lo);
    if (c != mCrossings.end() && *c <= hi) {
        s.crossed = true;
        return s;
    }
    std::vector<std::pair<double, double>>& spans = mSpans;
    spans.clear();
    double nearest = 0;
    for (const nearTriangle& n : mNear) {
        if (n.t0 > hi) break;
        if (n.t1 < lo) continue;
        // The triangle's cut at t (at its nearest end when it lies beside t within the window).
        const double tc = std::clamp(t, n.t0, n.t1);
        v2 cut[3];
        int k = 0;
        for (int e = 0; e < 3 && k < 3; ++e) {
            const int f = (e + 1) % 3;
            const double a = n.t[e], b = n.t[f];
            if (a == tc) cut[k++] = {n.x[e], n.y[e]};
            if ((a < tc && tc < b) || (b < tc && tc < a)) {
                const double w = (tc - a) / (b - a);
                cut[k++] = {n.x[e] + w * (n.x[f] - n.x[e]), n.y[e] + w * (n.y[f] - n.y[e])};
            }
        }
        if (k == 0) continue;
        if (k == 3 || (k == 2 && n.t0 == n.t1)) {
            // The whole triangle lies in the cut's plane.
            k = 3;
            for (int e = 0; e < 3; ++e) cut[e] = {n.x[e], n.y[e]};
        }
        double d = std::hypot(cut[0].x, cut[0].y);
        for (int e = 0; e < k; ++e) d = std::min(d, distanceToSegment(cut[e], cut[(e + 1) % k]));
        const double a0 = std::atan2(cut[0].y, cut[0].x);
        double aLo = 0, aHi = 0;
        for (int e = 1; e < k; ++e) {
            double delta = std::atan2(cut[e].y, cut[e].x) - a0;
            while (delta > std::numbers::pi) delta -= kTwoPi;
            while (delta <= -std::numbers::pi) delta += kTwoPi;
            aLo = std::min(aLo, delta);
            aHi = std::max(aHi, delta);
        }
        spans.emplace_back(a0 + aLo, aHi - aLo);
        nearest = spans.size() == 1 ? d : std::min(nearest, d);
    }
    s.inside = coversTurn(spans);
    s.radius = nearest;
    return s;
}

double lineProbe::radiusOver(const std::vector<double>& radii, size_t from, size_t to) const {
    std::vector<double> part(radii.begin() + long(from), radii.begin() + long(to));
    if (part.empty()) return 0;
    std::nth_element(part.begin(), part.begin() + long(part.size() / 2), part.end());
    return part[part.size() / 2];
}

bool lineProbe::tunnelAt(double t, bool up, bool down, tunnel& out) const {
    const slice first = sliceAt(t);
    if (!first.inside) return false;
    std::vector<double> below, above;
    double hi = t, lo = t;
    bool openHigh = false, openLow = false;
    if (up)
        for (double u = t + mStep;; u += mStep) {
            if (u > mHi + mStep) { openHigh = true; break; }
            const slice s = sliceAt(u);
            if (!s.inside) { openHigh = !s.crossed; break; }
            hi = u;
            above.push_back(s.radius);
        }
    if (down)
        for (double u = t - mStep;; u -= mStep) {
            if (u < mLo - mStep) { openLow = true; break; }
            const slice s = sliceAt(u);
            if (!s.inside) { openLow = !s.crossed; break; }
            lo = u;
            below.push_back(s.radius);
        }
    std::vector<double> radii(below.rbegin(), below.rend());
    radii.push_back(first.radius);
    radii.insert(radii.end(), above.begin(), above.end());
    const size_t n = radii.size();
    out.radii = radii;
    out.from = lo;
    out.to = hi;
    out.openLow = openLow;
    out.openHigh = openHigh;
    out.radius = n >= 5 ? radiusOver(radii, n / 5, n - n / 5) : radiusOver(radii, 0, n);
    out.taper = 0;
    if (n >= 10) {
        const double r1 = radiusOver(radii, n / 5, 2 * n / 5), r2 = radiusOver(radii, 3 * n / 5, 4 * n / 5);
        const double run = (hi - lo) * 0.4;
        if (std::fabs(r2 - r1) > 1e-6 && run > 0) out.taper = std::atan2(r2 - r1, run) * 180 / std::numbers::pi;
    }
    return true;
}

bool lineProbe::nearestTunnelSample(double& t) const {
    const double reach = std::max(std::fabs(mLo), std::fabs(mHi)) + mStep;
    for (double d = 0; d <= reach; d += mStep) {
        if (sliceAt(d).inside) { t = d; return true; }
        if (d > 0 && sliceAt(-d).inside) { t = -d; return true; }
    }
    return false;
}

bool lineProbe::nearExtent(double& lo, double& hi) const {
    if (mNear.empty()) return false;
    lo = mNear.front().t0;
    hi = lo;
    for (const nearTriangle& n : mNear) hi = std::max(hi, n.t1);
    return true;
}

} // namespace qxdental::detail
