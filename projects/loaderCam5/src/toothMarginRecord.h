// One tooth of the case as the margin point files are matched against it.
#pragma once
#include "qxGeo/vector3d.h"

namespace qxdental {

struct toothMarginRecord {
    int toothNumber = -1;  // -1 when the scheme's text is no number
    int kind = 0;          // only kind 5 takes part in matching
    qxGeo::vector3d insertionDirection;
};

} // namespace qxdental
