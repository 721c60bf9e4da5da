#include "partLoaderExocad.h"
#include "loaderError.h"

namespace qxdental {

qx::refPtr<part> partLoaderExocad::load(const qx::string& path, const loadOptions& options) {
    const qx::file stl(path);
    if (!stl.exists()) return qx::refPtr<part>();
    if (stl.name().extension().lower() != u"stl") return qx::refPtr<part>();
    qx::file ci;
    if (!findConstructionInfo(stl, ci) || !ci.exists()) return qx::refPtr<part>();

    const bool optionsFlag = options.fullDentureHandling;
    m_file = stl;
    try {
        qx::refPtr<part> p;
        createPart(p, 0, optionsFlag);
        if (p && !loadPartData(p, optionsFlag)) loadPartialDenture(p);
        if (p) removeEmergenceCurves(p);
        if (!p) throw yorvPartLoaderError(m_file, nullptr);
        m_file = qx::file();
        m_constructionInfo.reset();
        m_toothNumbers.clear();
        m_partialInfo.reset();
        m_entries = entryIndex();
        return p;
    } catch (const yorvPartLoaderError&) {
        throw;
    } catch (const qx::exception& e) {
        throw yorvPartLoaderError(m_file, &e);
    } catch (...) {
        throw yorvPartLoaderError(m_file, nullptr);
    }
}

} // namespace qxdental

CALVORA_PLUGIN_EXPORTS(createLoader, qxdental::iPartLoader, qxdental::partLoaderExocad)
