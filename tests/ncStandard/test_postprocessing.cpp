// runPostprocessing: the custom post-processor of "cvCustomPPCall.pcf" with its exit codes and
// messages, or the viewer's post-processing and the stocks' "lastncoutputfolder".
#include <gtest/gtest.h>
#include "ncOutput/customPostprocessor.h"
#include "standardRun.h"

namespace {

struct ppRun : standardRun<> {
    stockPtr second = makeStock(u"Second");
    ppRun() {
        EXPECT_TRUE(start(stockList{stock, second}));
        EXPECT_TRUE(job());
        viewerJobFileOfAllJobs();
    }
    void customCall(const std::string& program, const std::string& extra = "") {
        write("pp/cvCustomPPCall.pcf", "; the machine's own post-processor\nprogram := " + program +
                                           "\ncmdline := --lx [LX] --name=[OUTNAME] [OUTFOLDER]/[OUTNAME].[OUTEXT]\n" + extra);
    }
    bool run() {
        rec.sent.clear();
        return plugin->runPostprocessing(qx::file(u16(inCalc("blank.lx"))), u"german", &rec);
    }
    std::vector<std::string> lastFolders() const {
        std::vector<std::string> v;
        for (const stockPtr& s : {stock, second})
            for (auto& [name, value] : s->written()) {
                qx::string text;
                value.getValue(text);
                v.push_back(name.toUtf8() + "=" + text.toUtf8());
            }
        return v;
    }
};

} // namespace

TEST(postprocessing, customExitCodes) {
    struct exitCase {
        const char* code;
        bool withText, result;
        std::vector<std::string> texts;
    };
    // Only exit code 0 is success; a code's own text is sent either way.
    const std::vector<exitCase> cases = {
        {"0", true, true, {}},
        {"3", true, false, {"Three went wrong"}},
        {"3", false, false, {}},
    };
    for (const exitCase& ec : cases) {
        ppRun r;
        r.customCall(FAKE_CUSTOM_PP, ec.withText ? "msg_3 := Three went wrong\nmsg_0 := never\n" : "");
        setenv("CALVORA_FAKE_CUSTOMPP_EXIT", ec.code, 1);
        EXPECT_EQ(r.run(), ec.result) << ec.code;
        EXPECT_EQ(r.texts(), ec.texts) << ec.code;
        for (const sentMessage& m : r.rec.sent) EXPECT_EQ(m.level, 2);
        // The custom road never sets the stocks' last NC folder.
        EXPECT_TRUE(r.lastFolders().empty()) << ec.code;
    }
}

TEST(postprocessing, customExitCodeAloneDecides) {
    ppRun r;
    // Exit code 0 with the NC file written beside the output folder, not in it: the program may
    // deliver elsewhere, so its exit code is the answer.
    r.write("pp/cvCustomPPCall.pcf", "program := " FAKE_CUSTOM_PP "\ncmdline := [LX] [OUTFOLDER]/../[OUTNAME].[OUTEXT]\n");
    EXPECT_TRUE(r.run());
    EXPECT_EQ(r.calls().size(), 1u);
    EXPECT_TRUE(r.texts().empty()) << testing::PrintToString(r.texts());
}

TEST(postprocessing, customArgumentsKeepBlanksInsideOneArgument) {
    ppRun r;
    r.customCall(FAKE_CUSTOM_PP);
    ASSERT_TRUE(r.run()) << testing::PrintToString(r.allTexts());
    const auto calls = r.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{FAKE_CUSTOM_PP, "--lx", r.inCalc("blank.lx"), "--name=Job",
                                                       r.out("Job.nc")}));
    EXPECT_TRUE(r.exists(r.out("Job.nc")));
}

TEST(postprocessing, customProgramThatCannotStart) {
    for (bool withText : {true, false}) {
        ppRun r;
        r.customCall(r.at("pp/missing program"), withText ? "msg_-1 := Not there\n" : "");
        EXPECT_FALSE(r.run());
        std::vector<std::string> texts{"Error starting process " + r.at("pp/missing program") + " --lx " + r.inCalc("blank.lx") +
                                       " --name=Job " + r.out("Job.nc") + "!"};
        if (withText) texts.push_back("Not there");
        EXPECT_EQ(r.texts(), texts);
    }
}

TEST(postprocessing, hiddenFlags) {
    struct flagCase {
        const char* hidden;
        int flags;
    };
    for (const flagCase& fc : {flagCase{nullptr, 2}, flagCase{"0", 2}, flagCase{"1", 8202}, flagCase{"7", 8202}}) {
        qx::configSet call;
        if (fc.hidden) call.setValue(u"hidden", qx::string::fromUtf8(fc.hidden));
        EXPECT_EQ(ncout::customStartFlags(call), fc.flags) << (fc.hidden ? fc.hidden : "absent");
    }
}

TEST(postprocessing, viewerPostprocessingAndTheLastNcFolder) {
    for (bool ok : {true, false}) {
        ppRun r;
        if (!ok) std::filesystem::remove(r.at("pp/Mdf/Std.mdf"));
        EXPECT_EQ(r.run(), ok);
        EXPECT_EQ(r.exists(r.out("Job.nc")), ok);
        const auto calls = r.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].argv, (std::vector<std::string>{FAKE_LUMETRA, "--batch", r.inCalc("blank.lx"), "--language", "german"}));
        // Every stock, not only the first, learns where the NC files went; after a failure none.
        const std::string folder = "lastncoutputfolder=" + r.outFolder().utf8();
        if (isImes && ok)
            EXPECT_EQ(r.lastFolders(), (std::vector<std::string>{folder, folder}));
        else
            EXPECT_TRUE(r.lastFolders().empty());
    }
}

TEST(postprocessing, aCallFileWithoutPostprocessorFolderMeansTheViewer) {
    ppRun r;
    r.customCall(FAKE_CUSTOM_PP);
    // The call file names no post-processor: the custom call file beside it is not looked at.
    r.write("pp/call.pcf", "ncpath := \"../nc\"\n");
    EXPECT_TRUE(r.run());
    ASSERT_EQ(r.calls().size(), 1u);
    EXPECT_EQ(r.calls()[0].argv[1], "--batch");
}

TEST(postprocessing, outputFolderMadeOnTheWay) {
    ppRun r;
    std::filesystem::remove_all(r.outFolder().utf8());
    // Imes makes the folder before post-processing; Rendaq relies on its caller (and here on
    // the viewer, which makes the NC folder it writes to).
    EXPECT_TRUE(r.run());
    EXPECT_TRUE(r.exists(r.out("Job.nc")));
    EXPECT_TRUE(r.texts().empty()) << testing::PrintToString(r.texts());
}
