// Tooth list, jaw and the job's curves.
#include "partLoaderCAM5.h"

namespace qxdental {

void partLoaderCAM5::addCurves(const qx::refPtr<part>&, const qx::refPtr<qx::xmlNode>&, const qx::file&,
                               cam5LoadState&, qxlog::logger*) {}

} // namespace qxdental
