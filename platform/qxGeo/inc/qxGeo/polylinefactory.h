// Polylines made from other geometry.
#pragma once
#include <string_view>
#include "qx/file.h"
#include "qxGeo/polyline3d.h"
#include "qxGeo/polyline3dSet.h"
#include "qxGeo/shape.h"

namespace qxGeo::polylinefactory {

// The profile's outline in its XY plane (z 0), closed, counter-clockwise seen from +z,
// starting at its centre's +x side; no chord strays more than tol from the outline. A tolerance at or
// below 0, or not below the radius, is taken as a hundredth of the radius, and none is finer
// than a millionth of it. A radius that is not above 0 gives an empty polyline.
QXGEO_API void generateShapePolyline(const shape& profile, double tol, polyline3d& out);

// Point files (".pts"), UTF-8 text, one item a line:
//   "contour NAME"  starts an entry whose property "contourname" is NAME (the rest of the line,
//                   blanks and tabs around removed);
//   "x y z"         three finite numbers separated by blanks or tabs: a point of the current entry;
//   blank lines     are skipped.
// Points before the first "contour" line form an entry without a name; an entry without points
// has an empty polyline. A point closer than tol to the one before it is merged into it. Lines
// end at LF or CR LF; a Ctrl-Z as the file's last byte ends the text. Any other line throws qx::readFileException naming the file, with a
// formatError cause giving the line number; the set is replaced only by a complete read.
QXGEO_API void readPolylinesFromFile(const qx::file& file, double tol, polyline3dSet& set);
// The same for text in memory; name stands for the file in the errors.
QXGEO_API void readPolylinesFromText(std::string_view utf8, const qx::string& name, double tol, polyline3dSet& set);

} // namespace qxGeo::polylinefactory
