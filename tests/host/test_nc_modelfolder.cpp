// The run file's models and jobs through calvora nc run with the bundled samples: a model's
// "stl" gives its folder ("modelPath", the output folder of mode "model") and its file name
// ("modelName"), so the part scripts get the part file itself; a job's tool is its statistics'
// tool.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "runProgram.h"
#include "tempFolder.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Copies the sample to base and puts extra <config> lines at the top of its run file.
void copySample(const char* name, const std::string& base, const std::string& extra) {
    std::filesystem::create_directories(base);
    std::filesystem::copy(std::string(CALVORA_SAMPLES "/ncoutput/") + name, base,
                          std::filesystem::copy_options::recursive);
    std::string run = fileBytes(base + "/run.xml");
    const size_t at = run.find("<ncrun>") + 7;
    run.insert(at, "\n" + extra);
    std::ofstream(base + "/run.xml", std::ios::binary) << run;
}

// The part script logs each part file it is given.
std::string logScript(const std::string& log) {
    return "<config key=\"appconfigLoadPath\" value=\"\"/>\n<config key=\"partnceventscript\" "
           "value=\"file_appendtextline(&quot;" + log + "&quot;, getparameter(par_partfile))\"/>\n";
}

const char* modelMode = "<config key=\"ppoutdir\" value=\"model\"/>\n";

programRun nc(std::vector<std::string> args) {
    args.insert(args.begin(), {CALVORA_EXE, "nc", "run"});
    return runProgram(std::move(args));
}

// The Rendaq sample in BASE, with the fake viewer post-processing its jobs.
programRun runRendaq(const std::string& base, const std::string& calc) {
    setenv("CALVORA_FAKE_LUMETRA_PP", "1", 1);
    const programRun r = nc({"outputRendaq.so", base + "/run.xml", "--calc", calc, "--overlay", base + "/overlay",
                             "--machines", base + "/pp/Mdf"});
    unsetenv("CALVORA_FAKE_LUMETRA_PP");
    return r;
}

} // namespace

TEST(NcModelFolder, TravonWritesIntoTheModelsFolder) {
    tempFolder t;
    const std::string base = t.at("travon sample");
    copySample("travon", base, modelMode + logScript(t.at("parts.log")));
    std::filesystem::create_symlink(FAKE_NC_MERGER, base + "/pp/TravonNcMerger.exe");
    const std::string calc = t.at("calc/2026-01-31_10-15");
    const programRun r = nc({"outputTravon.so", base + "/run.xml", "--calc", calc});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::string parts = base + "/parts";
    EXPECT_TRUE(has(r.out, "100.0 NC-file is saved to " + parts + "/Crown 11.nc")) << r.out;
    const std::string info = fileBytes(parts + "/ZR Disc 98.xml");
    EXPECT_TRUE(has(info, "<filefolder>" + parts + "</filefolder>")) << info;
    EXPECT_TRUE(has(info, "<filename>crown11.stl</filename>")) << info;
    EXPECT_EQ(fileBytes(t.at("parts.log")), parts + "/crown11.stl\r\n");
}

TEST(NcModelFolder, ImesWritesIntoTheModelsFolder) {
    tempFolder t;
    const std::string base = t.at("s/imes");
    copySample("imes", base, modelMode);
    const std::string calc = t.at("s/calc/2026-02-03_09-05");
    const programRun r = nc({"outputImes.so", base + "/run.xml", "--calc", calc});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "output: " + base + "/parts | BLANK_[NCIDX]")) << r.out;
    for (const char* file : {"BLANK_1.nc", "BLANK_2.nc", "BLANK_3_cut.nc"})
        EXPECT_TRUE(std::filesystem::exists(base + "/parts/" + file)) << file;
}

// Rendaq has no mode "model": its NC files stay in the calculation folder, and the part script
// copies each part file beside them.
TEST(NcModelFolder, RendaqKeepsTheCalculationFolderAndCopiesThePartFiles) {
    tempFolder t;
    const std::string base = t.at("s/rendaq");
    copySample("rendaq", base, modelMode);
    const std::string calc = t.at("s/calc/2026-02-03_10-30");
    const programRun r = runRendaq(base, calc);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::string info = fileBytes(calc + "/NC/ZR-A2-98 Disc 98.xml");
    EXPECT_TRUE(has(info, "<filename>crown11.stl</filename>")) << info;
    EXPECT_TRUE(has(info, "<filefolder>" + base + "/parts</filefolder>")) << info;
    EXPECT_EQ(fileBytes(calc + "/NC/crown11.stl"), fileBytes(base + "/parts/crown11.stl"));
    EXPECT_EQ(fileBytes(calc + "/NC/bridge.stl"), fileBytes(base + "/parts/bridge.stl"));
}

// Without <statistics> the job's statistics still name its tool: the NC information file
// counts the tool changes 12, 14, 16 of the Rendaq sample.
TEST(NcRunFile, AJobWithoutStatisticsKeepsItsTool) {
    tempFolder t;
    const std::string base = t.at("s/rendaq");
    copySample("rendaq", base, "");
    std::string run = fileBytes(base + "/run.xml");
    for (size_t at; (at = run.find("<statistics ")) != std::string::npos;)
        run.erase(at, run.find("/>", at) + 2 - at);
    std::ofstream(base + "/run.xml", std::ios::binary) << run;
    const std::string calc = t.at("s/calc/2026-02-03_10-30");
    const programRun r = runRendaq(base, calc);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::string info = fileBytes(calc + "/NC/ZR-A2-98 Disc 98.xml");
    EXPECT_TRUE(has(info, "<toolchanges>3</toolchanges>")) << info;
}
