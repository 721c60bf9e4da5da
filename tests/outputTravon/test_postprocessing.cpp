// The post-processing run: each job through the viewer for its spindle, the merger over
// "ncmerger.cfg", its exit code and "error.log", and the custom post-processor in its place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "calculation.h"
#include "ncOutput/customPostprocessor.h"

namespace {

// Clears the earlier messages first, so that afterwards c.texts() holds those of this run alone.
// The result is that of the post-processing itself.
bool run(calculation& c) {
    c.rec.sent.clear();
    return c.plugin->runPostprocessing(c.file("calc/2024-01-31_10-15/blank.lx"), u"german", &c.rec);
}

// Path of a file in the run's working folder; an empty name gives the folder itself.
std::string temp(const calculation& c, const std::string& name) { return c.at("calc/2024-01-31_10-15/TempNC/" + name); }

} // namespace

// The good case from end to end: three jobs on two stocks give three viewer calls, one merger call
// and one merged file. Each stock is then told the output folder once.
TEST(postprocessing, twoSpindlesMergedIntoOneFile) {
    calculation c;
    const stockPtr second = makeStock(u"S2");
    ASSERT_TRUE(c.start(stocks({c.stock, second})));
    c.threeJobs();
    ASSERT_TRUE(run(c)) << testing::PrintToString(c.texts());

    // Each job post-processed alone, for the spindle its axis names, then the merger.
    const auto viewer = c.callsOf(std::filesystem::path(FAKE_LUMETRA).filename());
    ASSERT_EQ(viewer.size(), 3u);
    for (auto& call : viewer) {
        // Stops the test before argv is indexed, as a shorter call would be read past its end.
        ASSERT_EQ(call.argv.size(), 5u);
        EXPECT_EQ(call.argv[1], "--batch");
        EXPECT_EQ(call.argv[3], "--language");
        EXPECT_EQ(call.argv[4], "german");
        EXPECT_EQ(call.cwd, c.at("calc/2024-01-31_10-15"));
    }
    const auto merger = c.callsOf("TravonNcMerger.exe");
    ASSERT_EQ(merger.size(), 1u);
    EXPECT_EQ(merger[0].argv, (std::vector<std::string>{c.at("pp/TravonNcMerger.exe"), temp(c, "ncmerger.cfg")}));
    // The merger runs inside "TempNC", while the viewer calls above run in the calculation folder
    // that contains it.
    EXPECT_EQ(merger[0].cwd, c.at("calc/2024-01-31_10-15/TempNC"));

    const std::string merged = fileBytes(c.out("Job.nc"));
    // The merge mark and the names of both post-processors must be in the result, which shows that
    // the jobs were split between the spindles and joined again.
    const size_t join = merged.find("; MERGE_WITH\n");
    ASSERT_NE(join, std::string::npos) << merged;
    EXPECT_NE(merged.find("Travon_Right.zva"), std::string::npos);
    EXPECT_NE(merged.find("Travon_Left.zva"), std::string::npos);
    // The whole list is compared, so an extra message or a changed order fails as well.
    EXPECT_EQ(c.texts(), (std::vector<std::string>{"Travon NC-files generation started.",
                                                   "NC-files generated. Travon merge started.",
                                                   "NC-file is saved to " + c.out("Job.nc")}));
    for (const stockPtr& s : {c.stock, second}) {
        ASSERT_EQ(s->written().size(), 1u);
        EXPECT_EQ(s->written()[0].first, u"lastncoutputfolder");
        qx::string folder;
        s->written()[0].second.getValue(folder);
        EXPECT_EQ(folder, c.outFolder().fullName());
    }
    // The single-job files and the spindle records are gone; the marker stays.
    EXPECT_FALSE(c.file("calc/2024-01-31_10-15/travon.cfg").exists());
    EXPECT_TRUE(qx::file(u16(temp(c, "cvcalcfldr"))).exists());
}

// Each row breaks the merge in one way. Whatever the cause, the run must return false, send
// exactly the listed messages, leave no merged file of its own and write nothing to the stock.
TEST(postprocessing, mergerFailures) {
    struct row {
        const char* what;
        const char* exit;     // forced exit code, or null
        const char* errors;   // error.log, or null
        bool noResult;
        bool removeMerger;
        std::vector<std::string> after; // the messages after "generation started"
        // These members have defaults, so rows that don't need them can end early.
        bool earlierResult = false;     // an earlier calculation's merged file is there
        bool partial = false;           // the merger writes half the merged file, then fails
        bool notExecutable = false;     // the merger is there but cannot be started
    };
    // In the first row "A" comes twice with a blank line between, and is reported once. In the
    // Windows-1252 row the literals are split before "e" because a hex escape takes in every hex
    // digit after it: "\xDFe" would be read as one number.
    const row rows[] = {
        {"error.log lines once each, in order", "3", "A\r\n\r\nA\r\nB\r\n", false, false,
         {"NC-files generated. Travon merge started.", "TravonNCMerger returned error code 3", "A", "B"}},
        {"error.log in Windows-1252", "1", "Gr\xFC\xDF" "e\n", false, false,
         {"NC-files generated. Travon merge started.", "TravonNCMerger returned error code 1", "Gr\xC3\xBC\xC3\x9F" "e"}},
        {"exit 0 without the merged file", nullptr, nullptr, true, false,
         {"NC-files generated. Travon merge started.", "TravonNcMerged returned no errors but output NC-file not found "}},
        {"exit 0, only an earlier merged file there", nullptr, nullptr, true, false,
         {"NC-files generated. Travon merge started.", "TravonNcMerged returned no errors but output NC-file not found "},
         true},
        // Never attempted: no error-code message.
        {"merger missing", nullptr, nullptr, false, true, {"TravonNcMerger executible not found. Merge failed."}},
        // The half-written file goes; an earlier calculation's file the merger never touched stays.
        {"merger fails half-way through the merged file", nullptr, nullptr, false, false,
         {"NC-files generated. Travon merge started.", "TravonNCMerger returned error code 5", "cannot write "}, false, true},
        {"merger fails before it writes", "2", nullptr, false, false,
         {"NC-files generated. Travon merge started.", "TravonNCMerger returned error code 2", "forced failure"}, true},
        {"merger cannot be started", nullptr, nullptr, false, false,
         {"NC-files generated. Travon merge started.", "TravonNcMerger not started.", "TravonNCMerger returned error code -1"},
         true, false, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        calculation c;
        ASSERT_TRUE(c.start());
        c.threeJobs();
        // The fake merger's behaviour is chosen through environment variables. A null in the row
        // leaves the variable alone, so the merger then acts by its default.
        if (r.exit) setenv("CALVORA_FAKE_MERGER_EXIT", r.exit, 1);
        if (r.errors) setenv("CALVORA_FAKE_MERGER_ERRORS", r.errors, 1);
        if (r.noResult) setenv("CALVORA_FAKE_MERGER_NO_RESULT", "1", 1);
        if (r.partial) setenv("CALVORA_FAKE_MERGER_PARTIAL", "1", 1);
        if (r.removeMerger || r.notExecutable) c.file("pp/TravonNcMerger.exe").remove();
        if (r.notExecutable) {
            c.write("pp/TravonNcMerger.exe", "#!/bin/sh\nexit 0\n");
            // Mode 0644 gives nobody the right to execute, so the file is found but cannot be
            // started. That is why this row expects "merge started" and error code -1, unlike the
            // row where the merger is missing.
            ASSERT_EQ(chmod(c.at("pp/TravonNcMerger.exe").c_str(), 0644), 0);
        }
        // Three bytes stand for the merged file of an earlier calculation, which a failed merge
        // must not delete.
        if (r.earlierResult) qx::file(u16(c.out("Job.nc"))).writeBytes("old", 3);
        // No row expects "stale" among its messages, so a log left from before would show up as a
        // difference.
        c.write("calc/2024-01-31_10-15/TempNC/error.log", "stale\n"); // removed before the run
        EXPECT_FALSE(run(c));
        std::vector<std::string> expected{"Travon NC-files generation started."};
        expected.insert(expected.end(), r.after.begin(), r.after.end());
        std::vector<std::string> got = c.texts();
        // In these rows the last message goes on after the expected text, so it is cut to that
        // length before the comparison: for "cannot write " the first 13 characters count.
        if ((r.noResult || r.partial) && !got.empty()) got.back() = got.back().substr(0, expected.back().size());
        EXPECT_EQ(got, expected);
        // One check for two rules: a half-written file must be gone, and an earlier one must still
        // be there.
        EXPECT_EQ(qx::file(u16(c.out("Job.nc"))).exists(), r.earlierResult);
        EXPECT_TRUE(c.stock->written().empty());
    }
}

TEST(postprocessing, nothingToMergeAndNoPostprocessorFolder) {
    // A job file whose root has no child: no post-processing, but the merger is looked for
    // and "TempNC" made.
    calculation c;
    ASSERT_TRUE(c.start());
    c.write("calc/2024-01-31_10-15/blank.lx", "<L/>");
    // With the merger removed, the message about it proves that the run got as far as looking for
    // it, even with no job to post-process.
    c.file("pp/TravonNcMerger.exe").remove();
    EXPECT_FALSE(run(c));
    EXPECT_TRUE(c.said("TravonNcMerger executible not found"));
    EXPECT_TRUE(qx::file(u16(temp(c, "cvcalcfldr"))).exists());
    EXPECT_TRUE(c.calls().empty());

    // A call file that names no post-processor: the templates and the merger count as missing,
    // even when the current folder holds them.
    calculation d;
    // This call file has an entry for the NC file but none for a post-processor, so no folder can
    // be derived from it.
    d.write("pp/call.pcf", "ncfile := \"Travon\"\n");
    ASSERT_TRUE(d.start());
    d.threeJobs();
    const qx::directory saved = qx::directory::current();
    // The folder with the merger becomes the current one, so a lookup with an empty folder name
    // would wrongly find it there.
    ASSERT_TRUE(qx::directory(u16(d.at("pp"))).makeCurrent());
    EXPECT_FALSE(run(d));
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow. The check before it is an EXPECT, which does not leave the test and so cannot skip
    // this line.
    saved.makeCurrent();
    EXPECT_TRUE(d.said("Travon MDF template file not found Travon_Left.mdf"));
    EXPECT_TRUE(d.said("TravonNcMerger executible not found"));
    EXPECT_TRUE(d.callsOf("TravonNcMerger.exe").empty());
}

// Without stocks there is no post-processor call file: the templates and the merger are
// missing, nothing runs, and the run fails with its messages.
TEST(postprocessing, aCalculationWithoutStocks) {
    calculation c;
    ASSERT_TRUE(c.start(stocks({})));
    c.threeJobs();
    EXPECT_FALSE(run(c));
    EXPECT_TRUE(c.said("Travon MDF template file not found Travon_Left.mdf"));
    EXPECT_TRUE(c.said("TravonNcMerger executible not found"));
    EXPECT_TRUE(c.callsOf("TravonNcMerger.exe").empty());
    EXPECT_FALSE(c.said("NC-file is saved"));
}

// Blanks and quotes separate arguments only where the command line itself has them; those in the
// values stay inside their argument. The third argument of the first row shows it: folder /o "q"
// and name N [OUTEXT] give /o "q"/N nc.nc, where the placeholder inside the name is filled too.
TEST(customPostprocessor, argumentsKeepBlanksAndQuotes) {
    const ncout::customCallValues v{u"/c d/blank.lx", u"/o \"q\"", u"N [OUTEXT]", u"nc"};
    struct row {
        const char16_t* cmdline;
        std::vector<qx::string> args;
    } rows[] = {
        {u"--lx [LX] [OUTFOLDER]/[OUTNAME].[OUTEXT]", {u"--lx", u"/c d/blank.lx", u"/o \"q\"/N nc.nc"}},
        {u"\"[LX]\" -x \"a b\"", {u"/c d/blank.lx", u"-x", u"a b"}},
        {u"[OUTEXT][OUTEXT]", {u"ncnc"}},
        {u"", {}},
    };
    for (const row& r : rows) EXPECT_EQ(ncout::customArguments(r.cmdline, v), r.args) << u8(r.cmdline);
}

// A "cvCustomPPCall.pcf" beside the post-processor takes over the whole run. Exit code 0 is
// success; any other code here fails, with a message only if the file has one for it: 3 finds
// msg_3, while 4 finds nothing and fails silently.
TEST(customPostprocessor, runsInsteadOfSplitAndMerge) {
    struct row {
        const char* exit;
        const char* program; // null: the fake
        bool result;
        std::vector<std::string> messages;
    } rows[] = {
        {"0", nullptr, true, {}},
        {"3", nullptr, false, {"three"}},
        {"4", nullptr, false, {}},
        {"0", "/no/such/program", false, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.exit);
        calculation c;
        const std::string program = r.program ? r.program : FAKE_CUSTOM_PP;
        c.write("pp/cvCustomPPCall.pcf", "program := " + program +
                                             "\ncmdline := --lx \"[LX]\" [OUTNAME] [OUTEXT] \"[OUTFOLDER]/[OUTNAME].[OUTEXT]\"\n"
                                             "hidden := 1\nmsg_3 := three\n");
        ASSERT_TRUE(c.start());
        c.threeJobs();
        setenv("CALVORA_FAKE_CUSTOMPP_EXIT", r.exit, 1);
        EXPECT_EQ(run(c), r.result);
        std::vector<std::string> expected = r.messages;
        // The message shows the command line with its placeholders filled and its quotes kept,
        // whereas the argv checked below holds the same arguments without quotes.
        if (r.program)
            expected.push_back("Error starting process " + program + " --lx \"" + c.at("calc/2024-01-31_10-15/blank.lx") +
                               "\" Job nc \"" + c.outFolder().utf8() + "/Job.nc\"!");
        EXPECT_EQ(c.texts(), expected);
        // The working folder belongs to split and merge, so it must not even be created here.
        EXPECT_FALSE(qx::directory(u16(temp(c, ""))).exists());
        // A program that could not be started has recorded no call to check.
        if (r.program) continue;
        const auto calls = c.calls();
        // One call for all three jobs: the program gets the complete job file instead of one job
        // at a time.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].argv, (std::vector<std::string>{program, "--lx", c.at("calc/2024-01-31_10-15/blank.lx"), "Job",
                                                           "nc", c.outFolder().utf8() + "/Job.nc"}));
    }
}
