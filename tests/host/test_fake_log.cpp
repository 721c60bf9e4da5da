// The log every fake of an outside program writes: argument vector and working folder.
#include <gtest/gtest.h>
#include <cstdlib>
#include "fakeLog.h"
#include "runProgram.h"
#include "tempFolder.h"

// Runs the probe twice with the log's path in the environment, then reads back both calls in
// order, each with its exact arguments and folder.
TEST(FakeLog, RecordsArgumentsAndFolderOfEachCall) {
    tempFolder dir;
    const std::string log = dir.at("fake.log");
    ASSERT_EQ(setenv("CALVORA_FAKE_LOG", log.c_str(), 1), 0);
    // A line break, a backslash and an empty argument would be split, changed or lost in a log of
    // plain unescaped lines.
    EXPECT_EQ(runProgram({FAKE_PROBE, "plain", "with blank", "line\nbreak", "back\\slash", ""}, dir.path).code, 0);
    EXPECT_EQ(runProgram({FAKE_PROBE}, "/").code, 0);
    unsetenv("CALVORA_FAKE_LOG");

    const std::vector<calvora::fakeCall> calls = calvora::readFakeLog(log);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].cwd, dir.path);
    EXPECT_EQ(calls[0].argv,
              (std::vector<std::string>{FAKE_PROBE, "plain", "with blank", "line\nbreak", "back\\slash", ""}));
    EXPECT_EQ(calls[1].cwd, "/");
    EXPECT_EQ(calls[1].argv, std::vector<std::string>{FAKE_PROBE});
}

TEST(FakeLog, UnwritableLogFailsTheFake) {
    ASSERT_EQ(setenv("CALVORA_FAKE_LOG", "/nonexistent-folder/fake.log", 1), 0);
    // The exit code has to tell of the failure, since a log that does not exist reads back as no
    // calls.
    EXPECT_EQ(runProgram({FAKE_PROBE}).code, 1);
    unsetenv("CALVORA_FAKE_LOG");
    EXPECT_TRUE(calvora::readFakeLog("/nonexistent-folder/fake.log").empty());
}
