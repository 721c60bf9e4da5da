// A finished calculation for the side-file tests: stocks, models, jobs with their
// post-processor job files, a post-processor folder and an output folder.
#pragma once
#include <string>
#include "ncOutput/runView.h"
#include "qx/messageTarget.h"
#include "contexts.h"
#include "qxMill/headerKeys.h"
#include "qxMill/pofFile.h"
#include "qx/xml.h"
#include "tempFolder.h"


// The text of a child (or grandchild) element; "<missing>" when there is none.
inline qx::string childText(const qx::refPtr<qx::xmlNode>& n, const char16_t* a, const char16_t* b = nullptr) {
    // The node itself must not be null, as it is used unchecked. A child missing at either level
    // leaves `c` null and ends in "<missing>", whereas a child that exists without text gives an
    // empty string, so a test can tell the two apart.
    qx::refPtr<qx::xmlNode> c = n->getFirstChildNode(a);
    if (c && b) c = c->getFirstChildNode(b);
    return c ? c->text() : qx::string(u"<missing>");
}

// The base class with nothing of its own: the job list is all these tests need.
class bareOutput : public qxdental::calcOutBase, public qx::refObj {
public:
    int interfaceVersion() const override { return 2; }
    qx::string displayName() const override { return u"test"; }
    qx::string moduleName() const override { return u"test"; }
    bool isAvailable() const override { return true; }
    qx::refPtr<qx::iRefObj> parameters() const override { return {}; }
    bool canStartCalculation(const qx::refPtr<qxdental::iModelContext>&, qx::iMessageTarget*) override { return true; }
    void outputLocation(qx::directory&, qx::string&) override {}
};

// One message as it reached the target, with the text in UTF-8 so that it compares directly with
// std::string literals.
struct sentMessage {
    int category, level;
    std::string text;
};

// Keeps messages in the order they were sent, so a test can address them by index, for example an
// error line followed by its cause.
class recorder : public qx::iMessageTarget {
public:
    std::vector<sentMessage> sent;
    int sendMessage(int category, int level, const char16_t* text) override {
        // The text is copied here, so it stays readable after the sender's buffer is gone.
        sent.push_back({category, level, qx::string(text).toUtf8()});
        return 0;
    }
};

// The statistics and header values of one job.
struct jobSpec {
    int tool = 0;
    double g0Length = 0, g0Seconds = 0, g1Length = 0, g1Seconds = 0;
    // These go into the job file before the entries that job() sets itself: toolpath file, NC
    // folder and cut flag.
    std::vector<std::pair<const char16_t*, qx::string>> header;
    bool cut = false;
    // When false, the job still appears in the job list but its file is gone from disk.
    bool writeFile = true;
};

// The order of calls matters: postprocessor(), then settings and stocks, then begin(), then the
// jobs, and finally view(). A stock takes over the call file at the moment it is created, and
// begin() hands over the settings and stocks collected so far.
struct sideRun {
    tempFolder tmp;
    qx::refPtr<bareOutput> out{new bareOutput};
    qx::configSet config;
    std::vector<qx::refPtr<qxdental::iStockContext>> stocks;
    // Built from `tmp`, which therefore has to stay declared above it, since members are
    // initialised in order of declaration.
    qx::directory outFolder{tmp.q() + u"/out"};
    qx::string outName = u"Order";
    // Stays a default file until postprocessor() is called, which is how a test gets a run without
    // a post-processor.
    qx::file callFile;
    int jobCount = 0;

    // A post-processor "pp/pp.zva" (writing "ext") named by "pp/call.pcf".
    void postprocessor(const std::string& ext = "nc") {
        tmp.write("pp/pp.zva", "\"extension\" := \"" + ext + "\"\n");
        // Seen from "pp", "../out" is the same folder that `outFolder` names.
        callFile = tmp.file("pp/call.pcf", "zvafile := \"pp.zva\"\nncpath := \"../out\"\n");
    }
    std::string ppAt(const std::string& name) const { return tmp.at("pp/" + name); }

    stockPtr stock(const char16_t* name) {
        stockPtr s(new qxdental::memoryStockContext);
        s->setStockName(name);
        s->setPostprocessorCallFile(callFile);
        stocks.push_back(s);
        return s;
    }
    static modelPtr model(const char16_t* name) {
        modelPtr m(new qxdental::memoryModelContext);
        m->properties().set(u"name", qx::genericValue(qx::string(name)));
        return m;
    }
    void set(const char16_t* key, const qx::string& value) { config.setValue(key, value); }

    // After the settings and stocks, before the jobs.
    void begin() { out->initialize(config, stocks, nullptr); }

    void job(const jobSpec& j, const modelPtr& m = {}) {
        // The counter is raised first, so the files are job1, job2 and so on, and no job
        // overwrites an earlier one's file.
        const std::string name = "calc/job" + std::to_string(++jobCount) + ".pof";
        qx::configSet h;
        for (auto& [k, v] : j.header) h.setValue(k, v);
        h.setValue(qxmill::headerKeys::toolpathFile, u16(tmp.at(name)));
        h.setValue(qxmill::headerKeys::ncFolder, outFolder.fullName());
        if (j.cut) h.setValue(qxmill::headerKeys::cutJob, 1);
        qx::directory(tmp.q() + u"/calc").create(true);
        const qx::file pof = tmp.file(name);
        qxmill::pofFile::write(pof, h, qx::configSet(), {{0, 0, 0, 5}, {1, 1, 0, 0}});
        qxmill::jobStatistics s(j.g0Length, j.g0Seconds, j.g1Length, j.g1Seconds, j.tool);
        // Lengths, times and tool id reach the output through this object; the toolpath written
        // above is the same for each job and does not reflect them.
        out->handleSuccessfulJobCalculation(m, stocks.empty() ? qx::refPtr<qxdental::iStockContext>() : stocks[0],
                                            qx::file(), pof, nullptr, &s);
        // Removed only after the job has been handed over, so the output could still read the file
        // while it took the job in.
        if (!j.writeFile) pof.remove();
    }

    // Built from the current members at each call, so a test that changes `outFolder` asks for a
    // new view afterwards.
    ncout::runView view() const { return {*out, callFile, outFolder, outName}; }
};
