// The properties of a fixture type; the nesting parameters are read from them.
#pragma once
#include "qxDental/valueSet.h"

namespace qxdental {

class QXDENTAL_API fixtureTypeProperties : public valueSet {};

} // namespace qxdental
