/*
 * Finds one point on a closed contour: the middle, by arc length, of the longest run of similar
 * vertex angles among those whose mean is near the smallest. Pnt hands its arguments to run, which
 * takes the working points, labels their angles in runs and fills one record and one point list
 * per run before chooseRun and arcMiddle settle the result. Records and lists are matched by run
 * label, kept in runId because chooseRun reorders the records. Failures travel as thrown int codes
 * and become Pnt's return value.
 */
#include "qxMillMacroAbutment/pnt.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "geokernel/gkStatus.h"
#include "geokernel/gkArcLength.h"
#include "turningRuns.h"

namespace {

using S = pntStatus::code;

constexpr uint32_t kMaxPoints = 1u << 24;

struct TAbutmentRun
{
    double angleSum = 0;
    uint32_t vertexCount = 0;
    double meanAngle = 0;
    double runLength = 0;
    uint32_t runId = 0;
};

struct lengthTable
{
    double* table = nullptr;
    ~lengthTable() { delete[] table; }
};

double openLength(const std::vector<T2DVECF>& p)
{
    double l = 0;
    for (size_t k = 1; k < p.size(); ++k)
        l += std::hypot(p[k].x - p[k - 1].x, p[k].y - p[k - 1].y);
    return l;
}

// The contour's points, resampled when step asks for it.
std::vector<T2DVECF> workingPoints(const T2DPOLY& contour, double threshold, double step)
{
    if (!contour.points)
        throw int(S::noPointArray);
    if (contour.count == 0)
        throw int(S::noPoints);
    // The negated comparison refuses a threshold that is not a number together with the negative
    // ones; zero is accepted.
    if (!(threshold >= 0))
        throw int(S::threshold);
    std::vector<T2DVECF> pts;
    codeOnExhaustion(int(S::tooManyPoints), [&] {
        // A step that is zero, negative or not a number keeps the contour's points as they are.
        if (step > 0) {
            if (!resampleClosedPolyline(contour.points, contour.count, step, kMaxPoints, pts))
                throw int(S::tooManyPoints);
        } else {
            pts.assign(contour.points, contour.points + contour.count);
        }
    });
    return pts;
}

std::vector<TAbutmentRun> runRecords(const std::vector<uint32_t>& label, const std::vector<double>& angles,
                                     uint32_t runs)
{
    std::vector<TAbutmentRun> rec;
    codeOnExhaustion(int(S::runRecords), [&] { rec.resize(runs); });
    for (size_t k = 0; k < label.size(); ++k) {
        rec[label[k]].vertexCount += 1;
        rec[label[k]].angleSum += angles[k];
    }
    for (uint32_t r = 0; r < runs; ++r) {
        // Each label was opened by a seed vertex, so vertexCount is at least 1 here.
        rec[r].meanAngle = rec[r].angleSum / rec[r].vertexCount;
        rec[r].runId = r;
    }
    return rec;
}

// Each run's points in contour order; a run that goes on over the end of the
// contour starts at its part before the end.
std::vector<std::vector<T2DVECF>> runPointLists(const std::vector<uint32_t>& label,
                                                const std::vector<T2DVECF>& pts, uint32_t runs)
{
    const size_t n = pts.size();
    size_t start = 0;
    // When the first and last points share a label, the walk back finds where that run begins.
    // Labels 0 0 1 1 0 give start = 4, so run 0 lists points 4, 0, 1 and not 0, 1, 4. With a
    // single run the walk stops at 1.
    if (label[n - 1] == label[0]) {
        start = n;
        while (start > 1 && label[start - 1] == label[0])
            --start;
    }
    std::vector<std::vector<T2DVECF>> runPoints;
    codeOnExhaustion(int(S::runPointLists), [&] { runPoints.resize(runs); });
    codeOnExhaustion(int(S::runPoints), [&] {
        for (size_t i = 0; i < n; ++i) {
            const size_t k = (start + i) % n;
            runPoints[label[k]].push_back(pts[k]);
        }
    });
    return runPoints;
}

// The longest run among those whose mean angle is within threshold of the
// smallest; sorts rec.
const TAbutmentRun& chooseRun(std::vector<TAbutmentRun>& rec, double threshold)
{
    std::stable_sort(rec.begin(), rec.end(), [](const TAbutmentRun& x, const TAbutmentRun& y) {
        return x.meanAngle < y.meanAngle || (x.meanAngle == y.meanAngle && x.runLength < y.runLength);
    });
    // The first record always counts, so a contour with coordinates that are not numbers still
    // picks a run.
    size_t chosen = 0;
    // Means 170, 172 and 180 with lengths 3, 8 and 20 and a threshold of 5 pick the second, since
    // 180 is above the limit of 175. On equal lengths the smaller mean stays chosen.
    for (size_t k = 1; k < rec.size() && rec[k].meanAngle <= rec[0].meanAngle + threshold; ++k)
        if (rec[k].runLength > rec[chosen].runLength)
            chosen = k;
    return rec[chosen];
}

// The point half of length along p, closed when the contour is one run.
T2DVECF arcMiddle(const std::vector<T2DVECF>& p, double length, bool closed)
{
    const T2DPOLY poly{const_cast<T2DVECF*>(p.data()), uint32_t(p.size())};
    const double half = length / 2;
    lengthTable t;
    T2DVECF out{};
    if (closed) {
        closedPolylineArcLengths(poly, t.table);
        if (!t.table)
            throw int(S::runPoints);
        closedPolylinePointAt(out, poly, t.table, &half);
    } else {
        polylineArcLengths(poly, t.table);
        if (!t.table)
            throw int(S::runPoints);
        polylinePointAt(out, poly, t.table, &half);
    }
    return out;
}

T2DVECF run(const T2DPOLY& contour, double threshold, double step)
{
    const std::vector<T2DVECF> pts = workingPoints(contour, threshold, step);
    std::vector<double> angles;
    codeOnExhaustion(int(S::angleArray), [&] { angles = turningAnglesDeg(pts); });
    std::vector<uint32_t> label;
    codeOnExhaustion(int(S::runGrouping), [&] { label = clusterRuns(angles, threshold); });

    // There is at least one point, so label is not empty; labels count up from 0, so the highest
    // plus one is the number of runs.
    const uint32_t runs = *std::max_element(label.begin(), label.end()) + 1;
    std::vector<TAbutmentRun> rec = runRecords(label, angles, runs);
    const std::vector<std::vector<T2DVECF>> runPoints = runPointLists(label, pts, runs);
    for (uint32_t r = 0; r < runs; ++r) {
        const std::vector<T2DVECF>& p = runPoints[r];
        rec[r].runLength = openLength(p);
        // A single run covers the whole contour, so the edge from its last point back to its first
        // belongs to its length, as arcMiddle assumes when closed is set.
        if (runs == 1)
            rec[r].runLength += std::hypot(p.front().x - p.back().x, p.front().y - p.back().y);
    }
    const TAbutmentRun& chosen = chooseRun(rec, threshold);
    return arcMiddle(runPoints[chosen.runId], chosen.runLength, runs == 1);
}

}  // namespace

QXMILLMACROABUTMENT_API int32_t Pnt(const T2DPOLY* contour, const double* threshold, const double* step,
                                    T2DVECF* point)
{
    // Exceptions end here and become codes; *point is written only when run succeeds.
    try {
        *point = run(*contour, *threshold, *step);
        return 0;
    } catch (int code) {
        return code;
    } catch (...) {
        return int(S::runGrouping);
    }
}
