// The post-processor's ".cvaddsteps": final work steps copied into the output and entered into
// the calculation XML.
#include "calcOutTravon.h"
#include "ncFuzzFile.h"
#include "qxDental/memoryContexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qx::directory& folder = ncfuzz::folder();
    // The files that stay the same for every input are written once per process. The pp folder is
    // created before the two files that go into it.
    static const bool made = [&] {
        const std::string call = "zvafile := \"pp/Travon.zva\"\n";
        ncfuzz::write("call.pcf", reinterpret_cast<const uint8_t*>(call.data()), call.size());
        qx::directory(folder.fullName(), u"pp").create(true);
        const std::string zva = "\"extension\" := \"nc\"\n";
        ncfuzz::write("pp/Travon.zva", reinterpret_cast<const uint8_t*>(zva.data()), zva.size());
        // Three bytes: G, 0 and the newline, without the literal's closing NUL.
        ncfuzz::write("pp/step.nc", reinterpret_cast<const uint8_t*>("G0\n"), 3);
        return true;
    }();
    (void)made;
    const qx::directory out(folder.fullName(), u"out");
    // Clears what an earlier input left in the output folder, so that runs do not build on each
    // other.
    out.remove(true);
    ncfuzz::write("pp/Travon.cvaddsteps", data, size);

    qx::refPtr<qxdental::memoryStockContext> stock(new qxdental::memoryStockContext);
    stock->setPostprocessorCallFile(qx::file(folder, u"call.pcf"));
    qx::configSet config;
    config.setValue(u"ppoutdir", qx::string(u"fix"));
    config.setValue(u"ppoutfixdir", out.fullName());
    config.setValue(u"ppoutcreatesub", qx::string(u"false"));
    config.setValue(u"ppoutname", qx::string(u"Job"));
    config.setValue(u"ppwrite_calcxml", qx::string(u"true"));
    qx::refPtr<travon::calcOutTravon> plugin(new travon::calcOutTravon);
    // The && chain stops at the first refusal, so the final steps are added only after initialize
    // and canStartCalculation have both returned true.
    if (plugin->initialize(config, {stock}, nullptr) && plugin->canStartCalculation({}, nullptr))
        plugin->addFinalWorkSteps(nullptr);
    return 0;
}
