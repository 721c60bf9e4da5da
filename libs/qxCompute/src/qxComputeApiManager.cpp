/*
 * Owns the compute back ends and decides which are switched on. One shared manager keeps an
 * enabled flag and an object pointer per API; enabling OpenCL creates and initialises its back
 * end, disabling it destroys the object and clears the pointer. computeApiSelection turns a
 * numeric setting into such switches.
 */
#include "qxCompute/qxComputeApiManager.h"
#include "qxCompute/qxComputeOpenCL.h"

namespace qxCompute {

namespace {
bool isKnown(qxComputeApiManager::eComputeApi api) {
    return api == qxComputeApiManager::OpenCL || api == qxComputeApiManager::secondApi;
}
} // namespace

qxComputeApiManager* qxComputeApiManager::instance() {
    static qxComputeApiManager one{};
    return &one;
}

// The object stays in its slot even when initialisation fails, so a second call returns false
// until setApiEnabled(false, OpenCL) has removed it.
bool qxComputeApiManager::createOpenCLApi() {
    if (apis[OpenCL]) return false;
    auto* api = new ComputeApiOpenCL();
    apis[OpenCL] = api;
    return api->initializeApi(qx::string(), nullptr) == iComputeApi::statusReady;
}

bool qxComputeApiManager::initializeComputeApis() {
    // A disabled OpenCL counts as success, since there is nothing to set up.
    if (!enabled[OpenCL]) return true;
    return createOpenCLApi();
}

void qxComputeApiManager::setApiEnabled(bool enable, eComputeApi api) {
    // The value indexes both arrays, so unknown ones must stop here.
    if (!isKnown(api)) return;
    enabled[api] = enable;
    if (enable) {
        if (api == OpenCL && !apis[OpenCL]) createOpenCLApi();
    } else if (iComputeApi* backEnd = apis[api]) {
        backEnd->destroy(backEnd);
        apis[api] = nullptr;
    }
}

bool qxComputeApiManager::isApiEnabled(eComputeApi api) const { return isKnown(api) && enabled[api]; }

bool qxComputeApiManager::isApiWorking(eComputeApi api) const {
    if (api == secondApi) return true;
    return api == OpenCL && apis[OpenCL] && apis[OpenCL]->isApiWorking();
}

bool qxComputeApiManager::isApiEnabledAndWorking(eComputeApi api) const {
    return isApiEnabled(api) && isApiWorking(api);
}

void computeApiSelection(int selection) {
    qxComputeApiManager* m = qxComputeApiManager::instance();
    using M = qxComputeApiManager;
    switch (selection) {
    case 0:
        m->setApiEnabled(false, M::OpenCL);
        m->setApiEnabled(false, M::secondApi);
        break;
    case 1:
        if (m->isApiEnabled(M::OpenCL)) break;
        m->setApiEnabled(false, M::secondApi);
        m->setApiEnabled(true, M::OpenCL);
        break;
    case 2:
        if (m->isApiEnabled(M::secondApi)) break;
        // The old API is switched off first, which destroys its back end before the other is
        // enabled.
        m->setApiEnabled(false, M::OpenCL);
        m->setApiEnabled(true, M::secondApi);
        break;
    default:
        break;
    }
}

} // namespace qxCompute
