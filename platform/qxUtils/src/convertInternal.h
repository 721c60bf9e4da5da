// Conversions that other parts of this library add to the registry when it is created.
#pragma once
#include "qx/genericValue.h"

namespace qx::typeconvert::detail {
void addScalarConversions(typeConversionManager& m);
void addDateTimeConversions(typeConversionManager& m);
}
