// Part type, shade, material and disc type.
#include "partLoaderCAM5.h"

namespace qxdental {

void partLoaderCAM5::setPartProperties(const qx::refPtr<part>&, const qx::refPtr<qx::xmlNode>&,
                                       const cam5LoadState&, qxlog::logger*) {}

} // namespace qxdental
