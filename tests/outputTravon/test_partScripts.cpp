// The NC information file and the part event script run once per part of it.
#include <gtest/gtest.h>
#include "calculation.h"
#include "ncOutput/partScripts.h"
#include "qx/xml.h"

namespace {

// Splits at each '\n' and drops every '\r', so "a\r\nb" gives {"a", "b"}. A last line without a
// line end is kept, a final '\n' adds no empty entry, and an empty text gives an empty list.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (char ch : text) {
        if (ch == '\n') {
            out.push_back(line);
            line.clear();
        } else if (ch != '\r') {
            line += ch;
        }
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

} // namespace

// Three jobs with a model each go through a whole calculation, and the script throws an error at
// the second. The test holds the effects apart: the script runs end there, but the information
// file still lists all three parts and the calculation still ends as a success.
TEST(partScripts, aFailingSecondPartEndsTheRuns) {
    calculation c;
    c.set(u"ppoutname", u"Job[NCIDX 2]");
    c.set(u"ppoutcreateinfo", u"true");
    c.set(u"appconfigLoadPath", u16(c.base));
    // The script writes its log line before it looks at the name, so the failing part leaves a
    // line too. A missing line for "c.stl" can then only mean that its run never started.
    c.set(u"partnceventscript",
          u"{ file_appendtextline(strcat(getglobalvar(scriptbasepath), \"/log.txt\"), "
          u"strcat(file_name(getparameter(par_partfile)), \"|\", getparameter(par_ncfile))); "
          u"if(isequal<string>(file_name(getparameter(par_partfile)), \"b.stl\"), throwerror(\"part b failed\")) }");
    ASSERT_TRUE(c.start());
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        c.write("parts/" + std::string(names[i]) + ".stl", "solid\nendsolid\n");
        c.job(i + 1, "Finish", "0 0 1", "Slot 1", "0",
              makeModel(u"P", u16(c.at("parts")), u16(std::string(names[i]) + ".stl")));
    }
    c.end();

    // The information file drops the index token; the scripts' NC file keeps it.
    auto info = qx::xmlDocument::createXmlDocument();
    info->load(qx::file(u16(c.out("Job.xml"))));
    EXPECT_EQ(info->name(), u"qxNcInfo");
    EXPECT_EQ(info->getFirstChildNode(u"parts")->children(u"part").size(), 3u);
    const std::string nc = c.out("Job[NCIDX 2].nc");
    // Two lines, not three: "a.stl" ran through, "b.stl" was logged and then failed, and "c.stl"
    // was not run.
    EXPECT_EQ(lines(c.read("log.txt")), (std::vector<std::string>{"a.stl|" + nc, "b.stl|" + nc}));

    std::vector<std::string> errors;
    for (auto& m : c.rec.of(100))
        if (m.level == 2) errors.push_back(m.text);
    // This has to stop the test, because errors[0] and errors.back() below are undefined on an
    // empty list.
    ASSERT_GE(errors.size(), 2u);
    // rfind with position 0 can match only at the start, which makes it a prefix test. The first
    // message is the heading, the ones after it are indented by three blanks, and the script's own
    // error text comes last.
    EXPECT_EQ(errors[0].rfind("Error executing script", 0), 0u) << errors[0];
    for (size_t i = 1; i < errors.size(); ++i) EXPECT_EQ(errors[i].rfind("   ", 0), 0u) << errors[i];
    EXPECT_NE(errors.back().find("part b failed"), std::string::npos);
    EXPECT_TRUE(c.said("*** Postprocessing successfully done."));
}

// The log shows whether the script ran and which base path it saw. A missing script or a missing
// base path key means no run, while an empty base path is a valid setting and logs "[]".
TEST(partScripts, scriptAndBasePathSettings) {
    struct row {
        const char* what;
        bool script;
        const char16_t* base; // null: the key is missing
        std::vector<std::string> log;
    } rows[] = {
        {"no script", false, u"/b", {}},
        {"no base path", true, nullptr, {}},
        {"an empty base path", true, u"", {"[]"}},
        {"a base path", true, u"/b", {"[/b]"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        calculation c;
        // The log's full path is written into the script text, since the base path is what the
        // rows vary.
        if (r.script)
            c.set(u"partnceventscript", u16("file_appendtextline(\"" + c.at("log.txt") +
                                            "\", strcat(\"[\", getglobalvar(scriptbasepath), \"]\"))"));
        if (r.base) c.set(u"appconfigLoadPath", r.base);
        ASSERT_TRUE(c.start());
        c.job(1, "Finish", "0 0 1");
        // Drops what the start and the job have sent, so the check for no messages covers only the
        // call below.
        c.rec.sent.clear();
        c.plugin->writeNcInfoAndRunPartScripts(&c.rec);
        EXPECT_TRUE(qx::file(u16(c.out("Job.xml"))).exists());
        EXPECT_EQ(lines(c.read("log.txt")), r.log);
        EXPECT_TRUE(c.rec.sent.empty());
    }
}

// A return ends its own part's run, not the next part's.
TEST(partScripts, aReturnEndsOnlyItsOwnPartsRun) {
    tempFolder t;
    recorder rec;
    auto root = qx::xmlDocument::createXmlDocument();
    auto parts = root->createChildNode(u"parts");
    // A part needs no more than these two children here; the script gets folder and name joined as
    // par_partfile.
    for (const char16_t* name : {u"a.stl", u"b.stl", u"c.stl"}) {
        auto part = parts->createChildNode(u"part");
        part->createChildNode(u"filefolder")->setText(t.q());
        part->createChildNode(u"filename")->setText(name);
    }
    const std::string log = "\"" + t.at("log.txt") + "\"";
    const qx::string script = u16("{ strcat(\"x\", \"y\"); file_appendtextline(" + log +
                                  ", file_name(getparameter(par_partfile))); return(\"done\"); file_appendtextline(" +
                                  log + ", \"not reached\") }");
    ncout::runPartScripts(*root, script, u"", qx::file(t.q() + u"/n.nc"), &rec);
    EXPECT_TRUE(rec.sent.empty());
    EXPECT_EQ(lines(t.read("log.txt")), (std::vector<std::string>{"a.stl", "b.stl", "c.stl"}));
}

TEST(partScripts, partsWithoutFilesAndParseErrors) {
    tempFolder t;
    recorder rec;
    auto root = qx::xmlDocument::createXmlDocument();
    auto parts = root->createChildNode(u"parts");
    parts->createChildNode(u"part")->createChildNode(u"filename")->setText(u"no folder.stl");
    auto other = parts->createChildNode(u"PART");
    other->createChildNode(u"filefolder")->setText(t.q());
    other->createChildNode(u"filename")->setText(u"x.stl");
    parts->createChildNode(u"item")->createChildNode(u"filefolder")->setText(t.q());
    // Logs the whole path without file_name, so the expected line also proves that folder and name
    // were joined.
    const qx::string script = u16("file_appendtextline(\"" + t.at("log.txt") + "\", getparameter(par_partfile))");
    ncout::runPartScripts(*root, script, u"", qx::file(t.q() + u"/n.nc"), &rec);
    EXPECT_EQ(lines(t.read("log.txt")), std::vector<std::string>{t.at("x.stl")}); // "part" in any case
    EXPECT_TRUE(rec.sent.empty());

    // Without parts the script is parsed (and its error sent) but never run.
    auto empty = qx::xmlDocument::createXmlDocument();
    // The call breaks off after its bracket. As there is no part to run it for, the error can only
    // come from parsing.
    ncout::runPartScripts(*empty, u"strcat(", u"", qx::file(t.q() + u"/n.nc"), &rec);
    ASSERT_FALSE(rec.sent.empty());
    EXPECT_EQ(rec.sent[0].level, 2);
    rec.sent.clear();
    ncout::runPartScripts(*empty, script, u"", qx::file(t.q() + u"/n.nc"), &rec);
    // The one line is left from the first call above; a valid script without parts adds none.
    EXPECT_EQ(lines(t.read("log.txt")).size(), 1u);
}
