/*
 * Checks how calculation output gathers header values and finished jobs, and the in-memory
 * contexts that feed it. A job comes with a header file and a post-processor file; their values
 * are merged, the job is recorded, and collectInfoData later turns the recorded jobs into XML, one
 * part for each model. The tests call initialize before they hand over files or jobs, and the
 * stock context passed there is also the source of the output extension. The last test runs one
 * table of file pairs through jobHeader and through the output class, so the two have to agree.
 */
#include <gtest/gtest.h>
#include "qxDental/calcOutBase.h"
#include "qxDental/memoryContexts.h"
#include "qxMill/headerKeys.h"
#include "qxMill/pofFile.h"
#include "tempFolder.h"

namespace {

// The base class alone, made concrete.
class bareOutput : public qxdental::calcOutBase, public qx::refObj {
public:
    // Fixed answers that hold no state, just enough to create an object, so the results in these
    // tests come from the base class.
    int interfaceVersion() const override { return 2; }
    qx::string displayName() const override { return u"bare"; }
    qx::string moduleName() const override { return u"bare"; }
    bool isAvailable() const override { return true; }
    qx::refPtr<qx::iRefObj> parameters() const override { return {}; }
    bool canStartCalculation(const qx::refPtr<qxdental::iModelContext>&, qx::iMessageTarget*) override { return true; }
    void outputLocation(qx::directory&, qx::string&) override {}
};

// Sets only the name and the folder. The file name, "modelName", is left to the tests that need
// it, so its absence can be tested too.
qx::refPtr<qxdental::memoryModelContext> model(const char16_t* name, const qx::string& path) {
    qx::refPtr<qxdental::memoryModelContext> m(new qxdental::memoryModelContext);
    m->properties().set(u"name", qx::genericValue(qx::string(name)));
    m->properties().set(u"modelpath", qx::genericValue(path));
    return m;
}

} // namespace

TEST(memoryContexts, propertiesIgnoreCase) {
    qx::refPtr<qxdental::memoryModelContext> m = model(u"A", u"/x/a.stl");
    EXPECT_EQ(m->propertyText(u"modelPath"), u"/x/a.stl");
    EXPECT_EQ(m->propertyText(u"MODELPATH"), u"/x/a.stl");
    EXPECT_EQ(m->propertyText(u"other"), u"");
    m->meshesWritten();
    EXPECT_EQ(m->exportCount(), 1);

    qx::refPtr<qxdental::memoryStockContext> s(new qxdental::memoryStockContext);
    // Written in lower case and read back in mixed case: the stock context ignores case just as
    // the model context does.
    s->setProperty(u"lastncoutputfolder", qx::string(u"/nc"));
    EXPECT_EQ(s->propertyText(u"LastNcOutputFolder"), u"/nc");
    ASSERT_EQ(s->written().size(), 1u);
    // The second value, 12, comes back as the id from magazineEntry; slot 5 was never set and must
    // answer false.
    s->setMagazineSlot(4, {1, 12, u"Ball 2", 1.0, 30.0, 100.0});
    std::vector<int> pos;
    s->magazinePositions(pos);
    EXPECT_EQ(pos, std::vector<int>{4});
    bool present = true;
    int type = 0, id = 0;
    qx::string name;
    double r = 0, l = 0, life = 0;
    EXPECT_TRUE(s->magazineEntry(4, present, type, id, name, r, l, life));
    EXPECT_EQ(id, 12);
    EXPECT_FALSE(s->magazineEntry(5, present, type, id, name, r, l, life));
}

TEST(calcOutBase, headerValuesJobsAndInfo) {
    tempFolder t;
    qx::configSet cfg, call;
    cfg.setValue(u"*MOD_NAME", qx::string(u"FromPof"));
    cfg.setValue(u"*JOBID", 3);
    // Only the post-processor file carries this key, so whether a job counts as cut depends on
    // that file being given.
    cfg.setValue(qxmill::headerKeys::cutJob, 1);
    qxmill::pofFile::write(t.file("j.pof"), cfg, call, {});
    // Shares *MOD_NAME with the post-processor file but has no *JOBID. One merged set can thus
    // show both rules: the header file wins, and the other file fills the gaps.
    qx::file headerFile = t.file("j.cfg", "# header\n*MOD_NAME Crown\n*NC_IDX 2\n");

    qx::refPtr<bareOutput> out(new bareOutput);
    ASSERT_TRUE(out->initialize(qx::configSet(), {}, nullptr));
    qx::configSet h;
    ASSERT_TRUE(out->getCfgSet(headerFile, t.file("j.pof"), h));
    qx::string name;
    h.getValue(u"*MOD_NAME", name);
    EXPECT_EQ(name, u"Crown");
    int id = 0;
    EXPECT_TRUE(h.getValue(u"*JOBID", id));
    EXPECT_EQ(id, 3);
    qx::configSet none;
    // Neither file has been written, so there are no values and the answer is false.
    EXPECT_FALSE(out->getCfgSet(t.file("a"), t.file("b"), none));

    // "modelPath" names the model's folder, "modelName" its file.
    auto m = model(u"Molar", t.q() + u"/parts");
    m->properties().set(u"modelName", qx::genericValue(qx::string(u"molar.stl")));
    qxmill::jobStatistics st(1, 2, 3, 4, 5);
    EXPECT_TRUE(out->handleSuccessfulJobCalculation(m, {}, headerFile, t.file("j.pof"), nullptr, &st));
    // The same model again, without a post-processor file or statistics: the job is still
    // accepted, but not as a cut one.
    EXPECT_TRUE(out->handleSuccessfulJobCalculation(m, {}, headerFile, qx::file(), nullptr, nullptr));
    // With neither file present the job is refused and not recorded, which is why two jobs are
    // counted below and not three.
    EXPECT_FALSE(out->handleSuccessfulJobCalculation(m, {}, t.file("x"), t.file("y"), nullptr, nullptr));
    ASSERT_EQ(out->jobs().size(), 2u);
    EXPECT_TRUE(out->jobs()[0].cut);
    // The tool id is the fifth constructor argument of the statistics.
    EXPECT_EQ(out->jobs()[0].statistics.toolID(), 5);
    EXPECT_EQ(out->jobs()[0].jobFile.fullName(), t.q() + u"/j.pof");
    EXPECT_FALSE(out->jobs()[1].cut);

    auto doc = qx::xmlDocument::createXmlDocument();
    out->collectInfoData(doc);
    auto parts = doc->getFirstChildNode(u"parts");
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->children().size(), 1u); // one model, two jobs
    auto part = parts->children()[0];
    EXPECT_EQ(part->getFirstChildNode(u"filefolder")->text(), t.q() + u"/parts");
    EXPECT_EQ(part->getFirstChildNode(u"filename")->text(), u"molar.stl");
    EXPECT_TRUE(doc->getFirstChildNode(u"user"));

    // A model without a folder or a file name lists only what it has.
    qx::refPtr<bareOutput> bare(new bareOutput);
    ASSERT_TRUE(bare->initialize(qx::configSet(), {}, nullptr));
    // The folder is empty and no file name is set. The part must then leave out both nodes, not
    // write them empty.
    bare->handleSuccessfulJobCalculation(model(u"Pin", qx::string()), {}, headerFile, qx::file(), nullptr, nullptr);
    auto doc2 = qx::xmlDocument::createXmlDocument();
    bare->collectInfoData(doc2);
    auto lone = doc2->getFirstChildNode(u"parts")->getFirstChildNode(u"part");
    ASSERT_TRUE(lone);
    EXPECT_EQ(lone->getFirstChildNode(u"name")->text(), u"Pin");
    EXPECT_FALSE(lone->getFirstChildNode(u"filefolder"));
    EXPECT_FALSE(lone->getFirstChildNode(u"filename"));
}

TEST(calcOutBase, outputExtensionFromThePostprocessor) {
    tempFolder t;
    // The extension is reached in two steps: the stock names the call file, and that names S.zva,
    // which holds "nc1".
    t.file("S.zva", "\"extension\" := \"nc1\"\n");
    qx::refPtr<qxdental::memoryStockContext> s(new qxdental::memoryStockContext);
    s->setPostprocessorCallFile(t.file("call.pcf", "zvafile := S.zva\n"));
    qx::refPtr<bareOutput> out(new bareOutput);
    qx::string ext = u"old";
    // Before initialize there is no stock to ask. The call fails and also clears the old text, so
    // a caller cannot take a stale extension for a result.
    EXPECT_FALSE(out->getLumetraPPOutputExtension(ext, nullptr));
    EXPECT_EQ(ext, u"");
    out->initialize(qx::configSet(), {s}, nullptr);
    EXPECT_TRUE(out->getLumetraPPOutputExtension(ext, nullptr));
    EXPECT_EQ(ext, u"nc1");
}

// A job's files read once: which of them count, and the header values they give, the header
// file (all its sections folded) winning over the post-processor file.
TEST(calcOutBase, jobHeaderFromTheTwoFiles) {
    tempFolder t;
    t.file("one.cfg", "# header\n*MOD_NAME Crown\n*NC_IDX 2\n");
    // Two sections set the same key; folded in order, the later one wins and gives B.
    t.file("two.cfg", "[a]\n*MOD_NAME A\n[b]\n*MOD_NAME B\n");
    t.file("cfg.pof", "[cfg 1]\n*MOD_NAME := FromPof\n*JOBID := 3\n");
    // The key has no asterisk and is in lower case, yet it must be found as *MOD_NAME.
    t.file("call.pof", "[call 1]\nmod_name := Called\n");
    t.file("moves.pof", "[moves 1]\nG0 := 0 0 0\n");
    // found tells whether one of the files counts for the job, values whether they give header
    // values. The two differ for moves.pof, which exists but has only a moves section.
    struct row {
        const char* header;
        const char* call;
        bool found, values;
        const char16_t* name;
        bool jobIdFromPof;
    } rows[] = {
        {"one.cfg", "cfg.pof", true, true, u"Crown", true},
        {"two.cfg", "", true, true, u"B", false},
        {"none.cfg", "call.pof", true, true, u"Called", false},
        {"none.cfg", "moves.pof", true, false, u"", false},
        {"", "cfg.pof", true, true, u"FromPof", true},
        {"none.cfg", "none.pof", false, false, u"", false},
        {"", "", false, false, u"", false},
    };
    for (const row& r : rows) {
        // An empty name stands for no file given, a default qx::file, whereas "none.cfg" is a path
        // at which nothing exists. Both have to be handled alike.
        const qx::file h = *r.header ? t.file(r.header) : qx::file(), c = *r.call ? t.file(r.call) : qx::file();
        const qxdental::jobHeader read(h, c);
        EXPECT_EQ(read.found(), r.found) << r.header << " " << r.call;
        qx::configSet values;
        EXPECT_EQ(read.values(values), r.values) << r.header << " " << r.call;
        qx::string name;
        values.getValue(u"*MOD_NAME", name);
        EXPECT_EQ(name, r.name) << r.header << " " << r.call;
        EXPECT_EQ(values.contains(u"*JOBID"), r.jobIdFromPof) << r.header << " " << r.call;

        qx::refPtr<bareOutput> out(new bareOutput);
        ASSERT_TRUE(out->initialize(qx::configSet(), {}, nullptr));
        qx::configSet viaCall;
        EXPECT_EQ(out->getCfgSet(h, c, viaCall), r.values);
        ASSERT_EQ(viaCall.size(), values.size());
        // Compared entry by entry, so the order of the keys has to agree as well as their values.
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(viaCall.entries()[i].first, values.entries()[i].first);
            EXPECT_EQ(viaCall.text(i), values.text(i));
        }
        // Follows found and not values: a job with only moves.pof is accepted although getCfgSet
        // answers false for it. The model is null here and must not matter.
        EXPECT_EQ(out->handleSuccessfulJobCalculation({}, {}, h, c, nullptr, nullptr), r.found);
    }
}
