// A small finished calculation for the side-file fuzz targets: one stock with a post-processor
// in the fuzz folder, two tools and two parts.
#pragma once
#include "ncFuzzFile.h"
#include "ncOutput/runView.h"
#include "qxDental/memoryContexts.h"
#include "qxMill/pofFile.h"

namespace ncfuzz {

// The least a concrete output needs to be created and fed jobs. outputLocation leaves both
// arguments untouched; sideView names the output folder itself.
class bareOutput : public qxdental::calcOutBase, public qx::refObj {
public:
    int interfaceVersion() const override { return 2; }
    qx::string displayName() const override { return u"fuzz"; }
    qx::string moduleName() const override { return u"fuzz"; }
    bool isAvailable() const override { return true; }
    qx::refPtr<qx::iRefObj> parameters() const override { return {}; }
    bool canStartCalculation(const qx::refPtr<qxdental::iModelContext>&, qx::iMessageTarget*) override { return true; }
    void outputLocation(qx::directory&, qx::string&) override {}
};

inline qx::file text(const char* name, const std::string& content) {
    return write(name, reinterpret_cast<const uint8_t*>(content.data()), content.size());
}

// Built once; the post-processor folder is the fuzz folder, the output its sub-folder "out".
inline const bareOutput& sideRun() {
    // The static initializer runs the lambda on the first call only, and the static pointer keeps
    // a reference, so what sideRun returns stays valid between fuzz inputs.
    static qx::refPtr<bareOutput> out = [] {
        qx::refPtr<bareOutput> o(new bareOutput);
        text("pp.zva", "extension := nc\n");
        // Names the post-processor by its bare file name; both files are written to the same
        // folder.
        const qx::file call = text("call.pcf", "zvafile := pp.zva\n");
        qx::refPtr<qxdental::memoryStockContext> stock(new qxdental::memoryStockContext);
        stock->setStockName(u"Disc1");
        stock->setPostprocessorCallFile(call);
        stock->properties().set(u"materialname", qx::genericValue(qx::string(u"Zr")));
        qx::configSet config;
        config.setValue(u"calculationpath", folder().fullName());
        config.setValue(u"lxtemplateblank", folder().fullName() + u"/none.xml");
        o->initialize(config, {stock}, nullptr);
        // Four jobs cover each pairing once: i % 2 alternates the parts A, B, A, B, while 1 + i /
        // 2 in the statistics gives 1, 1, 2, 2. The third figure, 3 + i, differs for each job.
        for (int i = 0; i < 4; ++i) {
            qx::refPtr<qxdental::memoryModelContext> model(new qxdental::memoryModelContext);
            model->properties().set(u"name", qx::genericValue(qx::string(i % 2 ? u"B" : u"A")));
            qx::configSet h;
            h.setValue(u"*WKZKOMMENTAR", qx::string(u"T"));
            h.setValue(u"*TOTAL_TOOL_LENGTH", qx::string(u"30"));
            // Creates job0.pof to job3.pof empty, mainly to get the path; the next call then
            // writes the header to it.
            const qx::file pof = text(("job" + std::to_string(i) + ".pof").c_str(), "");
            qxmill::pofFile::write(pof, h, qx::configSet(), {});
            qxmill::jobStatistics s(1, 2, 3 + i, 4, 1 + i / 2);
            o->handleSuccessfulJobCalculation(model, stock, qx::file(), pof, nullptr, &s);
        }
        return o;
    }();
    return *out;
}

// The first call builds the run, later ones reuse it. stocks()[0] relies on sideRun having
// initialized the output with its one stock. Only the path of "out" is formed here; the folder is
// not created.
inline ncout::runView sideView() {
    const bareOutput& o = sideRun();
    return {o, o.stocks()[0]->postprocessorCallFile(), qx::directory(folder().fullName() + u"/out"), u"Order[NCIDX]"};
}

} // namespace ncfuzz
