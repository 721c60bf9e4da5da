// A whole double-spindle calculation in a temp folder whose path holds blanks: the
// post-processor folder with the spindle templates and the merger (the fake installed as
// "TravonNcMerger.exe"), the fake viewer, and jobs handed over as the host hands them.
#pragma once
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include "fakeLog.h"
#include "fixtures.h"
#include "qxMill/headerKeys.h"
#include "qxMill/lumetra.h"
#include "qxMill/pofFile.h"
#include "recorder.h"
#include "tempFolder.h"

// Use it in this order: change files or cfg, call start, hand over jobs, call end, then look at
// rec, the files and calls(). root must stay the first member, because base and log are built from
// it and the temp folder has to outlive the other members.
struct calculation {
    tempFolder root;
    std::string base = root.at("with blanks");
    std::string log = root.at("fake.log");
    recorder rec;
    stockPtr stock = makeStock(u"S", u"Slot 1");
    modelPtr model;
    qx::refPtr<travon::calcOutTravon> plugin = makePlugin();
    qx::configSet cfg;
    // Numbers the job files apart from the job id, so two jobs with one id do not overwrite each
    // other's files.
    int jobCount = 0;

    calculation() {
        write("pp/call.pcf", "ncpath := \"../nc\"\nncfile := \"Travon\"\nzvafile := \"Travon.zva\"\n");
        write("pp/Travon.zva", "\"extension\" := \"nc\"\n");
        write("pp/Mdf/Travon.mdf", "\"postprocessor\" := \"../Travon.zva\"\n");
        // Each side gets a folder with its .mdf and .zva, such as
        // pp/Travon_POST_Left/Travon_Left.mdf. The .mdf names its .zva by a C:\PP path, while the
        // file itself lies beside the .mdf.
        for (const char* side : {"Left", "Right"}) {
            const std::string s(side);
            write("pp/Travon_POST_" + s + "/Travon_" + s + ".mdf",
                  "\"machine\" := \"Travon_" + s + "\"\n  \"postprocessor\" := \"C:\\PP\\Travon_POST_" + s + "\\Travon_" + s +
                      ".zva\"\n");
            write("pp/Travon_POST_" + s + "/Travon_" + s + ".zva", "\"extension\" := \"nc\"\n");
        }
        write("pp/lxtemplateBlanknjm.xml", "<L><Machine name=\"Travon\">Travon.mdf</Machine><Mdf>" + at("pp/Mdf") + "</Mdf></L>");
        // The link lets the fake run under the merger's name, and that is the name to ask callsOf
        // for.
        std::filesystem::create_symlink(FAKE_NC_MERGER, at("pp/TravonNcMerger.exe"));
        write("parts/a.stl", "solid a\nendsolid a\n");
        std::filesystem::create_directories(at("calc/2024-01-31_10-15"));
        stock->setPostprocessorCallFile(file("pp/call.pcf"));
        model = makeModel(u"Crown", u16(at("parts")), u"a.stl");
        // Programs started by the plug-in inherit the environment, which is how the fakes learn
        // where to log. It must be set before the first of them starts.
        setenv("CALVORA_FAKE_LOG", log.c_str(), 1);
        // The destructor does not undo this; the next calculation sets it again.
        qxmill::setViewerProgram(qx::file(u16(FAKE_LUMETRA)));
        set(u"calculationpath", u16(at("calc/2024-01-31_10-15")));
        set(u"lxtemplateblank", u16(at("pp/lxtemplateblank.xml")));
        set(u"ppoutname", u"Job");
        set(u"ppwrite_calcxml", u"true");
    }
    // Environment variables outlive the object, so a merger failure asked for by one test would
    // reach the next one. A new knob must be added to this list.
    ~calculation() {
        for (const char* knob : {"CALVORA_FAKE_LOG", "CALVORA_FAKE_MERGER_EXIT", "CALVORA_FAKE_MERGER_ERRORS",
                                 "CALVORA_FAKE_MERGER_NO_RESULT", "CALVORA_FAKE_MERGER_PARTIAL", "CALVORA_FAKE_LUMETRA_EXIT", "CALVORA_FAKE_CUSTOMPP_EXIT"})
            unsetenv(knob);
    }
    // A copy's destructor would clear the variables the other object still needs.
    calculation(const calculation&) = delete;
    calculation& operator=(const calculation&) = delete;

    std::string at(const std::string& name) const { return base + "/" + name; }
    qx::file file(const std::string& name) const { return qx::file(u16(at(name))); }
    // The prefix repeats the folder name in base, since root.write counts from root; the two must
    // change together.
    void write(const std::string& name, const std::string& bytes) const { root.write("with blanks/" + name, bytes); }
    std::string read(const std::string& name) const { return fileBytes(at(name)); }
    void set(const char16_t* key, const qx::string& value) { cfg.setValue(key, value); }

    // canStartCalculation is called only if initialize accepted the configuration. Settings made
    // in cfg after this no longer count for the run.
    bool start(const std::vector<qx::refPtr<qxdental::iStockContext>>& list) {
        return plugin->initialize(cfg, list, &rec) && plugin->canStartCalculation(model, &rec);
    }
    bool start() { return start(stocks({stock})); }
    // Asks the plug-in each time, so it is of use only after initialize: before that the folder is
    // empty and out("x") would give "/x".
    qx::directory outFolder() const {
        qx::directory d;
        qx::string n;
        plugin->outputLocation(d, n);
        return d;
    }
    std::string out(const std::string& name) const { return outFolder().utf8() + "/" + name; }

    // One calculated job as the host hands it over: its header file and post-processor job file.
    void job(int id, const char* cycle, const char* axis, const char* slot = "Slot 1", const char* horizontal = "0",
             modelPtr m = {}) {
        // The counter goes up here, once per job, and the .cfg below uses it again, so the first
        // job owns job1.pof and job1.cfg.
        const std::string stem = at("calc/2024-01-31_10-15/job" + std::to_string(++jobCount));
        qx::configSet h;
        h.setValue(u"*JOBID", qx::toString(static_cast<long long>(id)));
        h.setValue(u"*MOD_NAME", qx::string(u"Job"));
        h.setValue(u"*ORIG_O", qx::string(u"0 0 0"));
        h.setValue(u"*WZKO_Z", u16(axis));
        h.setValue(u"*CYCLETYPE", u16(cycle));
        h.setValue(u"*QX_CVFIXTURESLOTNAME", u16(slot));
        h.setValue(u"*HORIZUSTEL", u16(horizontal));
        h.setValue(qxmill::headerKeys::toolpathFile, u16(stem + ".pof"));
        // The header carries the plug-in's output folder, so start must come before job.
        h.setValue(qxmill::headerKeys::ncFolder, outFolder().fullName());
        // The second number of the single record is the job id, which makes the toolpaths of
        // different jobs differ.
        qxmill::pofFile::write(qx::file(u16(stem + ".pof")), h, qx::configSet(), {{1, 1.0 * id, 2, 3}});
        // Repeats the header entries as "name value" lines, so the .cfg and the .pof of a job
        // agree.
        std::string body = "[job]\n";
        for (size_t i = 0; i < h.size(); ++i) body += h.entries()[i].first.toUtf8() + " " + h.text(i).toUtf8() + "\n";
        root.write("with blanks/calc/2024-01-31_10-15/job" + std::to_string(jobCount) + ".cfg", body);
        qxmill::jobStatistics st(1, 2, 3, 4, 0);
        // Announces the job before its result, with the same model and statistics for both calls;
        // m replaces the sample's model only if it is given.
        plugin->prepareOutput(static_cast<unsigned>(id), u"Job", stock, m ? m : model, 7, 1, u"Ball", 1, 30, st, false, &rec);
        plugin->handleSuccessfulJobCalculation(m ? m : model, stock, qx::file(u16(stem + ".cfg")), qx::file(u16(stem + ".pof")),
                                               &rec, &st);
    }
    // Two Rofi jobs of one slot, spindles facing each other, and a finishing job.
    void threeJobs() {
        job(1, "Rofi", "0 0 1");
        job(2, "Rofi", "0 0 -1");
        job(3, "Finish", "0 0 1");
    }

    // Category 100 is the one failed reads and writes are reported under; notices about the
    // calculation file use 103.
    std::vector<std::string> texts(int category = 100) const {
        std::vector<std::string> t;
        for (auto& m : rec.of(category)) t.push_back(m.text);
        return t;
    }
    // Looks for part of a text in messages of every category, unlike texts().
    bool said(const std::string& part) const {
        for (auto& m : rec.sent)
            if (m.text.find(part) != std::string::npos) return true;
        return false;
    }
    // The end of the calculation with the host's answer to questions; only its own messages kept.
    void end(int answer = 0, bool aborted = false) {
        // Clearing and setting the answer must both come before the call, which asks its questions
        // while it runs.
        rec.sent.clear();
        rec.answer = answer;
        plugin->handleCalculationEnd(&rec, aborted);
    }
    std::vector<calvora::fakeCall> calls() const { return calvora::readFakeLog(log); }
    // The calls of one fake, by its file name.
    std::vector<calvora::fakeCall> callsOf(const std::string& program) const {
        // Compares only the file name of argv[0], so the temp folder in front of it does not
        // matter; a call without arguments is passed over.
        std::vector<calvora::fakeCall> c;
        for (auto& call : calls())
            if (!call.argv.empty() && std::filesystem::path(call.argv[0]).filename() == program) c.push_back(call);
        return c;
    }
};
