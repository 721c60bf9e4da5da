// Emergence-profile lines that coincide with their abutment base go: one of the two remains.
#include "partFields.h"
#include "partLoaderExocad.h"
#include "qx/logObject.h"
#include "qxGeo/logObjects.h"
#include "qxGeo/polylineMatcher.h"

namespace qxdental {

// Deletes the emergence line of a matching pair and keeps the abutment base. Type 8 is what
// implantMargins in margins.cpp gives to "marginemergenceprofile" lines; lines of other types, and
// those without a corresponding base, are left alone.
void partLoaderExocad::removeEmergenceCurves(const qx::refPtr<part>& p) {
    qxlog::logger* log = qxlog::logManager::getLogger(u"partLoaderExocad::removeEmergenceCurves");
    const double tol = 0.08;
    // Lines are only collected during the loop and deleted after it, because deleting from the
    // part would change the list being walked and could take away the base of a line still to be
    // checked.
    std::vector<qx::refPtr<prepLine>> removal;
    long long n = 0;
    for (const qx::refPtr<prepLine>& l : p->prepLines()) {
        // Counted before the filters, so the number in a dump's file name is the line's place in
        // the whole part, starting at 1.
        ++n;
        if (l->preparationType() != 8) continue;
        const qx::refPtr<prepLine> base = p->correspondingAbutmentBasePrepline(l);
        if (!base) continue;
        const auto emergence = readPoly(*l), basePoly = readPoly(*base);
        if (log->isLoggingAllowed(qxlog::debug)) {
            const qx::string stem = u"\\partLoaderExocad\\removeEmergenceCurves\\" + qx::toString(n);
            qxlog::log_debug(log, u"", __FILE__, __LINE__, "partLoaderExocad::removeEmergenceCurves",
                             qxGeo::logPoly3dToBnd::create(stem + u"_pAbutmentBase.bnd", basePoly));
            qxlog::log_debug(log, u"", __FILE__, __LINE__, "partLoaderExocad::removeEmergenceCurves",
                             qxGeo::logPoly3dToBnd::create(stem + u"_pEmergence.bnd", emergence));
        }
        if (qxGeo::polylineMatcher::match(*emergence, *basePoly, tol)) removal.push_back(l);
    }
    for (const qx::refPtr<prepLine>& l : removal) p->deletePrepLine(l);
}

} // namespace qxdental
