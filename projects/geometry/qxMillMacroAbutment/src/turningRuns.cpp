/*
 * Turns a closed polyline into runs of neighbouring vertices with similar angles. The three
 * functions are meant as consecutive steps: the resampled points feed turningAnglesDeg, and its
 * angles feed clusterRuns. Indices wrap round, so the last vertex neighbours the first, and angles
 * and labels stay parallel to the points.
 */
#include "turningRuns.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr uint32_t kNone = UINT32_MAX;

double directionDeg(double x, double y)
{
    double a = std::atan2(y, x);
    if (a < 0)
        a += 2 * M_PI;
    return a * (180.0 / M_PI);
}

// Ascending, a value that is not a number after every number.
bool before(double a, double b)
{
    // A plain < would break the strict ordering std::stable_sort requires as soon as one value is
    // not a number.
    return !std::isnan(a) && (std::isnan(b) || a < b);
}

}  // namespace

bool resampleClosedPolyline(const T2DVECF* pts, uint32_t n, double step, uint32_t maxPoints,
                            std::vector<T2DVECF>& out)
{
    out.clear();
    for (uint32_t i = 0; i < n; ++i) {
        const T2DVECF& p = pts[i];
        const T2DVECF& q = pts[(i + 1) % n];
        out.push_back(p);
        const double length = std::hypot(q.x - p.x, q.y - p.y);
        if (!(length > step))
            continue;
        // Length 10 with step 3 tries 2 parts of 5, then 4 of 2.5, and inserts points at 0.25, 0.5
        // and 0.75. The limit inside the loop also ends it for an infinite length.
        uint64_t parts = 2;
        while (length / double(parts) > step) {
            parts *= 2;
            if (parts > maxPoints)
                return false;
        }
        if (out.size() + parts - 1 > maxPoints)
            return false;
        for (uint64_t j = 1; j < parts; ++j) {
            const double f = double(j) / double(parts);
            out.push_back({p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)});
        }
    }
    // Edges left whole add their point unchecked, so the total is tested once more.
    return out.size() <= maxPoints;
}

std::vector<double> turningAnglesDeg(const std::vector<T2DVECF>& pts)
{
    const size_t n = pts.size();
    std::vector<double> angles(n);
    for (size_t k = 0; k < n; ++k) {
        const T2DVECF& p = pts[k];
        const T2DVECF& prev = pts[(k + n - 1) % n];
        const T2DVECF& next = pts[(k + 1) % n];
        // At corner (0, 1) of a counter-clockwise unit square the previous point lies at 0 degrees
        // and the next at 270; -270 plus 360 gives 90.
        double a = directionDeg(prev.x - p.x, prev.y - p.y) - directionDeg(next.x - p.x, next.y - p.y);
        if (a < 0)
            a += 360.0;
        angles[k] = a;
    }
    return angles;
}

std::vector<uint32_t> clusterRuns(const std::vector<double>& a, double threshold)
{
    const size_t n = a.size();
    std::vector<double> spread(n);
    for (size_t k = 0; k < n; ++k) {
        const double x0 = a[(k + n - 1) % n], x1 = a[k], x2 = a[(k + 1) % n];
        const double m = (x0 + x1 + x2) / 3;
        spread[k] = std::sqrt(((x0 - m) * (x0 - m) + (x1 - m) * (x1 - m) + (x2 - m) * (x2 - m)) / 3);
    }
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t i, uint32_t j) { return before(spread[i], spread[j]); });

    std::vector<uint32_t> label(n, kNone);
    uint32_t next = 0;
    for (uint32_t seed : order) {
        if (label[seed] != kNone)
            continue;
        const uint32_t run = next++;
        label[seed] = run;
        double m = a[seed], s = 0, c = 1;
        // Takes j into the run when the spread stays below the threshold.
        auto grow = [&](size_t j) {
            // Updates the mean and the sum of squared deviations without revisiting the run. One
            // vertex of 170 joined by 174 gives m2 = 172, s2 = 8 and a deviation of 2, which a
            // threshold of 2 refuses.
            const double m2 = (c / (c + 1)) * m + (1 / (c + 1)) * a[j];
            const double s2 = s + (m2 - m) * (m2 - m) * c * (c + 1);
            if (std::sqrt(s2 / (c + 1)) >= threshold)
                return false;
            label[j] = run;
            m = m2, s = s2, c += 1;
            return true;
        };
        // The seed is already labelled, so the walk ends at the latest on coming back to it. The
        // backward walk carries on with the same m, s and c.
        for (size_t j = (seed + 1) % n; label[j] == kNone && grow(j); j = (j + 1) % n) {
        }
        for (size_t j = (seed + n - 1) % n; label[j] == kNone && grow(j); j = (j + n - 1) % n) {
        }
    }
    return label;
}
