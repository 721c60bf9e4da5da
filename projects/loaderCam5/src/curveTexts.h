// The job description's tooth scheme and curve texts as values.
#pragma once
#include <vector>
#include "qx/refcount.h"
#include "qx/string.h"
#include "qxGeo/polyline3d.h"
#include "toothMarginRecord.h"

namespace qxdental {

// "DentalScheme": tooth numbers joined by "-". The jaw is upper when the first piece is one of
// "0" .. "15" exactly (the scheme's own numbering) or there is no piece; lower otherwise. An
// empty text gives no teeth and no jaw.
struct toothScheme {
    std::vector<toothMarginRecord> teeth;  // kind 5 each
    bool upperJaw = false;
    bool lowerJaw = false;
};
toothScheme readDentalScheme(const qx::string& text);

// "Points": lines of "x y z" separated by blanks. A line that does not give exactly three
// finite numbers is skipped.
qx::sharedPtr<qxGeo::polyline3d> readCurvePoints(const qx::string& text);

// "Direction": "x y z"; the zero vector unless the text is exactly three finite numbers.
qxGeo::vector3d readDirection(const qx::string& text);

// True when two points at different positions are equal within tol (points finite). Points are
// binned in cells of about tol, so only points in neighbouring cells are compared.
bool repeatsAPoint(const qxGeo::polyline3d& poly, double tol);

// Throws std::range_error with the message when a coordinate is no finite number: finite
// curves moved by finite amounts can still leave the range of doubles.
void requireFinitePoints(const qxGeo::polyline3d& poly, const char* message);

} // namespace qxdental
