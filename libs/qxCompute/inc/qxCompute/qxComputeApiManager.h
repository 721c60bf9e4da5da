// The process-wide entry to the compute back ends: which API is enabled, and whether it works.
#pragma once
#include "qxCompute/iComputeApi.h"
#include "qxCompute/qxComputeApi.h"

namespace qxCompute {

struct QXCOMPUTE_API qxComputeApiManager {
    enum eComputeApi : int { OpenCL = 0, secondApi = 1 };

    static qxComputeApiManager* instance();

    // Enabling OpenCL creates and initialises its back end when there is none; disabling an
    // API destroys its back end. Values other than the two APIs are ignored.
    void setApiEnabled(bool enable, eComputeApi api);
    bool isApiEnabled(eComputeApi api) const;
    // OpenCL works when its back end has chosen a device (false without a back end); the second
    // API has no back end and counts as working.
    bool isApiWorking(eComputeApi api) const;
    bool isApiEnabledAndWorking(eComputeApi api) const;

    iComputeApi* apis[2];
    bool enabled[2];

private:
    friend struct managerProbe;  // the tests' view of the private steps
    bool initializeComputeApis();
    bool createOpenCLApi();
};

// 0: neither API; 1: OpenCL only; 2: the second API only; other values change nothing.
QXCOMPUTE_API void computeApiSelection(int selection);

} // namespace qxCompute
