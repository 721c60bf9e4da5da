// The interface of an NC output plug-in, in the order of its operations.
#pragma once
#include <vector>
#include "qx/config.h"
#include "qx/messageTarget.h"
#include "qx/refcount.h"
#include "qxDental/iModelContext.h"
#include "qxDental/iStockContext.h"
#include "qxDental/propertyObject.h"
#include "qxDental/qxDentalApi.h"
#include "qxMill/jobStatistics.h"
#include "qxappBase/interview.h"

namespace qxdental {

// The host and a plug-in meet through this class's virtual table, handed over as a pointer by
// createInterface, so the declaration order is part of the contract: inserting, removing or
// reordering a function misdirects calls in plug-ins built earlier.
class QXDENTAL_API iCalculationOutput : public virtual qx::iRefObj {
public:
    virtual int interfaceVersion() const = 0;
    virtual qx::string displayName() const = 0;
    virtual qx::string moduleName() const = 0;
    virtual bool isAvailable() const = 0;
    virtual qx::refPtr<qx::iRefObj> parameters() const = 0;
    virtual qx::refPtr<propertyObject> preCalculationParams() = 0;
    virtual qx::refPtr<qxAppBase::interview> preCalculationInterview() = 0;
    // The order of stocks matters, because a model names its stock by its index in the
    // calculation's stock list: a stockIndex() of 1 means the second entry.
    virtual bool initialize(const qx::configSet& config, const std::vector<qx::refPtr<iStockContext>>& stocks,
                            qx::iMessageTarget* target) = 0;
    virtual bool canStartCalculation(const qx::refPtr<iModelContext>& model, qx::iMessageTarget* target) = 0;
    // The void result carries no failure, unlike the bool results of canStartCalculation() and
    // handleSuccessfulJobCalculation().
    virtual void prepareOutput(unsigned jobNumber, const qx::string& jobName, const qx::refPtr<iStockContext>& stock,
                               const qx::refPtr<iModelContext>& model, int toolId, int toolType,
                               const qx::string& toolName, double toolRadius, double toolLength,
                               const qxmill::jobStatistics& statistics, bool quiet, qx::iMessageTarget* target) = 0;
    virtual void outputLocation(qx::directory& folder, qx::string& name) = 0;
    virtual bool setOutputNamePostfix(const qx::string& postfix, qx::iMessageTarget* target) = 0;
    // The statistics come as a non-const pointer here, not as the const reference of
    // prepareOutput(), so an implementation can change them and has to allow for null.
    virtual bool handleSuccessfulJobCalculation(const qx::refPtr<iModelContext>& model,
                                                const qx::refPtr<iStockContext>& stock, const qx::file& jobFile,
                                                const qx::file& jobCallFile, qx::iMessageTarget* target,
                                                qxmill::jobStatistics* statistics) = 0;
    virtual void handleFailedPartCalculation(const qx::refPtr<iModelContext>& model,
                                             const qx::refPtr<iStockContext>& stock, qx::iMessageTarget* target) = 0;
    // Takes neither model nor stock because it closes the calculation as a whole; aborted tells a
    // stopped run from one that ran through.
    virtual void handleCalculationEnd(qx::iMessageTarget* target, bool aborted) = 0;
};

// The factory every NC output plug-in exports as "createInterface", and "canUnload".
using createInterfaceFn = void (*)(iCalculationOutput** out);
using canUnloadFn = bool (*)();

} // namespace qxdental
