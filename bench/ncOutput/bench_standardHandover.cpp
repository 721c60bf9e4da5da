// Job hand-over of the Imes output: 500 jobs of 50 models (each model's jobs share one origin,
// so one viewer job per model) through handleSuccessfulJobCalculation, which rewrites "parts",
// "plxlncs" and the growing "blank.lx" per job. The anchor is the floor of that file-per-job
// design: 500 bare pugixml load + append + save cycles of the same growing viewer job file.
// Goal: the hand-over within twice the anchor.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <cstdio>
#include <string>
#include <vector>
#include "calcOutStandard.h"
#include "qx/file.h"
#include "qxDental/memoryContexts.h"

namespace {

constexpr int kModels = 50, kJobs = 500, kPerModel = kJobs / kModels;
const char* const kTemplate = "<LumetraJobList><Machine name=\"Imes\">Imes.mdf</Machine><Mdf>/m</Mdf></LumetraJobList>";

std::string text(long long v) { return std::to_string(v); }

void writeFile(const std::string& path, const std::string& body) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
}

struct handoverSetup {
    qx::directory root = qx::directory::generateRandomDirectory(qx::directory::systemTempDir());
    qx::refPtr<qxdental::memoryStockContext> stock{new qxdental::memoryStockContext};
    std::vector<qx::refPtr<qxdental::memoryModelContext>> models;
    std::vector<qx::file> jobFiles;

    handoverSetup() {
        stock->setStockName(u"BLANK98");
        qx::directory(root.fullName(), u"tpl").create();
        writeFile(root.utf8() + "/tpl/lxtemplateBlanknjm.xml", kTemplate);
        for (int m = 0; m < kModels; ++m) {
            models.emplace_back(new qxdental::memoryModelContext);
            models.back()->properties().set(u"name", qx::genericValue(u"part" + qx::toString(static_cast<long long>(m))));
        }
        qx::directory jobs(root.fullName(), u"jobs");
        jobs.create();
        for (int j = 0; j < kJobs; ++j) {
            jobFiles.emplace_back(jobs, u"job" + qx::toString(static_cast<long long>(j)) + u".cfg");
            const int model = j / kPerModel;
            writeFile(jobFiles.back().utf8(), "[job]\n*MOD_NAME part" + text(model) + "_[NCIDX]\n*ORIG_O " + text(model) +
                                                  " 0 0\n*WKZNUMMER " + text(1 + j % 3) + "\n*QX_TOOLPATHFILE " +
                                                  jobs.utf8() + "/job" + text(j) + ".pof\n");
        }
    }
    ~handoverSetup() { root.remove(true); }

    // One calculation into a fresh folder; the number of viewer jobs it ends with.
    void run(const qx::directory& calc) {
        calc.create();
        qx::refPtr<imes::calcOutStandard> p(new imes::calcOutStandard);
        qx::configSet c;
        c.setValue(u"calculationpath", calc.fullName());
        c.setValue(u"lxtemplateblank", root.fullName() + u"/tpl/lxtemplateblank.xml");
        c.setValue(u"ppoutname", qx::string(u"run"));
        p->initialize(c, {stock}, nullptr);
        qxmill::jobStatistics st(10, 75, 20, 60, 3);
        for (int j = 0; j < kJobs; ++j)
            if (!p->handleSuccessfulJobCalculation(models[j / kPerModel], stock, jobFiles[j], qx::file(), nullptr, &st))
                std::abort();
    }
};

void imesHandover500Jobs(benchmark::State& state) {
    handoverSetup s;
    int round = 0;
    for (auto _ : state) {
        qx::directory calc(s.root.fullName(), u"calc" + qx::toString(static_cast<long long>(round++)));
        s.run(calc);
        state.PauseTiming();
        calc.remove(true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}

// The anchor: per job the viewer job file loaded, one job appended (a new viewer job for each
// model's first job), saved.
void pugixmlGrowingViewerFile500(benchmark::State& state) {
    handoverSetup s;
    const std::string path = s.root.utf8() + "/blank.lx";
    for (auto _ : state) {
        writeFile(path, kTemplate);
        for (int j = 0; j < kJobs; ++j) {
            pugi::xml_document doc;
            doc.load_file(path.c_str());
            pugi::xml_node root = doc.document_element();
            pugi::xml_node job = root.last_child();
            if (j % kPerModel == 0) {
                job = root.append_child("NC-Job");
                const std::string name = "part" + text(j / kPerModel) + "_" + text(j / kPerModel + 1);
                job.append_attribute("name") = name.c_str();
                pugi::xml_node n = job.append_child("Property");
                n.append_attribute("name") = "ncDefaultName";
                n.text() = name.c_str();
                pugi::xml_node f = job.append_child("Property");
                f.append_attribute("name") = "ncDefaultPath";
                f.text() = "/nc";
                job.append_child("Jobs");
            }
            pugi::xml_node entry = job.child("Jobs").append_child("Job");
            entry.append_attribute("name") = (": part" + text(j)).c_str();
            entry.append_attribute("url") = ("job" + text(j) + ".pof").c_str();
            doc.save_file(path.c_str(), "\t", pugi::format_default, pugi::encoding_utf8);
        }
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}

} // namespace

BENCHMARK(imesHandover500Jobs)->Unit(benchmark::kMillisecond);
BENCHMARK(pugixmlGrowingViewerFile500)->Unit(benchmark::kMillisecond);
