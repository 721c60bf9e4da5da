// The pin generator's two downhill simplex minimisers: an N-dimensional one
// (relative tolerance on the vertex values, evaluation budget) for spreading
// pins, and the kernel's three-vertex method on the generator's parameter
// record for closest point pairs.
#pragma once

#include <cstdint>
#include <vector>

#include "geokernel/gkRecords.h"

using TDoubleVec = std::vector<double>;
using TDoubleMat = std::vector<std::vector<double>>;

using SimplexObjective = double (*)(const TDoubleVec& point, void* context);
using Simplex2dObjective = double (*)(double x, double y, void* context);

struct TSimplexJob
{
    double step = 0.0;         // read: the start step of every coordinate
    TDoubleVec result;         // written
    double bestValue = 0.0;    // written
    int32_t evaluations = 0;   // written
};

class CDownhillSimplex
{
public:
    double ftol = 0.1;
    int32_t evaluations = 0;
    int32_t vertexCount = 0;
    int32_t dimension = 0;
    double bestValue = 0.0;
    TDoubleVec values;
    TDoubleMat vertices;

    CDownhillSimplex(SimplexObjective f, void* context) : objective_(f), context_(context) {}

    // From a start point with one step for every coordinate, or a step per
    // coordinate, or a start simplex of n + 1 rows of n values (n >= 1).
    // Returns the best vertex.
    TDoubleVec minimize(const TDoubleVec& start, double step);
    TDoubleVec minimize(const TDoubleVec& start, const TDoubleVec& steps);
    TDoubleVec minimize(const TDoubleMat& simplex);

    double tryPoint(int32_t h, double factor);
    TDoubleVec columnSums() const;

private:
    SimplexObjective objective_;
    void* context_;
    TDoubleVec psum_;
};

// Minimises from start with ftol 0.1 and job.step; fills the job.
TDoubleVec& runSimplex(TDoubleVec& result, const TDoubleVec& start, SimplexObjective f, void* context,
                       TSimplexJob& job);

struct TSimplex2dParams
{
    int32_t maxIterations = 100;
    double tolerance = 1e-7;
    T2DVECF bestPoint{0.0, 0.0};  // written
    double bestValue = 0.0;       // written
    int32_t iterations = 0;       // written
};

// v holds x0, y0, x1, y1, x2, y2 and is changed in place.
T2DVECF& simplex2d(T2DVECF& best, double v[6], Simplex2dObjective f, void* context, TSimplex2dParams& params);
