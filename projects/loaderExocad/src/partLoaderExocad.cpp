#include "partLoaderExocad.h"
#include "loaderError.h"
#include "qx/log.h"

namespace qxdental {

namespace {

// A file the loader does not take: the host gets no part and may offer the file to another
// loader; the reason goes to the load's logger, where the host can show it.
qx::refPtr<part> declined(const qx::file& file, const char16_t* why) {
    qxlog::log_info(qxlog::logManager::getLogger(u"partLoaderExocad::load"), u"%s: %s", file.fullName().c_str(), why);
    return qx::refPtr<part>();
}

} // namespace

qx::refPtr<part> partLoaderExocad::load(const qx::string& path, const loadOptions& options) {
    const qx::file stl(path);
    if (!stl.exists()) return declined(stl, u"no such file");
    if (stl.name().extension().lower() != u"stl") return declined(stl, u"not an STL file (.stl)");
    qx::file ci;
    if (!findConstructionInfo(stl, ci) || !ci.exists())
        return declined(stl, u"no construction info beside it: an exocad STL needs NAME.constructionInfo (or "
                             u"NAME.constructionInfo.xml) in its folder, its own name beginning with NAME");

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
