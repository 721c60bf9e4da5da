// Info templates: a 5,000-line ".cvi" filled for a calculation of 60 tools and 200 parts (per-tool
// and per-part lines, placeholders, arithmetic) and written, beside the floor: a plain
// line-by-line copy (C stdio) of a file as large as the filled output. Goal: at most 3 times
// the floor.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>
#include "ncOutput/infoFiles.h"
#include "qxDental/memoryContexts.h"
#include "qxMill/pofFile.h"

namespace {

constexpr int kLines = 5000, kTools = 60, kParts = 200;

// The smallest output that can be created: it answers the required questions with fixed values and
// takes everything else from calcOutBase, which receives the jobs. The second base lets it be held
// by a refPtr.
class bareOutput : public qxdental::calcOutBase, public qx::refObj {
public:
    int interfaceVersion() const override { return 2; }
    qx::string displayName() const override { return u"bench"; }
    qx::string moduleName() const override { return u"bench"; }
    bool isAvailable() const override { return true; }
    qx::refPtr<qx::iRefObj> parameters() const override { return {}; }
    bool canStartCalculation(const qx::refPtr<qxdental::iModelContext>&, qx::iMessageTarget*) override { return true; }
    // Leaves folder and name as the caller passed them. The benchmark gives both through view()
    // instead.
    void outputLocation(qx::directory&, qx::string&) override {}
};

void writeText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Two lines in every 100 repeat per tool (one with arithmetic), one in every 250 per part, every
// third plain line holds placeholders.
std::string templateText() {
    std::string t;
    for (int i = 0; i < kLines; ++i) {
        if (i % 100 == 0)
            t += "T[cvtnr] [cvtoolname] L=%expr%[cvtoollength_mm]+2.5%expr%\r\n";
        else if (i % 100 == 50)
            t += "T[cvtnr] G1=[cvtoolpathlength_g1_mm] mm in [cvtoolpathtime_g1_sec] s\r\n";
        else if (i % 250 == 1)
            t += "P[idx1] [cvpartname] [cvstrategyname] [cvstrategycomment1]\r\n";
        else if (i % 3 == 0)
            t += "Line " + std::to_string(i) + " [cvncname] [cvblankname] [cvmillingtime] [cvmaterialname]\r\n";
        else
            t += "Line " + std::to_string(i) + " of the post-processor's information template, plain text\r\n";
    }
    return t;
}

// A post-processor folder with the template, and one output that has already received all 200
// jobs. pp is made from root and must therefore be declared after it.
struct infoSetup {
    qx::directory root = qx::directory::generateRandomDirectory(qx::directory::systemTempDir());
    std::string pp = root.utf8() + "/pp";
    qx::refPtr<bareOutput> out{new bareOutput};
    qx::refPtr<qxdental::memoryStockContext> stock{new qxdental::memoryStockContext};
    std::vector<qx::refPtr<qxdental::memoryModelContext>> models;

    infoSetup() {
        qx::directory(qx::string::fromUtf8(pp)).create(true);
        writeText(pp + "/pp.zva", "extension := nc\n");
        // The stock points to this call file, and the call file names pp.zva. All three files, the
        // template included, lie in the same folder.
        writeText(pp + "/call.pcf", "zvafile := pp.zva\n");
        writeText(pp + "/info.cvi", templateText());
        stock->setStockName(u"Disc 98");
        stock->setPostprocessorCallFile(qx::file(qx::string::fromUtf8(pp + "/call.pcf")));
        stock->properties().set(u"materialname", qx::genericValue(qx::string(u"Zr")));
        // Must come before the loop, as the jobs are reported to an output that already knows its
        // stock.
        out->initialize(qx::configSet(), {stock}, nullptr);
        for (int i = 0; i < kParts; ++i) {
            qx::refPtr<qxdental::memoryModelContext> m(new qxdental::memoryModelContext);
            m->properties().set(u"name", qx::genericValue(u"Part " + qx::toString(static_cast<long long>(i))));
            m->properties().set(u"strategyname", qx::genericValue(qx::string(u"Crown fine")));
            models.push_back(m);
            qx::configSet h;
            // 200 parts share 60 tools: parts 0, 60, 120 and 180 all use "Tool 0". The first 20
            // tools thus get four jobs each and the other 40 get three.
            h.setValue(u"*WKZKOMMENTAR", u"Tool " + qx::toString(static_cast<long long>(i % kTools)));
            h.setValue(u"*TOTAL_TOOL_LENGTH", qx::string(u"32.5"));
            const qx::file pof(qx::string::fromUtf8(pp + "/job" + std::to_string(i) + ".pof"));
            qxmill::pofFile::write(pof, h, qx::configSet(), {});
            // The tool number follows the same i % kTools as the comment in the header, only
            // starting at 1, so number and name always belong together.
            qxmill::jobStatistics s(10.5, 3, 120.25, 60, 1 + i % kTools);
            out->handleSuccessfulJobCalculation(m, stock, qx::file(), pof, nullptr, &s);
        }
    }
    ~infoSetup() { root.remove(true); }
    // Every view names the same folder and the same name, "Order", so repeated fills go to the
    // same place and do not pile up files.
    ncout::runView view() const {
        return {*out, stock->postprocessorCallFile(), qx::directory(root.fullName() + u"/out"), u"Order"};
    }
};

infoSetup& setup() {
    // Created by whichever benchmark runs first and shared by both. Its folder is removed when the
    // program ends.
    static infoSetup s;
    return s;
}

void BM_FillInfoTemplate(benchmark::State& state) {
    infoSetup& s = setup();
    std::vector<qx::file> written;
    for (auto _ : state) {
        // Emptied in each round so that the list describes the last fill only and the test for
        // exactly one file does not depend on the number of iterations.
        written.clear();
        ncout::writeFullInfoFiles(s.view(), written);
    }
    // Checked once after the loop. The size is recorded beside the time because the floor copies a
    // file of just that length.
    if (written.size() != 1) state.SkipWithError("no info file written");
    else state.counters["outputBytes"] = static_cast<double>(written[0].readBytes().size());
}

// The floor: the filled output copied line by line, read and written through C stdio.
void BM_PlainLineCopy(benchmark::State& state) {
    infoSetup& s = setup();
    std::vector<qx::file> written;
    // Fills the template itself, before the loop, so the floor also works when it is run on its
    // own. If nothing was written, at(0) throws.
    ncout::writeFullInfoFiles(s.view(), written);
    const std::string source = written.at(0).utf8(), target = s.root.utf8() + "/copy.txt";
    for (auto _ : state) {
        // Opening and closing both files is timed in every round, as writing the filled template
        // also has to create its file.
        std::FILE* in = std::fopen(source.c_str(), "rb");
        std::FILE* out = std::fopen(target.c_str(), "wb");
        // A line longer than the buffer arrives in several pieces and is still copied in full,
        // only with more calls.
        char line[1024];
        while (std::fgets(line, sizeof line, in)) std::fputs(line, out);
        std::fclose(in);
        std::fclose(out);
    }
}

BENCHMARK(BM_FillInfoTemplate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLineCopy)->Unit(benchmark::kMillisecond);

} // namespace
