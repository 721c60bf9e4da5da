#include "tunnelProbe.h"
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include "qxGeo/matrix3d.h"

namespace qxdental::detail {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

struct v2 {
    double x, y;
};

double cross2(v2 a, v2 b) { return a.x * b.y - a.y * b.x; }

// The point of segment a-b nearest to the origin.
v2 footOnSegment(v2 a, v2 b) {
    const v2 d{b.x - a.x, b.y - a.y};
    const double len2 = d.x * d.x + d.y * d.y;
    double s = len2 > 0 ? -(a.x * d.x + a.y * d.y) / len2 : 0;
    s = std::clamp(s, 0.0, 1.0);
    return {a.x + s * d.x, a.y + s * d.y};
}

double distanceToSegment(v2 a, v2 b) {
    const v2 f = footOnSegment(a, b);
    return std::hypot(f.x, f.y);
}

// Whether a triangle seen along the line (corners q) keeps farther than r
// from it: min of the edges' hypot > r. Squared lengths decide unless one lies
// within a millionth of r squared, far beyond the rounding of either (or is
// not a number); then the hypot values do.
struct fartherThan {
    double r, below, above;
    bool squaresDecide;
    explicit fartherThan(double radius)
        : r(radius), below(radius * radius * (1 - 1e-6)), above(radius * radius * (1 + 1e-6)),
          squaresDecide(radius >= 1e-100 && radius <= 1e100) {}
    bool operator()(const v2 q[3]) const {
        const double all = q[0].x + q[0].y + q[1].x + q[1].y + q[2].x + q[2].y;
        if (squaresDecide && std::isfinite(all)) {
            // The corners' box alone rules out most triangles.
            const double bx = std::max({0.0, std::min({q[0].x, q[1].x, q[2].x}), -std::max({q[0].x, q[1].x, q[2].x})});
            const double by = std::max({0.0, std::min({q[0].y, q[1].y, q[2].y}), -std::max({q[0].y, q[1].y, q[2].y})});
            if (bx * bx + by * by > above) return true;
            int far = 0;
            for (int e = 0; e < 3; ++e) {
                const v2 f = footOnSegment(q[e], q[(e + 1) % 3]);
                const double s = f.x * f.x + f.y * f.y;
                if (s < below) return false;
                far += s > above;
            }
            if (far == 3) return true;
        }
        return std::min({distanceToSegment(q[0], q[1]), distanceToSegment(q[1], q[2]),
                         distanceToSegment(q[2], q[0])}) > r;
    }
};

// The smallest hypot of the feet (0 without any): std::min folded over each
// cut's feet, then over the cuts in order. Squared lengths pick the few feet
// that can hold the smallest hypot and hypot runs on those alone, unless a
// length is not a number or extreme; then every hypot is folded as it comes.
double nearestOf(const std::vector<std::pair<double, double>>& feet, const std::vector<int>& perCut) {
    double least = INFINITY;
    bool squares = true;
    for (const auto& [x, y] : feet) {
        const double q = x * x + y * y;
        squares = squares && q == q;
        least = std::min(least, q);
    }
    if (feet.empty()) return 0;
    if (squares && least >= 1e-200 && least <= 1e200) {
        double nearest = INFINITY;
        for (const auto& [x, y] : feet)
            if (x * x + y * y <= least * (1 + 1e-6)) nearest = std::min(nearest, std::hypot(x, y));
        return nearest;
    }
    double nearest = 0;
    size_t f = 0;
    for (size_t c = 0; c < perCut.size(); ++c) {
        double d = std::hypot(feet[f].first, feet[f].second);
        for (int e = 1; e < perCut[c]; ++e) d = std::min(d, std::hypot(feet[f + e].first, feet[f + e].second));
        f += size_t(perCut[c]);
        nearest = c == 0 ? d : std::min(nearest, d);
    }
    return nearest;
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

namespace {

// Tables of finished probes, for the next probe on any thread: a probe's
// tables run to megabytes, fresh ones cost page faults that threads
// serialise on, and the loader's channel workers are new threads on every
// load. A few are kept, 64 MB at most of each kind.
template <class Table>
class tablePool {
public:
    Table take() {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mSpares.empty()) return Table();
        Table t = std::move(mSpares.back());
        mSpares.pop_back();
        mBytes -= bytesOf(t);
        return t;
    }
    void give(Table&& t) {
        if (!t.capacity()) return;
        t.clear();
        std::lock_guard<std::mutex> lock(mMutex);
        if (mSpares.size() < kKept && mBytes + bytesOf(t) <= kKeptBytes) {
            // Given back from a destructor, also while a failure unwinds: a table the list
            // has no room for is freed instead.
            try {
                mSpares.push_back(std::move(t));
                mBytes += bytesOf(mSpares.back());
            } catch (...) {
            }
        }
    }

private:
    static constexpr size_t kKept = 8, kKeptBytes = size_t(64) << 20;
    static size_t bytesOf(const Table& t) { return t.capacity() * sizeof(typename Table::value_type); }
    std::mutex mMutex;
    std::vector<Table> mSpares;
    size_t mBytes = 0;
};

template <class Table>
tablePool<Table>& poolOf() {
    static tablePool<Table> pool;
    return pool;
}

// A mesh point seen from the line: along it, and across it.
struct seenPoint {
    double t, x, y;
};

} // namespace

lineProbe::~lineProbe() { poolOf<std::vector<nearTriangle>>().give(std::move(mNear)); }

lineProbe::lineProbe(const qxGeo::mesh3d& mesh, const qxGeo::point3d& origin, const qxGeo::vector3d& direction,
                     double searchRadius, double step)
    : mOrigin(origin), mDir(direction), mStep(step > 0 ? step : 0.02) {
    mNear = poolOf<std::vector<nearTriangle>>().take();
    const qxGeo::matrix3d frame = qxGeo::matrix3d().setFromArbitraryAxis(direction);
    mE1 = frame * qxGeo::vector3d::kXAxis;
    mE2 = frame * qxGeo::vector3d::kYAxis;
    // Each point once (a point has about six triangles).
    std::vector<seenPoint> seen = poolOf<std::vector<seenPoint>>().take();
    seen.reserve(mesh.points().size());
    bool any = false;
    for (const qxGeo::point3d& p : mesh.points()) {
        const qxGeo::vector3d r = p - mOrigin;
        const double t = r.dot(mDir);
        seen.push_back({t, r.dot(mE1), r.dot(mE2)});
        mLo = any ? std::min(mLo, t) : t;
        mHi = any ? std::max(mHi, t) : t;
        any = true;
    }
    const fartherThan farther(searchRadius);
    for (const qxGeo::indexedTrianglePatch3d& tri : mesh.patches()) {
        double t[3];
        v2 q[3];
        for (int k = 0; k < 3; ++k) {
            const seenPoint& c = seen[tri[k]];
            t[k] = c.t;
            q[k] = {c.x, c.y};
        }
        const double area = cross2({q[1].x - q[0].x, q[1].y - q[0].y}, {q[2].x - q[0].x, q[2].y - q[0].y});
        bool crossed = false;
        // A corner's weight of the opposite sign and far from underflow leaves
        // the line's point outside: the divisions below would say so too.
        const double c0 = cross2(q[1], q[2]), c1 = cross2(q[2], q[0]), c2 = cross2(q[0], q[1]);
        const double clear = std::fabs(area) * 0x1p-900;
        const bool outside = (area > 0 && (c0 < -clear || c1 < -clear || c2 < -clear)) ||
                             (area < 0 && (c0 > clear || c1 > clear || c2 > clear));
        if (!outside && std::fabs(area) > 1e-18) {
            // Barycentric weights of the line's point (the origin of the projection).
            const double w0 = cross2(q[1], q[2]) / area, w1 = cross2(q[2], q[0]) / area, w2 = cross2(q[0], q[1]) / area;
            // A crossed triangle still closes the turn around the line away from the crossing.
            crossed = w0 >= 0 && w1 >= 0 && w2 >= 0;
            if (crossed) mCrossings.push_back(w0 * t[0] + w1 * t[1] + w2 * t[2]);
        }
        if (!crossed && farther(q)) continue;
        mNear.push_back({std::min({t[0], t[1], t[2]}), std::max({t[0], t[1], t[2]}), {t[0], t[1], t[2]},
                         {q[0].x, q[1].x, q[2].x}, {q[0].y, q[1].y, q[2].y}});
    }
    poolOf<std::vector<seenPoint>>().give(std::move(seen));
    std::sort(mCrossings.begin(), mCrossings.end());
    std::sort(mNear.begin(), mNear.end(), [](const nearTriangle& a, const nearTriangle& b) { return a.t0 < b.t0; });
    for (const nearTriangle& n : mNear) mLongest = std::max(mLongest, n.t1 - n.t0);
    // Covers the rounding of t1 - t0 and of the window's lower end.
    mLongest = mLongest * (1 + 1e-9) + 1e-9 * (1 + std::max(std::fabs(mLo), std::fabs(mHi)));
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
    mFeet.clear();
    mFeetPerCut.clear();
    // Triangles starting this far below the window end below it too.
    const double reach = lo - mLongest;
    const auto first = std::partition_point(mNear.begin(), mNear.end(),
                                            [reach](const nearTriangle& n) { return n.t0 < reach; });
    for (auto it = first; it != mNear.end(); ++it) {
        const nearTriangle& n = *it;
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
        mFeet.push_back({cut[0].x, cut[0].y});
        for (int e = 0; e < k; ++e) {
            const v2 f = footOnSegment(cut[e], cut[(e + 1) % k]);
            mFeet.push_back({f.x, f.y});
        }
        mFeetPerCut.push_back(k + 1);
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
    }
    s.inside = coversTurn(spans);
    s.radius = nearestOf(mFeet, mFeetPerCut);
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
    // Far out on the line a step can stop moving the sample (0.02 from 2^48 on): the tunnel
    // cannot be followed there, and the walk would take the same sample for ever.
    if (up)
        for (double u = t + mStep;; u += mStep) {
            if (u > mHi + mStep) { openHigh = true; break; }
            if (!(u > hi)) return false;
            const slice s = sliceAt(u);
            if (!s.inside) { openHigh = !s.crossed; break; }
            hi = u;
            above.push_back(s.radius);
        }
    if (down)
        for (double u = t - mStep;; u -= mStep) {
            if (u < mLo - mStep) { openLow = true; break; }
            if (!(u < lo)) return false;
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
    // Only a sample whose window meets a near triangle can be inside. A start far from the
    // part (a centre from a case file) would otherwise walk the empty line sample by sample,
    // for hours or, where the step no longer moves the sample, for ever.
    double lo = 0, hi = 0;
    if (!nearExtent(lo, hi)) return false;
    double begin = INFINITY;
    if (hi + mStep >= 0) begin = std::max(0.0, lo - mStep);
    if (mStep - lo >= 0) begin = std::min(begin, std::max(0.0, -hi - mStep));
    const double reach = std::min(std::max(std::fabs(mLo), std::fabs(mHi)), std::max(hi, -lo)) + mStep;
    double d = begin > 0 ? std::floor(begin / mStep) * mStep : 0;
    for (; d <= reach && d + mStep != d; d += mStep) {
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
