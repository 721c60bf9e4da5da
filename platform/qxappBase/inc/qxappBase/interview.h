// A question sequence the host may show before a calculation.
#pragma once
#include "qx/refcount.h"
#include "qxappBase/qxappBaseApi.h"

namespace qxAppBase {

class QXAPPBASE_API interview : public virtual qx::iRefObj {};

} // namespace qxAppBase
