/*
 * Checks the steps that get jobs ready for their spindles, and the search for NC files already in
 * an output folder. Job names get their running index, and machine definition templates are copied
 * to the working folder with their post-processor path pointing at the template folder. The path
 * rewriting is tested first on lines in memory and then through the copy on disk, which depends on
 * it.
 */
#include <gtest/gtest.h>
#include <fstream>
#include "jobNames.h"
#include "machineDefinition.h"
#include "ncOutput/ncFiles.h"
#include "recorder.h"
#include "tempFolder.h"

namespace {

// Reads in binary mode, so line ends reach the comparison unchanged. A file that cannot be opened
// gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

} // namespace

// The index is the placeholder's number plus the count: 10 and 2 give "Crown12". A name without a
// placeholder starts from 1 and gets a suffix, so a count of 2 gives "Crown_3"; at count 0 it
// stays as it is and no index is set.
TEST(jobNames, indexesAndSuffixes) {
    struct row {
        const char16_t* name; // null: no "*MOD_NAME"
        int count;
        const char16_t* result;
        const char16_t* index; // null: not set
    } rows[] = {
        {u"Crown[NCIDX 10]", 2, u"Crown12", u"12"}, {u"Crown", 2, u"Crown_3", u"3"},
        {u"Crown", 0, u"Crown", nullptr},          {u"Crown[NCIDX]", 0, u"Crown1", u"1"},
        {u"A[NCIDX 2]B[NCIDX 2]", 1, u"A3B3", u"3"}, {nullptr, 1, u"_2", u"2"},
    };
    for (const row& r : rows) {
        qx::configSet h;
        if (r.name) h.setValue(u"*MOD_NAME", qx::string(r.name));
        travon::nameJob(r.count, h);
        qx::string name, index;
        h.getValue(u"*MOD_NAME", name);
        EXPECT_EQ(name, r.result);
        // The return value tells whether the key exists, which keeps a missing index apart from an
        // empty one.
        EXPECT_EQ(h.getValue(u"*NC_IDX", index), r.index != nullptr);
        if (r.index) {
            EXPECT_EQ(index, r.index);
        }
    }
}

// The key and the file name stay, the folder is replaced, and whatever follows the closing quote
// is dropped. A line counts only if its key is "postprocessor" and its path has a folder and ends
// in ".zva"; others stay untouched and give false.
TEST(machineDefinition, postprocessorLinesPointAtTheTemplateFolder) {
    const qx::directory folder(u"/pp/Travon_POST_Left");
    struct row {
        const char16_t* in;
        const char16_t* out;
        bool found = true;
    } rows[] = {
        {u"  \"postprocessor\" := \"C:\\PP\\old\\S.zva\"", u"  \"postprocessor\" := \"/pp/Travon_POST_Left/S.zva\""},
        {u"\"postprocessor\":=\"C:\\x\\S.zva\" ; comment", u"\"postprocessor\":=\"/pp/Travon_POST_Left/S.zva\""},
        {u"\"postprocessor\" := \"C:\\x\\S.zvb\"", u"\"postprocessor\" := \"C:\\x\\S.zvb\"", false},
        {u"\"postprocessor\" := \"S.zva\"", u"\"postprocessor\" := \"S.zva\"", false}, // no folder, no match
        {u"\"machine\" := \"C:\\x\\S.zva\"", u"\"machine\" := \"C:\\x\\S.zva\"", false},
        {u"\"postprocessor\" := \"C:\\$1\\€.zva\"", u"\"postprocessor\" := \"/pp/Travon_POST_Left/€.zva\""},
    };
    for (const row& r : rows) {
        std::vector<qx::string> lines{r.in};
        bool found = travon::rewritePostprocessorLines(lines, folder);
        EXPECT_EQ(lines[0], r.out) << qx::string(r.in).toUtf8();
        EXPECT_EQ(found, r.found) << qx::string(r.in).toUtf8();
    }
    // Every line that fits is rewritten, not just the first, and the one between stays as it is.
    std::vector<qx::string> two{u"\"postprocessor\" := \"C:\\a\\A.zva\"", u"x", u"\"postprocessor\" := \"C:\\b\\B.zva\""};
    EXPECT_TRUE(travon::rewritePostprocessorLines(two, folder));
    EXPECT_EQ(two[0], u"\"postprocessor\" := \"/pp/Travon_POST_Left/A.zva\"");
    EXPECT_EQ(two[1], u"x");
    EXPECT_EQ(two[2], u"\"postprocessor\" := \"/pp/Travon_POST_Left/B.zva\"");

    // Long lines of a broken template: read through, the one that fits rewritten.
    const qx::string many(300000, u'a'), blanks(300000, u' ');
    std::vector<qx::string> longLines{u"\"postprocessor\" := \"C:\\" + many + u"\\S.zva\"",
                                      blanks + u"\"postprocessor\" := \"" + many,
                                      u"\"postprocessor\" := \"C:\\x\\" + many + u".zva\""};
    EXPECT_TRUE(travon::rewritePostprocessorLines(longLines, folder));
    EXPECT_EQ(longLines[0], u"\"postprocessor\" := \"/pp/Travon_POST_Left/S.zva\"");
    // The second line has no closing quote and so must keep its full length: the blanks, the 20
    // characters of the key up to the opening quote, and the long name.
    EXPECT_EQ(longLines[1].size(), blanks.size() + 20 + many.size());
    EXPECT_EQ(longLines[2], u"\"postprocessor\" := \"/pp/Travon_POST_Left/" + many + u".zva\"");

    // A line of many keys without a folder, the last one whole: each key's path is searched
    // within itself, so the line is read through once, and the whole key is what remains.
    qx::string keys;
    while (keys.size() < 300000) keys += u"\"postprocessor\" := \"x";
    std::vector<qx::string> manyKeys{keys + u"\"postprocessor\" := \"C:\\x\\S.zva\""};
    EXPECT_TRUE(travon::rewritePostprocessorLines(manyKeys, folder));
    EXPECT_EQ(manyKeys[0], u"\"postprocessor\" := \"/pp/Travon_POST_Left/S.zva\"");
}

TEST(machineDefinition, templatesAreCopiedIntoTheWorkingFolder) {
    tempFolder t;
    qx::directory tf(t.q() + u"/Travon_POST_Left"), work(t.q() + u"/TempNC");
    tf.create();
    work.create();
    // The template has "\r\n" line ends and a remark after the path; the copy is expected with
    // "\n" and without the remark.
    t.file("Travon_POST_Left/Travon_Left.mdf", "; machine\r\n  \"postprocessor\" := \"C:\\PP\\S.zva\" ; old\r\nend\r\n");
    recorder r;
    travon::prepareMachineDefinition(tf, u"Travon_Left", work, &r);
    EXPECT_TRUE(r.sent.empty());
    EXPECT_EQ(slurp(t.at("TempNC/Travon_Left.mdf")),
              "; machine\n  \"postprocessor\" := \"" + t.at("Travon_POST_Left/S.zva") + "\"\nend\n");

    // A template without a post-processor line and one that does not exist each send one message,
    // so the two calls share the recorder and are told apart by order.
    t.file("Travon_POST_Left/Travon_Right.mdf", "\xE9 no line\n"); // Windows-1252, no post-processor
    travon::prepareMachineDefinition(tf, u"Travon_Right", work, &r);
    travon::prepareMachineDefinition(tf, u"Travon_Middle", work, &r);
    ASSERT_EQ(r.sent.size(), 2u);
    EXPECT_EQ(r.sent[0].text, "MDF template file error. No postprocessor found");
    EXPECT_EQ(r.sent[1].text.rfind("Travon MDF template file not found ", 0), 0u);
    // The template with the error must leave no copy behind in the working folder.
    EXPECT_FALSE(qx::file(work, u"Travon_Right.mdf").exists());
}

// Files are added step by step, so each check shows what the newest ones change. A missing folder
// counts as having no NC files.
TEST(ncFiles, onlyTheOutputsOwnFilesCount) {
    tempFolder t;
    const qx::directory out(t.q());
    EXPECT_FALSE(ncout::ncFilesExist(qx::directory(t.q() + u"/missing"), u"T", u"nc"));
    EXPECT_FALSE(ncout::ncFilesExist(out, u"T[NCIDX 2]", u"nc"));
    t.file("T.calcxml", "");
    t.file("T.xml", "");
    t.file("Other.nc", "");
    EXPECT_FALSE(ncout::ncFilesExist(out, u"T[NCIDX 2]", u"nc"));
    // An empty extension accepts NC files of any kind, but "T.calcxml" and "T.xml" still don't
    // count.
    EXPECT_FALSE(ncout::ncFilesExist(out, u"T", u""));
    // The index placeholder stands for a number, so "T3" belongs to "T[NCIDX 2]", and the
    // extension matches in either case. The plain name "T" with an empty extension finds this file
    // too.
    t.file("T3.NC", "");
    EXPECT_TRUE(ncout::ncFilesExist(out, u"T[NCIDX 2]", u"nc"));
    EXPECT_FALSE(ncout::ncFilesExist(out, u"T", u"h"));
    EXPECT_TRUE(ncout::ncFilesExist(out, u"T", u""));
}
