/*
 * Drives the functions that build and extend a viewer job file, an XML list of NC-Job groups with
 * jobs inside. In the basic flow writeLumetraLx creates the file from a template and a first
 * header, and appends then extend it. The result is checked through the count and name queries, by
 * loading the XML, or by its raw text. The folder given to setMachineFolder stays in force after
 * the call, so the tests that set it empty it again at their end.
 */
#include <gtest/gtest.h>
#include "qx/xml.h"
#include "qxMill/headerKeys.h"
#include "qxMill/lumetra.h"
#include "qxMill/lumetraLx.h"
#include "fileSizeLimit.h"
#include "tempFolder.h"

namespace {

qx::configSet header(int id, const char16_t* name, const qx::string& toolpath) {
    qx::configSet h;
    h.setValue(u"*JOBID", id);
    h.setValue(u"*MOD_NAME", qx::string(name));
    h.setValue(qxmill::headerKeys::toolpathFile, toolpath);
    h.setValue(qxmill::headerKeys::ncFolder, qx::string(u"/nc/out"));
    return h;
}

const char* templ = "<LumetraJobList><Machine name=\"M\">M.mdf</Machine><Mdf>/pp/Mdf</Mdf></LumetraJobList>";

} // namespace

TEST(lumetraLx, writesAppendsAndCounts) {
    tempFolder t;
    qx::file tf = t.file("template.xml", templ), lx = t.file("blank.lx");
    qxmill::writeLumetraLx(header(1, u"Crown", t.q() + u"/jobs/j1.pof"), tf, lx);
    // The flag decides where the job goes: false adds it to the last NC-Job group, true opens a
    // new one. Three jobs therefore make two groups, and the name filter matches whole names, so
    // "Crown" does not count "Crown_2".
    qxmill::appendJobToLumetraLx(header(2, u"Crown", t.q() + u"/jobs/j2.pof"), tf, lx, false, -1);
    qxmill::appendJobToLumetraLx(header(3, u"Crown_2", t.q() + u"/jobs/j3.pof"), tf, lx, true, -1);
    EXPECT_EQ(qxmill::getNrOfExistingJobsInLumetraLx(lx, u""), 2);
    EXPECT_EQ(qxmill::getNrOfExistingJobsInLumetraLx(lx, u"Crown"), 1);
    EXPECT_EQ(qxmill::getLastNCJobNameInLumetraLx(lx), u"Crown_2");
    EXPECT_EQ(qxmill::getNrOfExistingJobsInLumetraLx(t.file("none.lx"), u""), 0);

    // The template's own machine comes first, so the added one gets index 1. That index is passed
    // to the next append and ends up in the group's machine attribute.
    int m = qxmill::appendMachineInLumetraLx(lx, t.file("cut/Cut.mdf"));
    EXPECT_EQ(m, 1);
    qxmill::appendJobToLumetraLx(header(4, u"Crown_cut", u""), tf, lx, true, m);

    auto doc = qx::xmlDocument::createXmlDocument();
    doc->load(lx);
    auto ncJobs = doc->children();
    std::vector<qx::refPtr<qx::xmlNode>> groups;
    for (auto& c : ncJobs)
        if (c->name() == u"NC-Job") groups.push_back(c);
    ASSERT_EQ(groups.size(), 3u);
    auto jobs = groups[0]->getFirstChildNode(u"Jobs")->children();
    ASSERT_EQ(jobs.size(), 2u);
    qx::string name, url, machine;
    jobs[1]->getAttribute(u"name", name);
    jobs[1]->getAttribute(u"url", url);
    // The name is joined from job number and module name, and the toolpath is stored relative to
    // the folder of the job file.
    EXPECT_EQ(name, u"2: Crown");
    EXPECT_EQ(url, u"jobs/j2.pof");
    groups[2]->getAttribute(u"machine", machine);
    EXPECT_EQ(machine, u"1");
    bool sawPath = false;
    for (auto& p : groups[1]->children()) {
        qx::string n;
        if (p->getAttribute(u"name", n) && n == u"ncDefaultPath") sawPath = p->text() == u"/nc/out";
    }
    EXPECT_TRUE(sawPath);
}

TEST(lumetraLx, setsTheMachineAndFindsDefinitions) {
    tempFolder t;
    qx::file tf = t.file("template.xml", templ), lx = t.file("blank.lx");
    qxmill::writeLumetraLx(header(1, u"A", u""), tf, lx);
    // One path fills three places: the base name goes to the name attribute, the file name to the
    // Machine text and the folder to Mdf. The definition file is not created here, so it need not
    // exist.
    qxmill::setMachineInLumetraLx(lx, qx::file(t.q() + u"/defs/Travon_Left.mdf"));
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->load(lx);
    qx::string n;
    doc->getFirstChildNode(u"Machine")->getAttribute(u"name", n);
    EXPECT_EQ(n, u"Travon_Left");
    EXPECT_EQ(doc->getFirstChildNode(u"Machine")->text(), u"Travon_Left.mdf");
    EXPECT_EQ(doc->getFirstChildNode(u"Mdf")->text(), t.q() + u"/defs");

    qxmill::setMachineFolder(qx::directory(t.q()));
    t.file("Cut.mdf", "");
    qx::file found;
    EXPECT_TRUE(qxmill::getMdfByName(u"Cut", found));
    EXPECT_EQ(found.fullName(), t.q() + u"/Cut.mdf");
    EXPECT_FALSE(qxmill::getMdfByName(u"Other", found));
    EXPECT_FALSE(qxmill::getMdfByName(u"", found));
    // Without this reset, later tests would look for definitions in this test's folder.
    qxmill::setMachineFolder(qx::directory());
}

// A machine name from the post-processor's settings that holds a folder finds nothing, though
// the file it points at exists.
TEST(lumetraLx, machineNamesWithAFolderFindNothing) {
    tempFolder t;
    t.write("Mdf/sub/Cut.mdf", "");
    t.write("Outside.mdf", "");
    t.write("Mdf/Cut.mdf", "");
    qxmill::setMachineFolder(qx::directory(t.q() + u"/Mdf"));
    const qx::string names[] = {u"../Outside", u"..\\Outside", u"sub/Cut", u"sub\\Cut", t.q() + u"/Outside"};
    for (const qx::string& name : names) {
        // The preset path shows that a refused name leaves the output argument alone.
        qx::file found(t.q() + u"/kept.mdf");
        EXPECT_FALSE(qxmill::getMdfByName(name, found)) << name.toUtf8();
        EXPECT_EQ(found.fullName(), t.q() + u"/kept.mdf");
    }
    qx::file found;
    // The plain name is found, so the refusals above do not come from a wrongly set folder.
    EXPECT_TRUE(qxmill::getMdfByName(u"Cut", found));
    qxmill::setMachineFolder(qx::directory());
}

// A rewrite that cannot be finished (a full disk) leaves the viewer job file as it was.
TEST(lumetraLx, aFailedRewriteKeepsTheFile) {
    tempFolder t;
    qx::file tf = t.file("template.xml", templ), lx = t.file("blank.lx");
    qxmill::writeLumetraLx(header(1, u"Crown", t.q() + u"/jobs/j1.pof"), tf, lx);
    qxmill::appendJobToLumetraLx(header(2, u"Crown_2", t.q() + u"/jobs/j2.pof"), tf, lx, true, -1);
    const std::string before = t.read("blank.lx");
    {
        // Eight bytes more than the present size is too little for a third group, so the write
        // breaks off. The limit ends with the block, so the same append can succeed afterwards.
        fileSizeLimit full(before.size() + 8);
        EXPECT_THROW(qxmill::appendJobToLumetraLx(header(3, u"Crown_3", u""), tf, lx, true, -1), qx::exception);
    }
    EXPECT_EQ(t.read("blank.lx"), before);
    EXPECT_EQ(qxmill::getNrOfExistingJobsInLumetraLx(lx, u""), 2);
    qxmill::appendJobToLumetraLx(header(3, u"Crown_3", u""), tf, lx, true, -1);
    EXPECT_EQ(qxmill::getNrOfExistingJobsInLumetraLx(lx, u""), 3);
}

TEST(lumetraLx, brokenFilesThrow) {
    tempFolder t;
    qx::file bad = t.file("bad.lx", "<LumetraJobList><NC-Job>");
    EXPECT_THROW(qxmill::getNrOfExistingJobsInLumetraLx(bad, u""), qx::exception);
    EXPECT_THROW(qxmill::writeLumetraLx(qx::configSet(), t.file("missing.xml"), t.file("x.lx")), qx::exception);
}

TEST(lumetraLx, aFileChangedByAnotherWriterIsReadAgain) {
    tempFolder t;
    qx::file tf = t.file("template.xml", templ), lx = t.file("blank.lx");
    qxmill::writeLumetraLx(header(1, u"AAAA", t.q() + u"/jobs/j1.pof"), tf, lx);
    EXPECT_EQ(qxmill::getLastNCJobNameInLumetraLx(lx), u"AAAA");
    // Rewritten outside at once with the same length: the new content counts.
    std::string bytes = t.read("blank.lx");
    // The loop ends because the replacement does not contain the searched text. The length stays
    // equal, so a check on file size alone would miss the change.
    for (size_t at = bytes.find("AAAA"); at != std::string::npos; at = bytes.find("AAAA")) bytes.replace(at, 4, "BBBB");
    t.write("blank.lx", bytes);
    EXPECT_EQ(qxmill::getLastNCJobNameInLumetraLx(lx), u"BBBB");
    // The append has to start from the outside content: one BBBB group plus the new one.
    qxmill::appendJobToLumetraLx(header(2, u"C", u""), tf, lx, true, -1);
    EXPECT_EQ(qxmill::getNrOfExistingJobsInLumetraLx(lx, u"BBBB"), 1);
    EXPECT_EQ(qxmill::getNrOfExistingJobsInLumetraLx(lx, u""), 2);
    // A change that failed half-way is not kept: the file as written before stays the truth.
    t.write("blank.lx", "<LumetraJobList><NC-Job>");
    EXPECT_THROW(qxmill::appendJobToLumetraLx(header(3, u"D", u""), tf, lx, true, -1), qx::exception);
    // The count must not come from an earlier good read, which would give 2.
    EXPECT_THROW(qxmill::getNrOfExistingJobsInLumetraLx(lx, u""), qx::exception);
}

// The one-read append gives the file the count-then-append calls give, and tells the count.
TEST(lumetraLx, appendFromOneReadMatchesCountThenAppend) {
    tempFolder t;
    qx::file tf = t.file("template.xml", templ);
    struct step {
        int id;
        bool newJob;
        int expectedCount;  // what the one-read form is told
    } steps[] = {{1, false, 0}, {2, false, 1}, {3, true, 1}, {4, false, 2}, {5, true, 2}};
    const qx::file viaCalls = t.file("calls.lx"), viaOneRead = t.file("one.lx");
    for (const step& s : steps) {
        qx::configSet h = header(s.id, u"Crown", t.q() + u"/jobs/j.pof");
        const int n = qxmill::getNrOfExistingJobsInLumetraLx(viaCalls, u"");
        const bool fresh = s.newJob || n == 0;
        qx::configSet named = h;
        // Only a job that opens a group gets a number: the first step opens one since the count is
        // 0, and the third, with one group present, becomes Crown_2.
        if (fresh) named.setValue(u"*MOD_NAME", u"Crown_" + qx::toString(static_cast<long long>(n + 1)));
        qxmill::appendJobToLumetraLx(named, tf, viaCalls, fresh, -1);

        int told = -1;
        // The callback receives the group count, may rename the job before it is written, and its
        // return value takes the place of the flag.
        qxmill::appendJobToLumetraLx(h, tf, viaOneRead, [&](int count, qx::configSet& job) {
            told = count;
            const bool opens = s.newJob || count == 0;
            if (opens) job.setValue(u"*MOD_NAME", u"Crown_" + qx::toString(static_cast<long long>(count + 1)));
            return opens;
        }, -1);
        EXPECT_EQ(told, s.expectedCount) << s.id;
        // Comparing after each step names the step where the two files first differ.
        EXPECT_EQ(t.read("one.lx"), t.read("calls.lx")) << s.id;
    }
    // A file that is no viewer job file is refused, and left as it was.
    t.write("one.lx", "<LumetraJobList><NC-Job>");
    bool asked = false;
    qx::configSet job;
    // The flag stays false only if reading fails before the callback is run.
    EXPECT_THROW(qxmill::appendJobToLumetraLx(job, tf, viaOneRead,
                                              [&](int, qx::configSet&) { return asked = true; }, -1),
                 qx::exception);
    EXPECT_FALSE(asked);
    EXPECT_EQ(t.read("one.lx"), "<LumetraJobList><NC-Job>");
}

// Each job's rewrite writes what reading the file and adding the job writes: a job without an
// NC folder has an empty "ncDefaultPath", which reads back as an empty element.
TEST(lumetraLx, rewritesWriteWhatTheFileReadsAs) {
    tempFolder t;
    qx::file tf = t.file("template.xml", templ), lx = t.file("blank.lx");
    qx::configSet first = header(1, u"A", u"");
    first.setValue(qxmill::headerKeys::ncFolder, qx::string());
    qxmill::writeLumetraLx(first, tf, lx);
    EXPECT_NE(t.read("blank.lx").find("<Property name=\"ncDefaultPath\"></Property>"), std::string::npos);
    qxmill::appendJobToLumetraLx(header(2, u"B", u""), tf, lx, true, -1);
    // The changed spelling of the empty element shows that the append wrote what it had read, not
    // the tree left from the first write.
    EXPECT_NE(t.read("blank.lx").find("<Property name=\"ncDefaultPath\" />"), std::string::npos) << t.read("blank.lx");
}
