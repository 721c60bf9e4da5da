// Part creation, pontic positions, the load entry with its error, and the plug-in's binding.
#include <gtest/gtest.h>
#include "caseFolder.h"
#include "loaderError.h"
#include "partFields.h"
#include "plugin.h"

using namespace qxdental;

namespace {

// One triangle from nine coordinates, corner by corner: (0,0,0), (1,0,0), (0,1,0). Its single
// patch tells a mesh read from an extra file apart from the part's own square, which has two.
const std::string kTri = meshbytes::binaryStl({{0, 0, 0, 1, 0, 0, 0, 1, 0}});

// The fields the part got from its file.
qx::string text(const part& p, const char16_t* field) { return readTextField(p, field); }

// What a failed call left behind, copied out of the exception. Both members stay empty when
// nothing was thrown, so a test must check the chain's size before it indexes into it.
struct loadFault {
    std::string file;                // the loader error's File
    std::vector<std::string> chain;  // outermost first
};

// Runs the callable and turns a loader error into plain UTF-8 text while the exception is still
// alive. Any other exception type passes through and fails the test. The File parameter is read
// without a check, so the error has to carry one.
template <class F>
loadFault faultOf(F&& f) {
    loadFault r;
    try {
        f();
    } catch (const yorvPartLoaderError& e) {
        r.file = e.message().params().find(u"File")->toUtf8();
        for (const qx::string& l : e.chain()) r.chain.push_back(l.toUtf8());
    }
    return r;
}

// Shares its stem with the case.STL and case.stl parts that the two oversize tests write into the
// same folder.
const std::string kFullDenture = "case.constructioninfo";

// Puts tooth 11 ahead of the elements under test, so the rows differ in the mesh file names they
// list and not in their teeth.
std::string oversizeEntry(const std::string& stl, const std::string& inner) {
    return caseFolder::entry(stl, caseFolder::teeth({"11"}) + inner);
}

// Leaves the other options at their defaults, so a difference between two rows comes from this one
// switch.
loadOptions withFlag(bool on) {
    loadOptions o;
    o.fullDentureHandling = on;
    return o;
}

} // namespace

TEST(CreatePart, FieldsFromTheFile) {
    caseFolder c;
    // A construction info without entries: the fields checked below have to come from the STL's
    // name and folder.
    c.ci("crown.constructioninfo", "");
    auto loader = newLoader();
    qx::refPtr<part> p = loader->load(u16(c.write("Crown.stl", caseFolder::squareStl())), loadOptions());
    ASSERT_TRUE(p);
    EXPECT_EQ(text(*p, u"modelfile"), u"Crown.stl");
    EXPECT_EQ(text(*p, u"reffile"), u"Crown.stl");
    // The name is the file name without its extension, with the capital letter kept: Crown.stl
    // gives Crown, not crown.
    EXPECT_EQ(text(*p, u"name"), u"Crown");
    EXPECT_EQ(p->get(u"modelpath").ptr<qx::directory>()->fullName(), c.q());
    EXPECT_EQ(p->mesh()->nrOfPatches(), 2u);
    // Two triangles bring six corners in the STL. The two corners on the shared diagonal are
    // merged, which leaves 6 - 2 = 4 points.
    EXPECT_EQ(p->mesh()->nrOfPoints(), 4u);  // welded
    EXPECT_TRUE(p->additionalMeshes().empty());
    // The loader is still alive here, so a count of 1 shows that it keeps no reference of its own
    // to the part it returned.
    EXPECT_EQ(p->refCount(), 1);
}

// Checks which extra meshes a full denture part gets for each mix of file names in its entry, in
// which order, and which of them start out visible. An oversize base counts only together with its
// teeth file; otherwise the oversize teeth are used if they are named.
TEST(CreatePart, OversizeMeshes) {
    const std::string base = "<FilenameAdditionalFullDentureOversizeSurfaceBase>Base.stl"
                             "</FilenameAdditionalFullDentureOversizeSurfaceBase>";
    const std::string teeth = "<FilenameAdditionalFullDentureSurfaceTeeth>teeth.stl"
                              "</FilenameAdditionalFullDentureSurfaceTeeth>";
    const std::string oversizeTeeth = "<FilenameAdditionalFullDentureOversizeSurfaceTeeth>big.stl"
                                      "</FilenameAdditionalFullDentureOversizeSurfaceTeeth>";
    // One mix of file names with the expected outcome. The roles are compared in order, so the
    // offset mesh has to come before the teeth.
    struct row {
        const char* what;
        std::string inner;
        // Goes into fullDentureHandling. The last row repeats the first row's file names with the
        // flag off and expects no extra mesh at all.
        bool flag;
        std::vector<std::string> roles;  // additional meshes in order
        std::vector<std::string> visible;
    };
    const row rows[] = {
        {"base and teeth", base + teeth, true, {"offset", "teeth"}, {"teeth"}},
        {"both kinds: the base wins", base + teeth + oversizeTeeth, true, {"offset", "teeth"}, {"teeth"}},
        {"oversize teeth", oversizeTeeth, true, {"offset"}, {"offset"}},
        {"base without its teeth: the teeth routine applies", base + oversizeTeeth, true, {"offset"}, {"offset"}},
        {"base without its teeth alone", base, true, {}, {}},
        {"options flag off", base + teeth, false, {}, {}},
    };
    for (const row& r : rows) {
        caseFolder c;
        c.ci(kFullDenture, oversizeEntry("Case.stl", r.inner));
        // All three files exist in each row, so a role that is absent from the result was not
        // chosen; it cannot be a file that failed to open.
        c.write("Base.stl", kTri);
        c.write("teeth.stl", kTri);
        c.write("big.stl", kTri);
        auto loader = newLoader();
        // The entry names Case.stl: the match ignores case.
        qx::refPtr<part> p = loader->load(u16(c.write("case.STL", caseFolder::squareStl())), withFlag(r.flag));
        ASSERT_TRUE(p) << r.what;
        std::vector<std::string> roles, visible;
        for (const auto& a : p->additionalMeshes()) {
            roles.push_back(a->name.toUtf8());
            // One patch shows that the mesh was read from a one-triangle file and is not a copy of
            // the part's square.
            EXPECT_EQ(a->mesh->nrOfPatches(), 1u) << r.what;
            EXPECT_TRUE(a->file1.empty() && a->file2.empty()) << r.what;
        }
        for (const auto& v : p->visibleAdditionalMeshes()) visible.push_back(v.toUtf8());
        EXPECT_EQ(roles, r.roles) << r.what;
        EXPECT_EQ(visible, r.visible) << r.what;
        // The role check above does not stop the test, so the size is tested before indexing. The
        // file names matter in the row with both kinds: big.stl must not have taken the place of
        // Base.stl.
        if (roles.size() == 2) {
            EXPECT_EQ(p->additionalMeshes()[0]->fileName, u"Base.stl");
            EXPECT_EQ(p->additionalMeshes()[1]->fileName, u"teeth.stl");
        }
    }
}

// An oversize file that cannot be used fails the whole load instead of giving a part without that
// mesh. The outer error names the STL, and its cause names the file from the construction info.
TEST(CreatePart, MissingOrOutsideOversizeFilesFailWithTheirName) {
    struct row {
        const char* what;
        const char* name;  // the oversize teeth file the construction info names
        // A leading slash marks a name that is reported with the case folder in front; the other
        // names are expected exactly as the construction info has them.
        const char* reported;
    };
    const row rows[] = {
        {"missing file", "gone.stl", "/gone.stl"},
        {"folder part", "sub/big.stl", "sub/big.stl"},
        {"backslash folder", "..\\outside.stl", "..\\outside.stl"},
        {"dot dot", "..", ".."},
        {"empty", "", ""},
    };
    for (const row& r : rows) {
        caseFolder c;
        // This file does exist, so the "folder part" row fails because of the folder in the name
        // and not because the file is missing.
        c.write("sub/big.stl", kTri);
        c.ci(kFullDenture, oversizeEntry("case.stl",
                                         std::string("<FilenameAdditionalFullDentureOversizeSurfaceTeeth>") + r.name +
                                             "</FilenameAdditionalFullDentureOversizeSurfaceTeeth>"));
        const std::string stl = c.write("case.stl", caseFolder::squareStl());
        auto loader = newLoader();
        const loadFault f = faultOf([&] { loader->load(u16(stl), withFlag(true)); });
        EXPECT_EQ(f.file, stl) << r.what;
        // Stops the row here, because the next check reads index 1.
        ASSERT_EQ(f.chain.size(), 2u) << r.what;
        // "/gone.stl" becomes the case path plus "/gone.stl", while "sub/big.stl" stays as it is.
        // For the empty name the first character is the terminating zero, so nothing is put in
        // front and the message has two spaces after "File".
        const std::string reported = *r.reported == '/' ? c.path + r.reported : r.reported;
        EXPECT_EQ(f.chain[1], "File " + reported + " not found!") << r.what;
    }
}

// A position is added when all three coordinates are finite numbers. One bad or missing coordinate
// drops the whole position; no zero is filled in for it.
TEST(CreatePart, PonticPositions) {
    struct row {
        const char* what;
        const char* stl;
        const char* center;
        bool added;
    };
    const row rows[] = {
        {"numbers", "c_11.stl", "<x>1</x><y>2</y><z>3</z>", true},
        {"x is NaN", "c_11.stl", "<x>nan</x><y>2</y><z>3</z>", false},
        {"y is infinite", "c_11.stl", "<x>1</x><y>inf</y><z>3</z>", false},
        {"z missing", "c_11.stl", "<x>1</x><y>2</y>", false},
        {"y not a number", "c_11.stl", "<x>1</x><y>b</y><z>3</z>", false},
        {"overpress adds none", "c_11_overpress.stl", "<x>1</x><y>2</y><z>3</z>", false},
    };
    for (const row& r : rows) {
        caseFolder c;
        auto loader = newLoader();
        // The steps of a load are run by hand here: the file has to be set before createPart, and
        // the part has to exist before positions can be added to it.
        loader->setFile(c.stl(r.stl));
        qx::refPtr<part> p;
        loader->createPart(p, 0, false);
        // The document's root is the Tooth element itself, which is what loadPonticPositions is
        // given as its node.
        auto doc = qx::xmlDocument::createXmlDocument();
        const std::string xml = std::string("<Tooth><Center>") + r.center + "</Center></Tooth>";
        doc->load(xml.data(), xml.size());
        loader->loadPonticPositions(doc->root(), p);
        // Has to stop the test on a mismatch, since the next check reads the first position.
        ASSERT_EQ(p->ponticPositions().size(), r.added ? 1u : 0u) << r.what;
        if (r.added) {
            EXPECT_EQ(p->ponticPositions()[0]->position(), qxGeo::point3d(1, 2, 3));
        }
    }
}

// Typed reads throw when the field is absent or not set, in both directions: a part has no
// polyline to read, and a prep line has no name.
TEST(FieldAccess, TypedReadsFailWithoutACause) {
    caseFolder c;
    auto loader = newLoader();
    loader->setFile(c.stl("c_11.stl"));
    qx::refPtr<part> p;
    loader->createPart(p, 0, false);
    EXPECT_THROW(readPoly(*p), fieldReadFailure);
    EXPECT_THROW(readPartType(*p), fieldReadFailure);  // not set yet
    setPartType(*p, partType(2, 1, u""));
    // 4098 is 2 + 1 * 4096, so both numbers passed to partType above show up in the code that is
    // read back.
    EXPECT_EQ(readPartType(*p).code(), 4098);
    p->set(u"intendedcolor", qx::genericValue(qx::string(u"A2")), 0, false);
    auto line = prepLine::create(qx::makeShared<qxGeo::polyline3d>(), false);
    EXPECT_TRUE(readPoly(*line));
    EXPECT_THROW(readTextField(*line, u"name"), fieldReadFailure);

    uint32_t word = 0;
    // Setting is cumulative: 1 + 8 + 16 = 25, and no call disturbs the bits set before it.
    for (uint32_t m : {1u, 8u, 16u}) setFlag(word, m, true);
    EXPECT_EQ(word, 25u);
    // A mask may hold several bits: 9 is 8 + 1, so one call clears both and 25 - 9 = 16 remains.
    setFlag(word, 9, false);
    EXPECT_EQ(word, 16u);
}

TEST(Load, ErrorNamesTheStlAndKeepsTheCause) {
    caseFolder c;
    c.ci("case.constructioninfo", "");
    // The text ends after the first of three vertices, inside an open facet, so reading the mesh
    // fails although the file exists.
    const std::string stl = c.write("case_11.stl", "solid x\n facet normal 0 0 1\n outer loop\n vertex 0 0 0\n");
    auto loader = newLoader();
    const loadFault f = faultOf([&] { loader->load(u16(stl), loadOptions()); });
    EXPECT_EQ(f.file, stl);
    // At least two, not exactly two: further causes may follow below the reading error, and just
    // the first two texts are fixed.
    ASSERT_GE(f.chain.size(), 2u);
    EXPECT_EQ(f.chain[0], "Error loading part from file " + stl + "!");
    EXPECT_EQ(f.chain[1], "Error reading file " + stl);
    // The failed load keeps its state; the next one starts over and empties it.
    EXPECT_EQ(loader->file().fullName(), u16(stl));
    // Replaces the broken file under the same path, so the same loader can be asked again and any
    // difference comes from the content.
    c.write("case_11.stl", caseFolder::squareStl());
    EXPECT_TRUE(loader->load(u16(stl), withFlag(true)));
    EXPECT_TRUE(loader->file().empty());
    EXPECT_FALSE(loader->constructionInfo());
    EXPECT_TRUE(loader->toothNumbers().empty());
}

// Callers that know just qx::fileException must still catch a loader error and be able to ask it
// for its cause.
TEST(Load, ErrorIsAFileExceptionOfTheUtilityFamily) {
    caseFolder c;
    c.ci("case.constructioninfo", "<broken");
    const std::string stl = c.write("case_11.stl", caseFolder::squareStl());
    auto loader = newLoader();
    // A construction info that does not parse: the cause is the XML reader's failure.
    try {
        loader->load(u16(stl), withFlag(true));
        // Without this line a load that succeeds would skip the handler and the test would pass
        // without checking anything.
        FAIL() << "no error";
    } catch (const qx::fileException& e) {
        // The handler catches by the base type, so the cast is what proves that the loader's own
        // error type arrived.
        EXPECT_NE(dynamic_cast<const yorvPartLoaderError*>(&e), nullptr);
        ASSERT_NE(e.cause(), nullptr);
    }
}

// Follows the plug-in's count of live loaders: two are created, and unloading is refused until
// both have been released.
TEST(Binding, CountsAndCanUnloadOverALife) {
    calvora::plugin<iPartLoader> plugin(LOADER_EXOCAD, "createLoader");
    EXPECT_TRUE(plugin.canUnload());
    qx::refPtr<iPartLoader> a = plugin.create();
    EXPECT_EQ(a->interfaceVersion(), 1);
    // Creation hands over one reference, so releasing a frees that loader and the count can fall.
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_FALSE(plugin.canUnload());
    qx::refPtr<iPartLoader> b = plugin.create();
    // One of two loaders is gone; b still runs code from the library, so it must stay loaded.
    plugin.release(a);
    EXPECT_FALSE(plugin.canUnload());
    // A path that does not exist gives an empty part and no exception, unlike a file that exists
    // but cannot be read.
    EXPECT_FALSE(b->load(u"/nonexistent/case_11.stl", loadOptions()));
    plugin.release(b);
    EXPECT_TRUE(plugin.canUnload());
    plugin.unload();
}

// The host keeps an imported part and unloads the loader once canUnload says yes; the part's
// values were made by the loader and are released later.
TEST(Binding, APartOutlivesItsUnloadedLoader) {
    caseFolder c;
    c.ci("crown.constructioninfo", "");
    const std::string stl = c.write("Crown.stl", caseFolder::squareStl());
    // Declared outside the block so that it lives on after the plug-in object and the loader are
    // gone.
    qx::refPtr<part> p;
    {
        calvora::plugin<iPartLoader> plugin(LOADER_EXOCAD, "createLoader");
        qx::refPtr<iPartLoader> loader = plugin.create();
        p = loader->load(u16(stl), loadOptions());
        ASSERT_TRUE(p);
        // The loader goes first: it has to be released before the library that holds its code is
        // unloaded.
        plugin.release(loader);
        plugin.unload();
    }
    EXPECT_EQ(text(*p, u"name"), u"Crown");
    EXPECT_EQ(p->get(u"modelpath").ptr<qx::directory>()->fullName(), c.q());
    // Destroys the part and its values after the unload, inside the test body. This would crash if
    // their cleanup still needed code from the unloaded library.
    p.reset();
}
