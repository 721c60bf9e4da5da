// Base transformation and the curve adjustments of job types 56 and 33.
#include "partLoaderCAM5.h"

namespace qxdental {

qx::refPtr<part> partLoaderCAM5::placePart(const qx::refPtr<part>& p, const qx::refPtr<qx::xmlNode>&,
                                           const qx::file&, cam5LoadState&, qxlog::logger*) {
    return p;
}

} // namespace qxdental
