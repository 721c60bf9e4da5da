// Double-spindle end of calculation: handleCalculationEnd over 100 handed-over jobs (50 Rofi
// pairs on 50 slots), which post-processes each job in the fake viewer and merges them with the
// fake merger, beside the floor: the same 101 program runs with the same arguments started from
// a plain loop. Goal: at most 1.5 times the floor.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>
#include "calcOutTravon.h"
#include "qx/process.h"
#include "qxDental/memoryContexts.h"
#include "qxMill/headerKeys.h"
#include "qxMill/lumetra.h"
#include "qxMill/pofFile.h"
#include "singleJobExtractor.h"

namespace {

constexpr int kJobs = 100;

qx::string num(long long v) { return qx::toString(v); }

// Binary mode writes the line ends exactly as they stand in the text, on every platform.
void writeText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

struct endSetup {
    qx::directory root = qx::directory::generateRandomDirectory(qx::directory::systemTempDir());
    qx::refPtr<qxdental::memoryStockContext> stock{new qxdental::memoryStockContext};
    qx::refPtr<qxdental::memoryModelContext> model{new qxdental::memoryModelContext};
    std::string pp = root.utf8() + "/pp";

    endSetup() {
        // Set here for the whole process. The plain loop asks for it again through
        // viewerProgram(), so both benchmarks start the same executable.
        qxmill::setViewerProgram(qx::file(qx::string::fromUtf8(FAKE_LUMETRA)));
        qx::directory(qx::string::fromUtf8(pp + "/Mdf")).create(true);
        writeText(pp + "/call.pcf", "zvafile := \"Travon.zva\"\n");
        writeText(pp + "/Travon.zva", "\"extension\" := \"nc\"\n");
        writeText(pp + "/lxtemplateBlanknjm.xml", "<L><Machine name=\"Travon\">Travon.mdf</Machine><Mdf>" + pp + "/Mdf</Mdf></L>");
        // Each spindle side has its own folder, in which the .mdf file names the .zva file of that
        // side.
        for (const std::string side : {"Left", "Right"}) {
            const std::string dir = pp + "/Travon_POST_" + side;
            qx::directory(qx::string::fromUtf8(dir)).create(true);
            writeText(dir + "/Travon_" + side + ".mdf", "\"postprocessor\" := \"C:\\PP\\Travon_" + side + ".zva\"\n");
            writeText(dir + "/Travon_" + side + ".zva", "\"extension\" := \"nc\"\n");
        }
        // The plain loop starts the merger from this very copy, so the place and name must agree
        // in both.
        qx::file(qx::string::fromUtf8(FAKE_NC_MERGER)).copy(qx::file(qx::string::fromUtf8(pp + "/TravonNcMerger.exe")), true);
        stock->setPostprocessorCallFile(qx::file(qx::string::fromUtf8(pp + "/call.pcf")));
        model->properties().set(u"name", qx::genericValue(qx::string(u"Crown")));
    }
    ~endSetup() { root.remove(true); }

    // A plug-in with the jobs handed over into a fresh calculation folder.
    qx::refPtr<travon::calcOutTravon> handOver(const qx::directory& calc) {
        calc.create(true);
        qx::refPtr<travon::calcOutTravon> p(new travon::calcOutTravon);
        qx::configSet c;
        c.setValue(u"calculationpath", calc.fullName());
        c.setValue(u"lxtemplateblank", qx::string::fromUtf8(pp + "/lxtemplateblank.xml"));
        c.setValue(u"ppoutname", qx::string(u"Job"));
        // The plug-in is taken through the steps in order: initialize, start check, output
        // location, then the jobs. The location must be known before the loop because its folder
        // is written into every job header.
        p->initialize(c, {stock}, nullptr);
        p->canStartCalculation(model, nullptr);
        qx::directory out;
        qx::string name;
        p->outputLocation(out, name);
        qxmill::jobStatistics st(10, 75, 20, 60, 3);
        for (int j = 0; j < kJobs; ++j) {
            const qx::string stem = calc.fullName() + u"/job" + num(j + 1);
            qx::configSet h;
            h.setValue(u"*JOBID", num(j + 1));
            h.setValue(u"*MOD_NAME", qx::string(u"Job"));
            h.setValue(u"*ORIG_O", qx::string(u"0 0 0"));
            // Even j points up and odd j points down, while the slot number is j / 2. So j = 4 and
            // j = 5 both get Slot2 with opposite directions and form a pair; 100 jobs make 50 such
            // pairs.
            h.setValue(u"*WZKO_Z", qx::string(j % 2 ? u"0 0 -1" : u"0 0 1"));
            h.setValue(u"*CYCLETYPE", qx::string(u"Rofi"));
            h.setValue(u"*QX_CVFIXTURESLOTNAME", u"Slot" + num(j / 2));
            h.setValue(u"*HORIZUSTEL", qx::string(u"0"));
            h.setValue(qxmill::headerKeys::toolpathFile, stem + u".pof");
            h.setValue(qxmill::headerKeys::ncFolder, out.fullName());
            qxmill::pofFile::write(qx::file(stem + u".pof"), h, qx::configSet(), {{1, 1.0 * j, 2, 3}});
            // The .cfg file repeats the header entries as text, one "key value" line each below
            // "[job]", so both files of a job carry the same data.
            std::string body = "[job]\n";
            for (size_t i = 0; i < h.size(); ++i) body += h.entries()[i].first.toUtf8() + " " + h.text(i).toUtf8() + "\n";
            writeText(qx::string(stem + u".cfg").toUtf8(), body);
            // Both files of the job are complete on disk by now, as their paths are handed over
            // here.
            p->handleSuccessfulJobCalculation(model, stock, qx::file(stem + u".cfg"), qx::file(stem + u".pof"), nullptr, &st);
        }
        return p;
    }
};

void calculationEnd100Jobs(benchmark::State& state) {
    endSetup s;
    int round = 0;
    for (auto _ : state) {
        // Handing over 100 jobs is preparation and stays out of the measured time, as do the check
        // and the clean-up after the call.
        state.PauseTiming();
        const qx::directory calc(s.root.fullName(), u"calc" + num(round++));
        auto plugin = s.handOver(calc);
        state.ResumeTiming();
        plugin->handleCalculationEnd(nullptr, false);
        state.PauseTiming();
        // Must be looked up before the folder is removed in the next line. The name "Job" comes
        // from the ppoutname set during the hand-over.
        const bool merged = qx::file(calc.fullName() + u"/NC/Job.nc").exists();
        calc.remove(true);
        if (!merged) {
            // Without a merged file the time measured would be for an incomplete run, so the
            // benchmark reports an error and leaves the loop.
            state.SkipWithError("no merged NC file");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}

// The floor: the 100 post-processings and the merger, same programs and arguments, one after
// the other from a plain loop.
void plainLoop101Runs(benchmark::State& state) {
    endSetup s;
    const qx::directory calc(s.root.fullName(), u"floor");
    // Only the hand-over is done through the plug-in. handleCalculationEnd is not called here,
    // which leaves the viewer file and the records in the folder for the extractor below.
    auto plugin = s.handOver(calc);
    const qx::file viewer = qxmill::viewerProgram();
    const qx::file merger(qx::string::fromUtf8(s.pp + "/TravonNcMerger.exe"));
    // The extractor removes the spindle records at its end: each round gets them back.
    const qx::file records(calc, u"travon.cfg"), saved(calc, u"travon.cfg.keep");
    // The copy is taken once, before the first extractor can remove the original, and put back at
    // the start of each round.
    records.copy(saved, true);
    for (auto _ : state) {
        state.PauseTiming();
        saved.copy(records, true);
        std::vector<qx::file> singles;
        {
            // The inner block ends the extractor's life before the single-job files get their
            // names back, so nothing it does at its end can touch them.
            travon::singleJobExtractor x(qx::file(calc, u"blank.lx"), qx::directory(qx::string::fromUtf8(s.pp)),
                                         qx::refPtr<qxdental::iStockContext>(s.stock), nullptr);
            // Stops at the first step that is not a job, whether that is the regular end or
            // something else. A list cut short in this way is caught by the count further down.
            for (auto next = x.nextSingleJob(); next.first == travon::singleJobExtractor::step::job; next = x.nextSingleJob())
                singles.push_back(next.second);
            // Keep the single-job files past the extractor's end.
            for (const qx::file& f : singles) f.copy(qx::file(f.fullName() + u".keep"), true);
            // Written to the extractor's working folder but read from TempNC by the merger run
            // below, so this code relies on the two being the same folder.
            x.writeMergerConfig(qx::file(x.workingFolder(), u"ncmerger.cfg"));
        }
        // Renaming back gives the viewer the same file names as in the real run.
        for (const qx::file& f : singles) qx::file(f.fullName() + u".keep").rename(f);
        const qx::directory temp(calc.fullName(), u"TempNC");
        state.ResumeTiming();
        // SP_WAIT holds the loop until the program has ended, so the runs never overlap and their
        // times add up. This makes 100 runs, and the merger below is the 101st.
        for (const qx::file& f : singles) {
            qx::processHandle h;
            qx::startProcess(viewer.fullName(), {u"--batch", f.fullName(), u"--language", u"english"}, qx::SP_WAIT, &h,
                             calc);
        }
        qx::processHandle h;
        qx::startProcess(merger.fullName(), {temp.fullName() + u"/ncmerger.cfg"}, qx::SP_HIDDEN | qx::SP_WAIT, &h, temp);
        state.PauseTiming();
        // Cleared away so that the next round extracts into a folder without the old single-job
        // files.
        for (const qx::file& f : singles) f.remove();
        // With fewer than 100 files the loop would have started fewer programs and the floor would
        // come out too low.
        if (singles.size() != static_cast<size_t>(kJobs)) {
            state.SkipWithError("not every job extracted");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}

// The fixed count limits the untimed work too. Left to itself, the library picks the count from
// the measured time and would repeat the long hand-over accordingly.
BENCHMARK(calculationEnd100Jobs)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(plainLoop101Runs)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
