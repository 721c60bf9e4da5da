// A progress file of the calculation XML loaded and updated by every operation.
#include "calcXml.h"
#include "ncFuzzFile.h"
#include "qxDental/memoryContexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initializer sets the retry pause to 0 once per process, before the first load.
    static const bool once = (travon::calculationXml::setRetryPause(0), true);
    (void)once;
    ncfuzz::write("run.calcxml.progress", data, size);
    qx::refPtr<qxdental::memoryStockContext> stock(new qxdental::memoryStockContext);
    qx::refPtr<qxdental::memoryModelContext> model(new qxdental::memoryModelContext);
    model->properties().set(u"name", qx::genericValue(qx::string(u"part")));
    travon::calculationXml x(ncfuzz::folder(), u"run");
    // The updates below run only on a progress file that load accepted.
    if (!x.load(nullptr)) return 0;
    try {
        // The 3 is used again by jobResult, tying that result to this toolpath. An exception from
        // one step skips the remaining ones, save included.
        x.addToolpath({3, u"job", 1, 1, u"tool", 1.0, 30.0, {}}, *stock, model.get(), ncfuzz::folder());
        x.jobResult(3, true, qxmill::jobStatistics(1, 2, 3, 4, 1));
        x.markFailedPart(model.get(), *stock);
        x.endWithNcFiles(u"./run.nc");
        x.endWithoutNcFiles(u"./run.nc");
        x.save(nullptr);
    } catch (const qx::exception&) {
    }
    return 0;
}
