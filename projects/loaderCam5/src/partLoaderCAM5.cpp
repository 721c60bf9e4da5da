/*
 * Turns the path of a job container into a finished part, or an empty pointer when the file is not
 * taken or a step fails. load filters the file and is the boundary where exceptions become log
 * lines. Below it, loadJob owns the temporary folder and has the container unpacked, and
 * loadUnpacked parses the job description and runs the stages in order. The stages share one
 * cam5LoadState, which lives for a single load.
 */
#include "partLoaderCAM5.h"
#include <exception>

namespace qxdental {

namespace {

// Why the loader does not take the file; null when it does.
const char16_t* notTaken(const qx::file& container, const loadOptions& options) {
    if (!container.exists()) return u"no such file";
    if (container.name().extension(0).lower() != u"cam5zip") return u"not a CAM5 job (.cam5zip)";
    if (!options.fullDentureHandling) return u"full-denture handling is off in the load options";
    return nullptr;
}

} // namespace

qx::file partLoaderCAM5::decryptor() const {
    qx::directory folder = m_programFolder;
    // A folder set by the caller wins; the module's own path is asked for only when none is set.
    // The empty file returned on failure makes unpack log a missing decryptor and give up.
    if (folder.empty() && !qx::getModulePath(u"loaderCam5", folder)) return qx::file();
    return qx::file(folder, kDecryptorName);
}

qx::refPtr<part> partLoaderCAM5::load(const qx::string& path, const loadOptions& options) {
    qxlog::logger* log = qxlog::logManager::getLogger(u"partLoaderCAM5::load");
    // Whatever fails, the host gets no half-built part: it sees the load give up.
    try {
        const qx::file container(path);
        // A file of another kind is no failure: its reason is told at info, below the warnings
        // of a container the loader gave up on.
        if (const char16_t* why = notTaken(container, options)) {
            qxlog::log_info(log, u"%s: %s", container.fullName().c_str(), why);
            return {};
        }
        return loadJob(container, log);
    } catch (const qx::exception& e) {
        for (const qx::string& line : e.chain()) qxlog::log_error(log, u"%s", line.c_str());
    } catch (const std::exception& e) {
        qxlog::log_error(log, u"%hs", e.what());
    } catch (...) {
        // The field readers' bare false ends here, as it matches neither handler above.
        qxlog::log_error(log, u"the load of %s failed", path.c_str());
    }
    return {};
}

qx::refPtr<part> partLoaderCAM5::loadJob(const qx::file& container, qxlog::logger* log) {
    const int64_t containerTime = container.lastModificationTime();
    // Must outlive loadUnpacked: its destructor deletes the folder that holds the job description,
    // and the state keeps a pointer to it.
    cam5JobFolder job;
    if (!job.create()) {
        qxlog::log_warn(log, u"no temporary folder for %s", container.fullName().c_str());
        return {};
    }
    const qx::file info = job.unpack(container, decryptor(), log);
    if (info.empty()) return {};
    return loadUnpacked(info, container, containerTime, log, &job);
}

qx::refPtr<part> partLoaderCAM5::loadUnpacked(const qx::file& jobInfo, const qx::file& container,
                                              int64_t containerTime, qxlog::logger* log,
                                              const cam5JobFolder* folder) {
    const qx::refPtr<qx::xmlDocument> doc = qx::xmlDocument::createXmlDocument();
    doc->load(jobInfo, false);
    if (!doc->getFirstChildNode(u"Attachments", false)) {
        qxlog::log_warn(log, u"the job description of %s has no Attachments", container.fullName().c_str());
        return {};
    }
    qx::refPtr<part> p = createPart(doc, qx::directory(jobInfo.name().path(0)), container, containerTime, log);
    if (!p) return {};
    cam5LoadState state;
    // Set before addCurves, which already derives the part type from job type and jaw.
    state.jobType = jobTypeOf(doc);
    state.folder = folder;
    addCurves(p, doc, container, state, log);
    // The result replaces p, so the properties go on the part that placePart hands back.
    p = placePart(p, doc, container, state, log);
    if (!p) return {};
    setPartProperties(p, doc, state, log);
    return p;
}

} // namespace qxdental

CALVORA_PLUGIN_EXPORTS(createLoader, qxdental::iPartLoader, qxdental::partLoaderCAM5)
