// A set of parameters the host shows and edits.
#pragma once
#include "qx/refcount.h"
#include "qxDental/qxDentalApi.h"

namespace qxdental {

class QXDENTAL_API propertyObject : public virtual qx::iRefObj {};

} // namespace qxdental
