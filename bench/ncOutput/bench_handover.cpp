// Double-spindle hand-over and extraction.
//  - 200 jobs on 20 models of about 100k triangles each through handleSuccessfulJobCalculation,
//    beside one plain fwrite of the same number of bytes as "parts.3df" ends up with: the
//    meshes must go out at least at half the plain write's rate.
//  - The spindle records of 500 jobs, one call a job, beside the rewrite alone: the same
//    growing text written whole per job with fwrite.
//  - Extraction of a 200-job viewer file, one single-job file per job, beside 200 pugixml
//    load+copy+save cycles of the same file.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <cstdio>
#include <string>
#include <vector>
#include "calcOutTravon.h"
#include "qx/file.h"
#include "qxDental/memoryContexts.h"
#include "qxGeo/mesh3d.h"
#include "singleJobExtractor.h"
#include "spindleRecords.h"

namespace {

constexpr int kModels = 20, kJobs = 200, kGrid = 224; // 2 * 223 * 223 = 99,458 triangles

qx::string num(long long v) { return qx::toString(v); }

// Builds a rippled square sheet with 224 points a side. The height z sets the models apart, and
// the ripple adds between 0 and 0.006, as (i * j) % 7 is at most 6.
qx::sharedPtr<qxGeo::mesh3d> gridMesh(double z) {
    std::vector<qxGeo::point3d> p;
    std::vector<qxGeo::indexedTrianglePatch3d> t;
    p.reserve(kGrid * kGrid);
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j) p.emplace_back(i * 0.05, j * 0.05, z + 0.001 * ((i * j) % 7));
    // Stops one short of the last row, since each cell also needs the row after it; the inner loop
    // does the same for columns. That gives 223 cells each way.
    for (uint32_t i = 0; i + 1 < kGrid; ++i)
        for (uint32_t j = 0; j + 1 < kGrid; ++j) {
            // Points are stored row by row, so the neighbour in the next row is kGrid further on.
            // For i = 1 and j = 2 the corners are a = 226, b = 227, c = 450 and d = 451.
            const uint32_t a = i * kGrid + j, b = a + 1, c = a + kGrid, d = c + 1;
            // Both triangles share the diagonal from a to d and run round the cell in the same
            // direction, so the whole sheet faces one way.
            t.push_back({{a, b, d}});
            t.push_back({{a, d, c}});
        }
    return qx::makeShared<qxGeo::mesh3d>(std::move(p), std::move(t));
}

// Template, models and job files for the hand-over, all below a temporary folder that goes with
// the object. The inputs are reused, and each call of run() adds one calculation folder.
struct handoverSetup {
    qx::directory root = qx::directory::generateRandomDirectory(qx::directory::systemTempDir());
    qx::refPtr<qxdental::memoryStockContext> stock{new qxdental::memoryStockContext};
    std::vector<qx::refPtr<qxdental::memoryModelContext>> models;
    std::vector<qx::file> jobFiles;

    handoverSetup() {
        stock->setStockName(u"ZR");
        qx::directory(root.fullName(), u"tpl").create();
        std::FILE* f = std::fopen((root.utf8() + "/tpl/lxtemplateBlanknjm.xml").c_str(), "wb");
        std::fputs("<L><Machine name=\"Travon\">Travon.mdf</Machine><Mdf>/m</Mdf></L>", f);
        std::fclose(f);
        for (int m = 0; m < kModels; ++m) {
            models.emplace_back(new qxdental::memoryModelContext);
            models.back()->properties().set(u"name", qx::genericValue(u"part" + num(m)));
            models.back()->setMeshes(gridMesh(m));
        }
        qx::directory jobs(root.fullName(), u"jobs");
        jobs.create();
        for (int j = 0; j < kJobs; ++j) {
            jobFiles.emplace_back(jobs, u"job" + num(j) + u".cfg");
            // 200 / 20 gives ten jobs in a row per model: jobs 0 to 9 belong to part0 and job 199
            // to part19. run() divides in the same way, so the name in the job file fits the model
            // handed over with it.
            const int model = j / (kJobs / kModels);
            const std::string body = "[job]\n*JOBID " + std::to_string(j + 1) + "\n*MOD_NAME part" +
                                     std::to_string(model) + "\n*ORIG_O " + std::to_string(model) + " 0 0\n*WKZNUMMER " +
                                     std::to_string(1 + j % 3) + "\n";
            std::FILE* jf = std::fopen(jobFiles.back().utf8().c_str(), "wb");
            std::fwrite(body.data(), 1, body.size(), jf);
            std::fclose(jf);
        }
    }
    ~handoverSetup() { root.remove(true); }

    // One calculation into a fresh folder; the size of "parts.3df".
    long long run(const qx::directory& calc) {
        // The caller passes a folder that has not been used yet, so that the size read at the end
        // comes from this calculation alone.
        calc.create();
        qx::refPtr<travon::calcOutTravon> p(new travon::calcOutTravon);
        qx::configSet c;
        c.setValue(u"calculationpath", calc.fullName());
        c.setValue(u"lxtemplateblank", root.fullName() + u"/tpl/lxtemplateblank.xml");
        c.setValue(u"ppoutname", qx::string(u"run"));
        p->initialize(c, {stock}, nullptr);
        qxmill::jobStatistics st(10, 75, 20, 60, 3);
        for (int j = 0; j < kJobs; ++j)
            p->handleSuccessfulJobCalculation(models[j / (kJobs / kModels)], stock, jobFiles[j], qx::file(), nullptr, &st);
        std::FILE* f = std::fopen((calc.utf8() + "/parts.3df").c_str(), "rb");
        // A missing file counts as 0 bytes. The anchor would then write an empty file, and both
        // rates would show as zero.
        if (!f) return 0;
        std::fseek(f, 0, SEEK_END);
        const long long size = std::ftell(f);
        std::fclose(f);
        return size;
    }
};

void handover200Jobs20Models(benchmark::State& state) {
    handoverSetup s;
    long long bytes = 0;
    int round = 0;
    for (auto _ : state) {
        // A new folder name for every round. Creating the folder and the plug-in is inside the
        // measured time, and only the removal is taken out.
        qx::directory calc(s.root.fullName(), u"calc" + num(round++));
        bytes = s.run(calc);
        state.PauseTiming();
        calc.remove(true);
        state.ResumeTiming();
    }
    // Uses the size from the last round for all of them, which holds because every round hands
    // over the same meshes and jobs.
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["parts.3df MB"] = static_cast<double>(bytes) / 1e6;
}

// The anchor: the same number of bytes in one plain fwrite stream.
void fwriteSameBytes(benchmark::State& state) {
    handoverSetup s;
    // One untimed calculation fixes the number of bytes, so the anchor always writes as much as
    // the plug-in does with the present inputs.
    const long long bytes = s.run(qx::directory(s.root.fullName(), u"sizing"));
    std::vector<char> block(1 << 20, 'x');
    const std::string path = s.root.utf8() + "/plain.bin";
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // Writes whole blocks of 1 MiB and a shorter last one. For 2,500,000 bytes that is
        // 1,048,576 twice and then 402,848; left ends at or below zero, which stops the loop.
        for (long long left = bytes; left > 0; left -= static_cast<long long>(block.size()))
            std::fwrite(block.data(), 1, static_cast<size_t>(std::min<long long>(left, static_cast<long long>(block.size()))), f);
        std::fclose(f);
        state.PauseTiming();
        // Removed outside the measured time, so each round creates the file anew instead of
        // overwriting one already there.
        std::remove(path.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

constexpr int kRecordJobs = 500;

// The headers of 500 jobs, made once and kept in memory, so that the measured loop does nothing
// but record them.
struct recordsSetup {
    qx::directory root = qx::directory::generateRandomDirectory(qx::directory::systemTempDir());
    std::vector<qx::configSet> headers;
    recordsSetup() {
        root.create(true);
        for (int j = 0; j < kRecordJobs; ++j) {
            qx::configSet h;
            h.setValue(u"*JOBID", num(j + 1));
            h.setValue(u"*WZKO_Z", qx::string(j % 2 ? u"0 0 1" : u"0 0 -1"));
            h.setValue(u"*CYCLETYPE", qx::string(u"Rofi"));
            h.setValue(u"*HORIZUSTEL", qx::string(u"2.5"));
            // Two jobs in a row share a slot: j = 0 and j = 1 both get Slot0, with opposite
            // *WZKO_Z directions.
            h.setValue(u"*QX_CVFIXTURESLOTNAME", u"Slot" + num(j / 2));
            headers.push_back(h);
        }
    }
    ~recordsSetup() { root.remove(true); }
    // One call per header, in order, all into the same folder, so the record file grows from job
    // to job. The folder must exist before the first call.
    void run(const qx::directory& calc) const {
        for (const qx::configSet& h : headers) travon::recordSpindleData(h, calc);
    }
};

void spindleRecords500Jobs(benchmark::State& state) {
    recordsSetup s;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round starts in an empty folder; otherwise the file would already hold the records
        // of the round before and the cost per job would rise.
        qx::directory calc(s.root.fullName(), u"calc" + num(round++));
        calc.create();
        state.ResumeTiming();
        s.run(calc);
        state.PauseTiming();
        calc.remove(true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecordJobs);
}

// The anchor: the file as it stands after each job, written whole with fwrite, job by job.
void fwriteGrowingRecords500(benchmark::State& state) {
    recordsSetup s;
    const qx::directory calc(s.root.fullName(), u"sizing");
    calc.create();
    // Produces the finished record file once. Its stages after each job are then worked out from
    // the text rather than saved on the way.
    s.run(calc);
    std::string all;
    {
        std::FILE* f = std::fopen((calc.utf8() + "/travon.cfg").c_str(), "rb");
        // The variable is an int so that EOF stays distinct from a byte of value 255. If the file
        // could not be opened, the test of f ends the loop at once and the text stays empty.
        for (int c; f && (c = std::fgetc(f)) != EOF;) all += static_cast<char>(c);
        if (f) std::fclose(f);
    }
    std::vector<size_t> ends;
    // Finds each blank line in front of a new section. Adding 2 keeps the line end of the last
    // record and drops the blank line: a match at 100 gives a stage of 102 bytes. Searching on
    // from at + 1 keeps the loop moving.
    for (size_t at = all.find("\r\n\r\n["); at != std::string::npos; at = all.find("\r\n\r\n[", at + 1)) ends.push_back(at + 2);
    // The last section has no successor and would be missed by the search, so the full length is
    // added. 500 sections have 499 gaps between them, which makes 500 stages.
    ends.push_back(all.size());
    const std::string path = s.root.utf8() + "/plain.cfg";
    for (auto _ : state) {
        for (size_t end : ends) {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            // Writes the text from its beginning up to this stage, so the sizes grow with each
            // pass just as the record file does.
            std::fwrite(all.data(), 1, end, f);
            std::fclose(f);
        }
        state.PauseTiming();
        std::remove(path.c_str());
        state.ResumeTiming();
    }
    // Counts the stages found and not kRecordJobs, so the rate stays true to the number of writes
    // made.
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(ends.size()));
}

// A 200-job viewer file in 20 groups and its spindle records.
struct extractionSetup {
    qx::directory root = qx::directory::generateRandomDirectory(qx::directory::systemTempDir());
    std::string records;

    extractionSetup() {
        for (const char* side : {"Left", "Right"}) {
            const std::string dir = root.utf8() + "/pp/Travon_POST_" + side;
            qx::directory(qx::string::fromUtf8(dir)).create(true);
            std::FILE* f = std::fopen((dir + "/Travon_" + side + ".mdf").c_str(), "wb");
            std::fprintf(f, "\"postprocessor\" := \"C:\\PP\\%s.zva\"\n", side);
            std::fclose(f);
        }
        std::string lx = "<L><Machine name=\"Travon\">Travon.mdf</Machine><Mdf>/m</Mdf>\n";
        // 200 / 10 gives 20 groups with ten jobs each.
        for (int g = 0; g < kJobs / 10; ++g) {
            lx += "<NC-Job name=\"G" + std::to_string(g) + "\"><Property name=\"ncDefaultName\">N</Property>"
                  "<Property name=\"ncDefaultPath\">/P</Property><Jobs>";
            for (int k = 0; k < 10; ++k) {
                // Numbers the jobs from 1 across all groups: group 3 with k = 4 gives 35, and the
                // last one is 200.
                const int id = g * 10 + k + 1;
                lx += "<Job name=\"" + std::to_string(id) + ": job\" url=\"j" + std::to_string(id) + ".pof\"/>";
                // The job's number heads its section here and also begins the job's name in the
                // viewer file, so the two texts must be built from the same id.
                records += "[";
                records += std::to_string(id) + "]\n*JOBID " + std::to_string(id) + "\n*WZKO_Z 0 0 " +
                           (id % 2 ? "1" : "-1") + "\n";
            }
            lx += "</Jobs></NC-Job>\n";
        }
        lx += "</L>\n";
        write("blank.lx", lx);
    }
    ~extractionSetup() { root.remove(true); }
    void write(const char* name, const std::string& text) const {
        std::FILE* f = std::fopen((root.utf8() + "/" + name).c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
};

void extract200Jobs(benchmark::State& state) {
    extractionSetup s;
    for (auto _ : state) {
        state.PauseTiming();
        s.write("travon.cfg", s.records); // the extractor removes it at the end
        state.ResumeTiming();
        // Opening the viewer file is part of the measured time. The extractor gets no stock and no
        // message target here.
        travon::singleJobExtractor x(qx::file(s.root, u"blank.lx"), qx::directory(s.root.fullName(), u"pp"), {}, nullptr);
        int n = 0;
        while (x.nextSingleJob().first == travon::singleJobExtractor::step::job) ++n;
        // The loop above ends at the first step that is not a job, so an early stop would look
        // like a fast run if the count were not compared.
        if (n != kJobs) state.SkipWithError("not every job extracted");
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}

// The anchor: 200 times load the viewer file, copy it into a new document and save that.
void pugixmlCopySave200(benchmark::State& state) {
    extractionSetup s;
    const std::string in = s.root.utf8() + "/blank.lx";
    for (auto _ : state) {
        for (int k = 1; k <= kJobs; ++k) {
            // Both documents are new for each copy, so every cycle pays for a full load and
            // nothing is carried over from the one before.
            pugi::xml_document doc, copy;
            doc.load_file(in.c_str());
            // Copies the root element with everything below it into the empty document.
            copy.append_copy(doc.document_element());
            // Each of the 200 copies gets its own file name; later iterations write over the files
            // of the first.
            copy.save_file((s.root.utf8() + "/j" + std::to_string(k) + ".lx").c_str());
        }
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}

BENCHMARK(handover200Jobs20Models)->Unit(benchmark::kMillisecond);
BENCHMARK(fwriteSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(spindleRecords500Jobs)->Unit(benchmark::kMillisecond);
BENCHMARK(fwriteGrowingRecords500)->Unit(benchmark::kMillisecond);
BENCHMARK(extract200Jobs)->Unit(benchmark::kMillisecond);
BENCHMARK(pugixmlCopySave200)->Unit(benchmark::kMillisecond);

} // namespace
