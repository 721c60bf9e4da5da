/*
 * Searches for the lowest value of a caller's function without using derivatives. CDownhillSimplex
 * keeps n + 1 vertices with their values and repeatedly replaces the worst one, with tryPoint
 * doing each move. All minimize overloads end in the one that takes a whole start simplex. The
 * column sums in psum_ save recomputing the centroid for each trial, so they must change whenever
 * a vertex does. simplex2d leaves the search to nelderMead2d and only converts its data.
 */
#include "pinSimplex.h"

#include <cmath>
#include <utility>

#include "geokernel/gkSimplex.h"

TDoubleVec CDownhillSimplex::columnSums() const
{
    TDoubleVec sums(size_t(dimension), 0.0);
    for (const TDoubleVec& v : vertices)
        for (int32_t j = 0; j < dimension; ++j)
            sums[size_t(j)] += v[size_t(j)];
    return sums;
}

// The trial point is c + factor * (worst - c), where c is the centroid of the other vertices. With
// vertices (0, 0), (2, 0), (0, 2), the first one worst and factor -1, f1 = 1 and f2 = 2 give (2,
// 2). The value is returned even when the point is not taken.
double CDownhillSimplex::tryPoint(int32_t h, double factor)
{
    const double f1 = (1.0 - factor) / dimension, f2 = f1 - factor;
    TDoubleVec& worst = vertices[size_t(h)];
    TDoubleVec trial(static_cast<size_t>(dimension));
    for (int32_t j = 0; j < dimension; ++j)
        trial[size_t(j)] = psum_[size_t(j)] * f1 - worst[size_t(j)] * f2;
    const double y = objective_(trial, context_);
    if (y < values[size_t(h)]) {
        values[size_t(h)] = y;
        // Needs the old coordinates, so it precedes the overwrite of worst.
        for (int32_t j = 0; j < dimension; ++j)
            psum_[size_t(j)] += trial[size_t(j)] - worst[size_t(j)];
        worst = trial;
    }
    return y;
}

TDoubleVec CDownhillSimplex::minimize(const TDoubleVec& start, double step)
{
    return minimize(start, TDoubleVec(start.size(), step));
}

TDoubleVec CDownhillSimplex::minimize(const TDoubleVec& start, const TDoubleVec& steps)
{
    // Start (1, 2) with steps 0.5 gives rows (1, 2), (1.5, 2) and (1, 2.5). A zero step would
    // flatten the simplex, and that direction would never be searched.
    TDoubleMat simplex(start.size() + 1, start);
    for (size_t i = 1; i < simplex.size(); ++i)
        simplex[i][i - 1] += steps[i - 1];
    return minimize(simplex);
}

TDoubleVec CDownhillSimplex::minimize(const TDoubleMat& simplex)
{
    vertices = simplex;
    vertexCount = int32_t(vertices.size());
    dimension = vertexCount - 1;
    values.assign(vertices.size(), 0.0);
    for (size_t i = 0; i < vertices.size(); ++i)
        values[i] = objective_(vertices[i], context_);
    // Reset after the start values are computed, so those are not counted.
    evaluations = 0;
    psum_ = columnSums();
    const int32_t m = vertexCount;
    int32_t lo = 0;
    for (;;) {
        lo = 0;
        for (int32_t i = 0; i < m; ++i)
            if (values[size_t(i)] <= values[size_t(lo)])
                lo = i;
        // Seeds two different vertices as highest and next highest. Values {3, 1, 2} start with 0
        // and 1, and the loop then moves inhi to 2.
        int32_t hi = values[0] > values[1] ? 0 : 1, inhi = 1 - hi;
        for (int32_t i = 0; i < m; ++i) {
            if (values[size_t(i)] > values[size_t(hi)]) {
                inhi = hi;
                hi = i;
            } else if (values[size_t(i)] > values[size_t(inhi)] && i != hi) {
                inhi = i;
            }
        }
        const double vh = values[size_t(hi)], vl = values[size_t(lo)];
        // The small constant avoids 0 / 0 when both values are zero. Values 1.1 and 1.0 give about
        // 0.095, which ends the search at ftol 0.1.
        const double rtol = 2.0 * std::fabs(vh - vl) / (std::fabs(vh) + std::fabs(vl) + 1e-10);
        if (rtol < ftol || evaluations >= 5000)
            break;
        // Charges two evaluations in advance; the last branch returns one when only the reflection
        // was needed. The budget is tested once per round, so the total can pass 5000.
        evaluations += 2;
        const double y = tryPoint(hi, -1.0);
        if (y <= values[size_t(lo)]) {
            // The reflected point is now vertex hi, so factor 2 goes twice as far from the
            // centroid in the same direction.
            tryPoint(hi, 2.0);
        } else if (y >= values[size_t(inhi)]) {
            // Read after the reflection, which may already have lowered this value.
            const double saved = values[size_t(hi)];
            if (tryPoint(hi, 0.5) >= saved) {
                // Contraction did not help either, so all vertices move halfway towards the best
                // one, which keeps its place and value.
                for (int32_t i = 0; i < m; ++i) {
                    if (i == lo)
                        continue;
                    for (int32_t j = 0; j < dimension; ++j)
                        vertices[size_t(i)][size_t(j)] =
                            0.5 * (vertices[size_t(i)][size_t(j)] + vertices[size_t(lo)][size_t(j)]);
                    values[size_t(i)] = objective_(vertices[size_t(i)], context_);
                }
                evaluations += dimension;
                psum_ = columnSums();
            }
        } else {
            evaluations -= 1;
        }
    }
    std::swap(values[0], values[size_t(lo)]);
    std::swap(vertices[0], vertices[size_t(lo)]);
    bestValue = values[0];
    return vertices[0];
}

TDoubleVec& runSimplex(TDoubleVec& result, const TDoubleVec& start, SimplexObjective f, void* context,
                       TSimplexJob& job)
{
    CDownhillSimplex s(f, context);
    s.ftol = 0.1;
    result = s.minimize(start, job.step);
    job.result = result;
    job.bestValue = s.bestValue;
    job.evaluations = s.evaluations;
    return result;
}

T2DVECF& simplex2d(T2DVECF& best, double v[6], Simplex2dObjective f, void* context, TSimplex2dParams& params)
{
    T2DVECF tri[3] = {{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}};
    double values[3];
    // A negative limit becomes 0 instead of a huge unsigned number.
    const uint32_t limit = params.maxIterations > 0 ? uint32_t(params.maxIterations) : 0;
    const uint32_t done = nelderMead2d(
        tri, values, [f, context](const T2DVECF& p) { return f(p.x, p.y, context); }, params.tolerance, limit);
    for (int k = 0; k < 3; ++k) {
        v[2 * k] = tri[k].x;
        v[2 * k + 1] = tri[k].y;
    }
    params.bestPoint = tri[0];
    params.bestValue = values[0];
    params.iterations = int32_t(done);
    return best = tri[0];
}
