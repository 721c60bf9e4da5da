// Polylines to Clipper paths and back: integer coordinates at 1e-6 of the unit.
#pragma once
#include <polyclipping/clipper.hpp>
#include "qxGeo/polyline2d.h"

namespace qxGeo::clip {

constexpr double kScale = 1e6;
// The largest scaled coordinate or offset taken: sums of two stay far inside Clipper's range.
constexpr double kMaxScaled = 4.0e15;

// Throws qx::unexpectedErrorException for a coordinate that is not finite or out of range.
ClipperLib::Path toPath(const polyline2d& p);
ClipperLib::Paths toPaths(const polyline2dList& list);
polyline2d toPolyline(const ClipperLib::Path& p);
// Outer boundaries by descending area, then holes by descending area.
void toSortedList(const ClipperLib::Paths& paths, polyline2dList& out);

} // namespace qxGeo::clip
