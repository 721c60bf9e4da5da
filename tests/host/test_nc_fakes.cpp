// The fakes of the NC outputs' outside programs, each run once.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include "fakeLog.h"
#include "qx/config.h"
#include "qxMill/headerKeys.h"
#include "qxMill/lumetraLx.h"
#include "qxMill/pofFile.h"
#include "runProgram.h"
#include "tempFolder.h"

namespace {

// A file that cannot be opened reads as an empty string, so a missing output fails the text checks
// below instead of stopping the test.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Keeps the log's path in the environment for the length of one test. dir must stay declared
// before log, whose initializer uses it; the folder is removed only after the destructor's body
// has unset the variable.
struct fakeLog {
    tempFolder dir;
    std::string log = dir.at("fake.log");
    fakeLog() { setenv("CALVORA_FAKE_LOG", log.c_str(), 1); }
    ~fakeLog() { unsetenv("CALVORA_FAKE_LOG"); }
};

} // namespace

TEST(NcFakes, LumetraPostprocessesFollowingMachineAndPostprocessor) {
    fakeLog f;
    tempFolder& t = f.dir;
    t.file("S.zva", "\"extension\" := \"nc\"\n");
    qx::directory(t.q() + u"/Mdf").create();
    t.file("Mdf/M.mdf", "\"postprocessor\" := \"" + t.at("S.zva") + "\"\n");
    // The fake has to follow a chain: the template's machine M names M.mdf, looked up in the Mdf
    // folder, and that names S.zva, whose extension "nc" ends the output's name, Crown.nc.
    qx::file tf = t.file("template.xml", "<L><Machine name=\"M\">M.mdf</Machine><Mdf>" + t.at("Mdf") + "</Mdf></L>");
    qx::configSet h;
    h.setValue(u"*JOBID", 1);
    h.setValue(u"*MOD_NAME", qx::string(u"Crown"));
    h.setValue(qxmill::headerKeys::toolpathFile, t.q() + u"/j1.pof");
    h.setValue(qxmill::headerKeys::ncFolder, t.q() + u"/nc");
    qxmill::pofFile::write(t.file("j1.pof"), h, qx::configSet(), {{1, 1, 2, 3}});
    qxmill::writeLumetraLx(h, tf, t.file("blank.lx"));

    programRun r = runProgram({FAKE_LUMETRA, "--batch", t.at("blank.lx"), "--language", "english"}, t.path);
    EXPECT_EQ(r.code, 0) << r.err;
    // The toolpath's single move {1, 1, 2, 3} comes out as G1 X1 Y2 Z3.
    EXPECT_NE(slurp(t.at("nc/Crown.nc")).find("G1 X1 Y2 Z3"), std::string::npos);
    auto calls = calvora::readFakeLog(f.log);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cwd, t.path);

    // Only the machine definition changes; blank.lx stays as written. Code 3 therefore shows that
    // the definition is read as the fake runs, not when the job file is made.
    t.file("Mdf/M.mdf", "\"postprocessor\" := \"C:\\PP\\S.zva\"\n");
    r = runProgram({FAKE_LUMETRA, "--batch", t.at("blank.lx")});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("postprocessor not found"), std::string::npos) << r.err;
    EXPECT_EQ(runProgram({FAKE_LUMETRA, t.at("blank.lx")}).code, 0); // the viewer, closed at once
}

TEST(NcFakes, MergerAndCustomPostprocessor) {
    fakeLog f;
    tempFolder& t = f.dir;
    t.file("a.nc", "A\n");
    t.file("b.nc", "B\n");
    t.file("c.nc", "C\n");
    const std::string head = "Travon\n0\n98\n98\n20\n" + t.at("merged.nc") + "\n";
    // After the head, whose last line is the output path, come the inputs in order. The MERGE_WITH
    // line between a.nc and b.nc turns into the NC comment "; MERGE_WITH".
    t.file("ncmerger.cfg", head + t.at("a.nc") + "\nMERGE_WITH\n" + t.at("b.nc") + "\n" + t.at("c.nc") + "\n");
    EXPECT_EQ(runProgram({FAKE_NC_MERGER}, t.path).code, 0);
    EXPECT_EQ(slurp(t.at("merged.nc")), "A\n; MERGE_WITH\nB\nC\n");
    // The same output path again: the result holds C alone, so a merge replaces the old file.
    t.file("other.cfg", head + t.at("c.nc") + "\n");
    EXPECT_EQ(runProgram({FAKE_NC_MERGER, t.at("other.cfg")}, t.path).code, 0); // the configuration named
    EXPECT_EQ(slurp(t.at("merged.nc")), "C\n");
    t.file("empty.nc", "");
    t.file("other.cfg", head + t.at("empty.nc") + "\n" + t.at("a.nc") + "\nMERGE_WITH\n" + t.at("c.nc") + "\n");
    EXPECT_EQ(runProgram({FAKE_NC_MERGER, t.at("other.cfg")}, t.path).code, 0); // an empty file adds nothing
    EXPECT_EQ(slurp(t.at("merged.nc")), "A\n; MERGE_WITH\nC\n");
    t.file("ncmerger.cfg", head + t.at("gone.nc") + "\n");
    EXPECT_NE(runProgram({FAKE_NC_MERGER}, t.path).code, 0);
    EXPECT_NE(slurp(t.at("error.log")).find("gone.nc"), std::string::npos);

    // The output is the last argument, and the arguments themselves are written into it; blank.lx
    // is never created in this test.
    EXPECT_EQ(runProgram({FAKE_CUSTOM_PP, "--lx", t.at("blank.lx"), t.at("out.nc")}).code, 0);
    EXPECT_NE(slurp(t.at("out.nc")).find("--lx"), std::string::npos);
    setenv("CALVORA_FAKE_CUSTOMPP_EXIT", "3", 1);
    EXPECT_EQ(runProgram({FAKE_CUSTOM_PP, t.at("out2.nc")}).code, 3);
    unsetenv("CALVORA_FAKE_CUSTOMPP_EXIT");
    // Four merger runs and two of the custom postprocessor; the two that ended with an error are
    // logged too.
    EXPECT_EQ(calvora::readFakeLog(f.log).size(), 6u);
}

TEST(NcFakes, MergerAndCustomPostprocessorFailOnAFullDisk) {
    // On Linux this device opens normally but refuses written data as if the disk were full.
    if (!std::ifstream("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fakeLog f;
    tempFolder& t = f.dir;
    t.file("a.nc", "A\n");
    // Both outputs are small enough to stay in the stream's buffer until it is flushed.
    t.file("ncmerger.cfg", "Travon\n0\n98\n98\n20\n/dev/full\n" + t.at("a.nc") + "\n");
    EXPECT_EQ(runProgram({FAKE_NC_MERGER}, t.path).code, 5);
    EXPECT_NE(slurp(t.at("error.log")).find("cannot write /dev/full"), std::string::npos);
    EXPECT_EQ(runProgram({FAKE_CUSTOM_PP, "--lx", "/dev/full"}).code, 5);
}
