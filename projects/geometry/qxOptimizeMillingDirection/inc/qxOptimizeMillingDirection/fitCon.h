// The milling direction that best fits a set of unit normals: the axis of the
// narrowest double cone holding the lines of all of them, found on a grid of
// (theta, phi) and refined by the downhill simplex.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flatRecords/flatRecords.h"
#include "flatRecords/statusText.h"

#define QXOPTIMIZEMILLINGDIRECTION_API extern "C" __attribute__((visibility("default")))

#pragma pack(push, 4)
struct TDirReq
{
    T3DVECF* normals;
    uint32_t count;
};
#pragma pack(pop)
static_assert(sizeof(TDirReq) == 12 && offsetof(TDirReq, count) == 8);

// Angles in degrees; theta from the z axis, phi the azimuth.
struct TDirRes
{
    double startValue;      // cone spread of the z axis
    double startAngle;      // asin(startValue)
    double reserved2[4];
    T3DVECF startDirection;
    double value;           // cone spread of direction
    double halfAngle;       // asin(value)
    double reserved11[4];
    T3DVECF direction;
    double theta;
    double phi;
    T3DVECF axis;           // direction x z, normalised
    double tilt;            // angle between direction and z
    double rotation[9];     // about axis by tilt, row by row: turns direction onto z
};
static_assert(sizeof(TDirRes) == 33 * sizeof(double));
static_assert(offsetof(TDirRes, startDirection) == 6 * 8 && offsetof(TDirRes, value) == 9 * 8 &&
              offsetof(TDirRes, direction) == 15 * 8 && offsetof(TDirRes, theta) == 18 * 8 &&
              offsetof(TDirRes, phi) == 19 * 8 && offsetof(TDirRes, axis) == 20 * 8 &&
              offsetof(TDirRes, tilt) == 23 * 8 && offsetof(TDirRes, rotation) == 24 * 8);

QXOPTIMIZEMILLINGDIRECTION_API int32_t ini_Req(TDirReq* req);
QXOPTIMIZEMILLINGDIRECTION_API int32_t ini_Res(TDirRes* res);
// 0 done; -1 no normals pointer; -2 no normals; -3 parameters that would not
// end: a step, tolerance or grid step not above 0, a reversed box, a value
// that is not a number, a negative iteration limit or a grid of more than
// 10^7 nodes. Nothing is written on failure.
QXOPTIMIZEMILLINGDIRECTION_API int32_t fit_Con(const TDirReq* req, TDirRes* res);

// Process-wide parameters, stored unchecked: simplex start size (degrees),
// tolerance and iteration limit; the grid box {theta min, phi min, theta max,
// phi max} and its theta and phi steps.
QXOPTIMIZEMILLINGDIRECTION_API int32_t amo_Dxy(const double* v);
QXOPTIMIZEMILLINGDIRECTION_API int32_t amo_Eps(const double* v);
QXOPTIMIZEMILLINGDIRECTION_API int32_t amo_Max(const int32_t* v);
QXOPTIMIZEMILLINGDIRECTION_API int32_t nxn_Box(const double (*box)[4]);
QXOPTIMIZEMILLINGDIRECTION_API int32_t nxn_Dxx(const double* v);
QXOPTIMIZEMILLINGDIRECTION_API int32_t nxn_Dyy(const double* v);

namespace fitConStatus {

enum class code : int32_t {
    ok = 0,
    noNormalsPointer = -1,
    noNormals = -2,
    parameters = -3, // they would not end
};

inline constexpr flatStatus::named kTexts[] = {
    {0, "done"},
    {-1, "no normals pointer"},
    {-2, "no normals"},
    {-3, "parameters that would not end (step, tolerance, grid or box)"},
};

// The text of a code of fit_Con; "unknown code" for a number it never returns.
constexpr const char* statusText(int32_t status) { return flatStatus::textOf(kTexts, status); }

} // namespace fitConStatus
