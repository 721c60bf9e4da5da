// Vectors ("x", "y", "z") and 4x4 matrices ("_00" .. "_33") stored as number texts in the
// construction info. A missing child raises qx::missingXMLNodeError, a text that is not a
// finite number qx::invalidXMLNodeError; the node is named "Element:child".
#pragma once
#include "qx/xml.h"
#include "qxGeo/matrix3d.h"

namespace qxdental {

void readVectorElement(const qx::refPtr<qx::xmlNode>& element, qxGeo::vector3d& v);
// The vector child `name` of element, read when it is there; false, v untouched, when not.
bool readOptionalVector(const qx::refPtr<qx::xmlNode>& element, const char16_t* name, qxGeo::vector3d& v);
// Child "_ij" fills the entry (j, i): the second digit is the row.
void readMatrixElement(const qx::refPtr<qx::xmlNode>& element, qxGeo::matrix3d& m);

// A finite number from a text; false for anything else ("nan" and "inf" included).
bool finiteNumber(const qx::string& text, double& out);

} // namespace qxdental
