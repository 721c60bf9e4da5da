// One screw channel found on a mesh: its cylinders with two boundary lines each, the
// abutment base and the emergence profile.
#pragma once
#include <vector>
#include "qxGeo/cylinder.h"
#include "qxGeo/polyline3d.h"

namespace qxGeo {

struct autoFeatureDetectResult {
    std::vector<cylinder> cylinders;
    std::vector<polyline3d> boundaries;
    polyline3d abutmentBase;
    polyline3d emergenceProfile;
};

} // namespace qxGeo
