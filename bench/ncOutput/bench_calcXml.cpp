// A calculation of 300 toolpaths: prepareOutput and the job result for each (every call
// loads, changes and saves the calculation XML), beside the anchor of 300 bare pugixml
// load+save cycles of the final document.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include "calcOutTravon.h"
#include "qx/file.h"
#include "qxDental/memoryContexts.h"
#include "qxMill/pofFile.h"

namespace {

constexpr int kToolpaths = 300;

// Inputs for one calculation, all below a random temporary folder that the destructor removes with
// its contents. Files returned by run() are gone once the setup is.
struct calcSetup {
    qx::directory root = qx::directory::generateRandomDirectory(qx::directory::systemTempDir());
    qx::refPtr<qxdental::memoryStockContext> stock{new qxdental::memoryStockContext};
    std::vector<qx::refPtr<qxdental::memoryModelContext>> models;
    std::vector<qx::file> pofs;

    calcSetup() {
        stock->setStockName(u"ZR");
        stock->properties().set(u"fixtureslotname", qx::genericValue(qx::string(u"S1")));
        for (int m = 0; m < 10; ++m) {
            models.emplace_back(new qxdental::memoryModelContext);
            models.back()->properties().set(u"name", qx::genericValue(u"part" + qx::toString(static_cast<long long>(m))));
        }
        for (int j = 1; j <= kToolpaths; ++j) {
            qx::configSet h;
            // Job numbers start at 1 while the vector starts at 0, so the file of job j is pofs[j
            // - 1].
            h.setValue(u"*JOBID", j);
            qx::string name = u"j";
            name += qx::toString(static_cast<long long>(j));
            name += u".pof";
            pofs.emplace_back(root, name);
            qxmill::pofFile::write(pofs.back(), h, qx::configSet(), {});
        }
    }
    ~calcSetup() { root.remove(true); }

    // Runs a whole calculation with a new plug-in in the folder "out" plus the round number.
    // Callers pass a different round each time, so no calculation starts on the XML of an earlier
    // one.
    qx::file run(int round) {
        qx::directory out(root.fullName(), u"out" + qx::toString(static_cast<long long>(round)));
        qx::refPtr<travon::calcOutTravon> p(new travon::calcOutTravon);
        qx::configSet c;
        c.setValue(u"ppoutdir", qx::string(u"fix"));
        c.setValue(u"ppoutcreatesub", false);
        c.setValue(u"ppoutfixdir", out.fullName());
        c.setValue(u"ppoutname", qx::string(u"run"));
        c.setValue(u"ppwrite_calcxml", true);
        p->initialize(c, {stock}, nullptr);
        p->canStartCalculation(models[0], nullptr);
        qxmill::jobStatistics st(10, 75, 20, 60, 3);
        // Job 1 takes models[1] and job 10 wraps round to models[0]. The second loop uses the same
        // rule, so each result is reported with the model it was prepared with.
        for (int j = 1; j <= kToolpaths; ++j)
            p->prepareOutput(j, u"job", stock, models[j % 10], j % 4, 1, u"tool", 1.0 + j % 4, 30, st, true, nullptr);
        // Starts only after all 300 toolpaths are prepared, so every result meets an XML file that
        // already holds the whole calculation.
        for (int j = 1; j <= kToolpaths; ++j)
            p->handleSuccessfulJobCalculation(models[j % 10], stock, qx::file(), pofs[j - 1], nullptr, &st);
        return qx::file(out, u"run.calcxml.progress");
    }
};

void calculationXml300(benchmark::State& state) {
    calcSetup s;
    // Counted outside the loop so that each iteration gets its own output folder. These folders
    // stay until the setup is destroyed.
    int round = 0;
    for (auto _ : state) benchmark::DoNotOptimize(s.run(round++));
    state.SetItemsProcessed(state.iterations() * kToolpaths);
}

// The anchor: 300 load+save cycles of the final document.
void pugixmlLoadSave300(benchmark::State& state) {
    calcSetup s;
    // One untimed calculation supplies the file. The setup must stay alive through the loop, as
    // its destructor deletes the folder the path leads into.
    const std::string path = s.run(0).utf8();
    for (auto _ : state) {
        for (int i = 0; i < kToolpaths; ++i) {
            pugi::xml_document doc;
            doc.load_file(path.c_str());
            // Saves over the file just loaded, so the next cycle reads this result. Nothing is
            // changed in between, which keeps the work per cycle even.
            doc.save_file(path.c_str(), "\t", pugi::format_default, pugi::encoding_utf8);
        }
    }
    state.SetItemsProcessed(state.iterations() * kToolpaths);
}

BENCHMARK(calculationXml300)->Unit(benchmark::kMillisecond);
BENCHMARK(pugixmlLoadSave300)->Unit(benchmark::kMillisecond);

} // namespace
