// One calculation through the standard plug-in under test (outputImes or outputRendaq, chosen
// by the test program), in a temp folder whose path holds blanks: a post-processor folder with
// its call file, post-processor and machine, the viewer's template, the fake viewer, and jobs
// handed over as the host hands them.
#pragma once
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include "calcOutStandard.h"
#include "fakeLog.h"
#include "contexts.h"
#include "qxMill/headerKeys.h"
#include "qxMill/lumetra.h"
#include "qxMill/lumetraLx.h"
#include "qxMill/pofFile.h"
#include "recorder.h"
#include "tempFolder.h"

#if defined(PLUGIN_IMES)
namespace underTest = imes;
// A compile-time constant, so that shared code can branch on the plug-in without repeating the
// preprocessor condition.
inline constexpr bool isImes = true;
#else
namespace underTest = rendaq;
inline constexpr bool isImes = false;
#endif

using stockList = std::vector<qx::refPtr<qxdental::iStockContext>>;

inline stockPtr makeStock(const char16_t* name) {
    stockPtr s(new qxdental::memoryStockContext);
    s->setStockName(name);
    return s;
}

// A job as the host describes it: the values of its CFG file.
struct jobValues {
    const char* origin = "0 0 0";
    unsigned tool = 1;
    int cut = 0;
    const char* name = "Job";
    bool cutJob = false; // cuts its part free
};

// The plug-in class is a parameter, so a test can run another class with the same calls, such as a
// derived one, through the same setup.
template <class P = underTest::calcOutStandard>
struct standardRun {
    tempFolder root;
    // Built from root, as the log path is, so root must stay declared before them: members are
    // initialised in order of declaration.
    std::string base = root.at("with blanks");
    std::string log = root.at("fake.log");
    std::string calcName = "2026-02-03_09-05";
    recorder rec;
    stockPtr stock = makeStock(u"BLANK98");
    modelPtr model;
    qx::refPtr<P> plugin{new P};
    qx::configSet cfg;
    int jobCount = 0;

    standardRun() {
        // The NC name here, FromCall, differs from the ppoutname Job set below, so an output name
        // reveals which of the two it came from.
        write("pp/call.pcf", "ncpath := \"../nc\"\nncfile := \"FromCall\"\nzvafile := \"Std.zva\"\n");
        write("pp/Std.zva", "\"extension\" := \"nc\"\n");
        write("pp/Mdf/Std.mdf", "\"postprocessor\" := \"" + at("pp/Std.zva") + "\"\n");
        const std::string templ = "<L><Machine name=\"Std\">Std.mdf</Machine><Mdf>" + at("pp/Mdf") + "</Mdf></L>";
        // Both template names get the same text, so a run works whichever of them the plug-in
        // picks.
        write("pp/lxtemplateBlanknjm.xml", templ);
        write("pp/lxtemplateblank.xml", templ);
        write("parts/a.stl", "solid a\nendsolid a\n");
        std::filesystem::create_directories(calc());
        stock->setPostprocessorCallFile(file("pp/call.pcf"));
        model = makeModel(u"Crown", u16(at("parts")));
        // The environment carries the log path to the viewer program started later, and calls
        // reads that log back.
        setenv("CALVORA_FAKE_LOG", log.c_str(), 1);
        qxmill::setViewerProgram(qx::file(u16(FAKE_LUMETRA)));
        set(u"calculationpath", u16(calc()));
        set(u"lxtemplateblank", u16(at("pp/lxtemplateblank.xml")));
        set(u"ppoutname", u"Job");
    }
    ~standardRun() {
        // Also clears the exit and post-processor knobs that a test may have set, so they do not
        // reach the next run in this process. Unsetting a variable that was never set does no
        // harm.
        for (const char* knob : {"CALVORA_FAKE_LOG", "CALVORA_FAKE_LUMETRA_EXIT", "CALVORA_FAKE_LUMETRA_PP",
                                 "CALVORA_FAKE_CUSTOMPP_EXIT"})
            unsetenv(knob);
    }
    // A copy's destructor would clear the environment variables while the original run still needs
    // them.
    standardRun(const standardRun&) = delete;
    standardRun& operator=(const standardRun&) = delete;

    std::string at(const std::string& name) const { return base + "/" + name; }
    std::string calc() const { return at("calc/" + calcName); }
    std::string inCalc(const std::string& name) const { return calc() + "/" + name; }
    qx::file file(const std::string& name) const { return qx::file(u16(at(name))); }
    // The path is relative to root, so the folder name repeats the one in base, as it does in job;
    // the three have to change together.
    void write(const std::string& name, const std::string& bytes) const { root.write("with blanks/" + name, bytes); }
    std::string read(const std::string& name) const { return fileBytes(at(name)); }
    void set(const char16_t* key, const qx::string& value) { cfg.setValue(key, value); }
    bool exists(const std::string& path) const { return std::filesystem::exists(path); }

    bool init(const stockList& list) { return plugin->initialize(cfg, list, &rec); }
    bool init() { return init(stockList{stock}); }
    // The start question is asked only if initialising succeeded, and a false result may come from
    // either step.
    bool start(const stockList& list) { return init(list) && plugin->canStartCalculation(model, &rec); }
    bool start() { return start(stockList{stock}); }
    qx::directory outFolder() const { return plugin->outputFolder(); }
    std::string out(const std::string& name) const { return outFolder().utf8() + "/" + name; }
    std::string outName() const { return plugin->outputName().toUtf8(); }

    // One calculated job: its CFG file and its post-processor job file in the calculation folder.
    bool job(const jobValues& v = {}, modelPtr m = {}) {
        // The counter rises before use, so files are named from job1 on, and
        // viewerJobFileOfAllJobs relies on that numbering.
        const std::string stem = inCalc("job" + std::to_string(++jobCount));
        qx::configSet h;
        h.setValue(u"*MOD_NAME", u16(v.name));
        h.setValue(u"*ORIG_O", u16(v.origin));
        h.setValue(u"*WKZNUMMER", qx::toString(static_cast<unsigned long long>(v.tool)));
        if (v.cut) h.setValue(u"*QX_CUTALLCONNECTORS", qx::toString(static_cast<long long>(v.cut)));
        if (v.cutJob) h.setValue(qxmill::headerKeys::cutJob, u"1");
        h.setValue(qxmill::headerKeys::toolpathFile, u16(stem + ".pof"));
        h.setValue(qxmill::headerKeys::ncFolder, outFolder().fullName());
        // The header must be complete by now, since the same values go into this file and into the
        // CFG text below. The job number in the single entry makes the files of different jobs
        // differ.
        qxmill::pofFile::write(qx::file(u16(stem + ".pof")), h, qx::configSet(), {{1, 1.0 * jobCount, 2, 3}});
        std::string body = "[job]\n";
        // Each entry becomes one line of key, blank and value under the job section, such as
        // "*MOD_NAME Job".
        for (size_t i = 0; i < h.size(); ++i) body += h.entries()[i].first.toUtf8() + " " + h.text(i).toUtf8() + "\n";
        root.write("with blanks/calc/" + calcName + "/job" + std::to_string(jobCount) + ".cfg", body);
        qxmill::jobStatistics st(1, 2, 3, 4, 0);
        // Without a model of its own the job belongs to the run's shared model. The statistics are
        // a local object, so the pointer is valid only during this call.
        return plugin->handleSuccessfulJobCalculation(m ? m : model, stock, qx::file(u16(stem + ".cfg")),
                                                      qx::file(u16(stem + ".pof")), &rec, &st);
    }
    // What the viewer job file would hold for the jobs so far, where the plug-in builds it only
    // at the end of the calculation.
    void viewerJobFileOfAllJobs() {
        // Does nothing for the imes plug-in, or when there is no job whose header could start the
        // file.
        if (isImes || jobCount == 0) return;
        const qx::file lx(u16(inCalc("blank.lx")));
        for (int i = 1; i <= jobCount; ++i) {
            qx::configSet h;
            qxmill::pofFile(qx::file(u16(inCalc("job" + std::to_string(i) + ".pof")))).readCfgParams(1, h);
            // The first job creates the file from the template and the later ones are appended to
            // it, so the loop has to run in job order.
            if (i == 1) qxmill::writeLumetraLx(h, file("pp/lxtemplateblank.xml"), lx);
            else qxmill::appendJobToLumetraLx(h, file("pp/lxtemplateblank.xml"), lx, false, -1);
        }
    }

    std::vector<std::string> texts(int category = 100) const {
        std::vector<std::string> t;
        for (auto& m : rec.of(category)) t.push_back(m.text);
        return t;
    }
    std::vector<std::string> allTexts() const {
        std::vector<std::string> t;
        for (auto& m : rec.sent) t.push_back(m.text);
        return t;
    }
    // The end of the calculation with the host's answer to questions; only its own messages kept.
    void end(int answer = 0, bool aborted = false) {
        // Earlier messages are dropped and the answer is set before the call, because the plug-in
        // may ask its question while it is ending the calculation.
        rec.sent.clear();
        rec.answer = answer;
        plugin->handleCalculationEnd(&rec, aborted);
    }
    std::vector<calvora::fakeCall> calls() const { return calvora::readFakeLog(log); }
};
