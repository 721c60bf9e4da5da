/*
 * Writes small job and call files in a temporary folder and reads them back. pofFile keeps
 * settings, call parameters and moves under a job number, and its read methods answer unusable
 * input with false instead of throwing. postprocessorCall picks single keys out of a call file and
 * reports a missing one the same way.
 */
#include <gtest/gtest.h>
#include "qxMill/pofFile.h"
#include "qxMill/postprocessorCall.h"
#include "tempFolder.h"

TEST(pofFile, writesAndReadsOneJob) {
    tempFolder t;
    qx::configSet cfg, call;
    cfg.setValue(u"*MOD_NAME", qx::string(u"Crown 1"));
    cfg.setValue(u"*JOBID", 5);
    call.setValue(u"tool", qx::string(u"3"));
    std::vector<qxmill::move> moves{{0, 0, 0, 10}, {1, 1.5, -2, 0.25}};
    qxmill::pofFile::write(t.file("a.pof"), cfg, call, moves);

    qxmill::pofFile pof(t.file("a.pof"));
    qx::configSet c, p;
    ASSERT_TRUE(pof.readCfgParams(1, c));
    qx::string name;
    EXPECT_TRUE(c.getValue(u"*MOD_NAME", name));
    EXPECT_EQ(name, u"Crown 1");
    int id = 0;
    EXPECT_TRUE(c.getValue(u"*JOBID", id));
    EXPECT_EQ(id, 5);
    ASSERT_TRUE(pof.readCallParams(1, p));
    std::vector<qxmill::move> back;
    ASSERT_TRUE(pof.readMoves(1, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].g, 1);
    EXPECT_EQ(back[1].x, 1.5);
    EXPECT_EQ(back[1].z, 0.25);
    // Job numbers start at 1, and the file holds just one job.
    EXPECT_FALSE(pof.readCfgParams(2, c));

    qx::configSet mapped;
    // The call's tool is 3, but *TOOL is already set, so the mapping must not replace it.
    mapped.setValue(u"*TOOL", qx::string(u"9"));
    qxmill::pofFile::mapCallParamsToCfgParams(p, mapped);
    qx::string tool;
    mapped.getValue(u"*TOOL", tool);
    EXPECT_EQ(tool, u"9"); // the header value wins
}

TEST(pofFile, rejectsBrokenInput) {
    tempFolder t;
    std::vector<qxmill::move> moves;
    qx::configSet c;
    EXPECT_FALSE(qxmill::pofFile(t.file("missing.pof")).readCfgParams(1, c));
    // A move needs three numbers, a known G word and finite values; this file and the next two
    // each break one of these.
    EXPECT_FALSE(qxmill::pofFile(t.file("b.pof", "[moves 1]\nG0 := 1 2\n")).readMoves(1, moves));
    EXPECT_FALSE(qxmill::pofFile(t.file("c.pof", "[moves 1]\nG7 := 1 2 3\n")).readMoves(1, moves));
    EXPECT_FALSE(qxmill::pofFile(t.file("d.pof", "[moves 1]\nG1 := 1 2 nan\n")).readMoves(1, moves));
    EXPECT_TRUE(moves.empty());
}

TEST(postprocessorCall, namesFoldersAndFiles) {
    tempFolder t;
    t.file("pp/S.zva", "");
    qx::directory(t.q() + u"/pp").create();
    t.file("pp/S.zva", "\"extension\" := \".nc\"\n");
    // Relative paths count from the folder of the call file, and quotes around a value are
    // optional.
    qx::file call = t.file("call.pcf", "; call\nncpath := \"out/nc\"\nncfile := Crown\nzvafile := pp/S.zva\n");
    qx::directory nc, zvaDir;
    qx::string ncFile;
    qx::file zva;
    ASSERT_TRUE(qxmill::postprocessorCall::getNcPath(call, nc));
    EXPECT_EQ(nc.fullName(), t.q() + u"/out/nc");
    ASSERT_TRUE(qxmill::postprocessorCall::getNcFile(call, ncFile));
    EXPECT_EQ(ncFile, u"Crown");
    ASSERT_TRUE(qxmill::postprocessorCall::getZvaFile(call, zva));
    ASSERT_TRUE(qxmill::postprocessorCall::getZvaPath(call, zvaDir));
    EXPECT_EQ(zvaDir.fullName(), t.q() + u"/pp");
    // The leading dot of the extension is dropped.
    EXPECT_EQ(qxmill::zvaOutputExtension(zva), u"nc");

    // A key without a value counts as missing.
    qx::file empty = t.file("empty.pcf", "ncfile :=\n");
    EXPECT_FALSE(qxmill::postprocessorCall::getNcFile(empty, ncFile));
    EXPECT_FALSE(qxmill::postprocessorCall::getZvaPath(t.file("none.pcf"), zvaDir));
}
