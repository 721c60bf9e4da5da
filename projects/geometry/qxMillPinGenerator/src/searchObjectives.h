// The combination enumerator of the pin placement and the two objectives the
// simplexes minimise: the spread of pin angles around a contour and the
// distance between points on two polylines.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "geokernel/gkRecords.h"
#include "pinSimplex.h"

using TCombinationList = std::vector<std::vector<uint32_t>>;

// Appends (and prints, "%d " per value and a line end) every k-element
// combination of 1 .. n in lexicographic order; k > n gives none, k = 0 one
// empty combination.
void enumerateCombinations(uint32_t n, uint32_t k, TCombinationList& out);
void storeCombination(const uint32_t* values, uint32_t count, TCombinationList& out);

// A blocked or free stretch of a contour, by arc length; free ones carry one
// slot (admissible interval) per pin and get the pins' positions and points.
struct TPinArc
{
    double start = 0.0, end = 0.0;
    std::vector<std::pair<double, double>> slots;
    std::vector<double> positions;
    std::vector<T2DVECF> points;
    bool blocked = false;
    int32_t spare = 0;
};

struct TPinSearchContext
{
    std::vector<TPinArc> arcs;
    std::vector<std::pair<double, double>> slots;  // per variable
    std::vector<uint32_t> prevArc, nextArc;
    T2DPOLY contour{};
    const double* contourLengths = nullptr;
    double perimeter = 0.0;
    T2DVECF centroid{};
    double pinAngle = 0.0;
};

// Root mean square of the larger deviation of each pin's two neighbour
// angles from pinAngle; DBL_MAX outside the slots or without a context.
double pinGapObjective(const TDoubleVec& x, void* context);

#pragma pack(push, 4)
struct TPolylinePairContext
{
    double aMin, aMax, bMin, bMax;
    T2DPOLY first, second;
    const double* firstLengths;
    const double* secondLengths;
};
#pragma pack(pop)
static_assert(sizeof(TPolylinePairContext) == 72);

// |P(a) - Q(b)| on the two open polylines; DBL_MAX outside the bounds.
double polylinePairDistance(double a, double b, void* context);
