// Base transformations, order data from the project file, partial dentures.
#include <gtest/gtest.h>
#include <filesystem>
#include "caseFolder.h"
#include "library.h"
#include "partFields.h"
#include "qxDentalpart/partType.h"
#include "qxGeo/geoException.h"
#include "realdata.h"

using namespace qxdental;

namespace {

// A part over a box from (0, 0, 0) to (4, 2, 1), or without triangles.
qx::refPtr<part> boxPart(bool withMesh = true) {
    // The box's centre is (2, 1, 0.5), away from the origin, so a missing centring step shows.
    // Without triangles the part still gets a mesh object, an empty one.
    auto m = qx::makeShared<qxGeo::mesh3d>();
    if (withMesh) {
        for (const auto& p : {qxGeo::point3d(0, 0, 0), {4, 0, 0}, {4, 2, 0}, {0, 2, 1}}) m->addPoint(p);
        m->addPatch({{0, 1, 2}});
        m->addPatch({{0, 2, 3}});
    }
    return part::create(m, 0);
}

void addLine(part& p, int type, const qxGeo::vector3d& direction) {
    auto pl = qx::makeShared<qxGeo::polyline3d>(std::vector<qxGeo::point3d>{{0, 0, 0}, {1, 0, 0}});
    auto l = prepLine::create(qx::const_sharedPtr<qxGeo::polyline3d>(pl));
    l->setPreparationType(type);
    l->setInsertionDirection(direction);
    p.addPrepLine(l);
}

void addChannel(part& p, const qxGeo::vector3d& axis) {
    auto c = screwChannel::create();
    c->setMainAxis(axis);
    p.addScrewChannel(c);
}

// The axis the base transformation turns into +z, and the centre of the mesh's box after it.
qxGeo::vector3d upAxisOf(const part& p) { return p.baseTransformation().inverse() * qxGeo::vector3d(0, 0, 1); }
// Moves a copy, so the part's own mesh stays as it is, and takes the box after the move: the
// axis-parallel box of turned triangles is not in general the turned box.
qxGeo::point3d boxCentreAfter(const part& p) {
    qxGeo::mesh3d m = *p.mesh();
    m.transformBy(p.baseTransformation());
    return m.boundingBox().center();
}

} // namespace

TEST(BaseTransformation, FromAxes) {
    const qxGeo::vector3d z(0, 0, 1), x(1, 0, 0), y(0, 1, 0);
    struct row {
        const char* what;
        std::vector<qxGeo::vector3d> channels;
        std::vector<std::pair<int, qxGeo::vector3d>> lines;
        qxGeo::vector3d axis;
    };
    // Screw channels decide when they agree; otherwise the lines do, with their insertion
    // directions reversed, so -x gives the axis +x. Lines of type 32 alone leave Z, and type 8
    // gives way to a line of type 1. Of three lines, two that agree win over the other: x * -2
    // first and x * -1 third give 2x. Without agreement the directions are added.
    const row rows[] = {
        {"nothing: Z", {}, {}, z},
        {"one channel wins over lines", {x}, {{1, y * -1.0}}, x},
        {"two agreeing channels", {x, x}, {}, x},
        {"disagreeing channels: the lines decide", {x, y}, {{1, z * -1.0}}, z},
        {"only thimble lines: Z", {}, {{32, x}, {32, y}}, z},
        {"only emergence lines: their reversed sum", {}, {{8, x * -1.0}, {8, y * -1.0}}, (x + y).normalized()},
        {"one listed direction", {}, {{1, x * -1.0}, {8, y * -1.0}}, x},
        {"third equals first: the first", {}, {{1, x * -2.0}, {1, y * -1.0}, {1, x * -1.0}}, x * 2.0},
        {"all different: the sum", {}, {{1, x * -1.0}, {1, y * -1.0}, {1, z * -1.0}}, (x + y + z).normalized()},
        // A line without insertion direction agrees with no other line, whatever the signs of
        // the other's components (its angle to a null vector came out 0 or 180 degrees by them).
        {"a line without direction first: the other's", {}, {{1, {}}, {1, {0.3, 0, -1}}}, {-0.3, 0, 1}},
        {"a line without direction between two: the sum", {}, {{1, x}, {1, {}}, {1, y}}, (x + y) * -1.0},
    };
    for (const row& r : rows) {
        auto p = boxPart();
        for (const auto& a : r.channels) addChannel(*p, a);
        for (const auto& [type, d] : r.lines) addLine(*p, type, d);
        auto loader = newLoader();
        loader->setBaseTransformationFromAxes(p);
        // Both sides are normalised, so only the direction is compared: the 2x of a row passes as
        // x.
        EXPECT_TRUE(upAxisOf(*p).normalized().isEqualTo(r.axis.normalized(), 1e-9)) << r.what;
        EXPECT_TRUE(boxCentreAfter(*p).asVector().isEqualTo({0, 0, 0}, 1e-9)) << r.what;
    }
    // Without a mesh there is nothing to centre: the frame alone.
    auto bare = boxPart(false);
    addChannel(*bare, x);
    newLoader()->setBaseTransformationFromAxes(bare);
    EXPECT_TRUE(bare->baseTransformation().isEqualTo(qxGeo::matrix3d().setFromArbitraryAxis(x).inverse(), 1e-12));
}

TEST(BaseTransformation, OverpressAndTelescopeAxes) {
    auto loader = newLoader();
    const auto a = element("<Tooth>" + vec("AxisOverpress", 1, 0, 0) + vec("Axis", 0, 1, 0) + "</Tooth>");
    const auto b = element("<Tooth>" + vec("Axis", 0, 1, 0) + "</Tooth>");
    const auto none = element("<Tooth/>");
    auto p = boxPart();
    // The first tooth has both axes and "AxisOverpress" wins over "Axis"; the tooth without either
    // adds nothing, so the result is x alone.
    loader->setBaseTransformationOverpress(p, {a, none});
    EXPECT_TRUE(upAxisOf(*p).isEqualTo({1, 0, 0}, 1e-9));
    // The second tooth falls back to "Axis", and the two are summed: x + y, normalised. The part
    // still carries the transformation of the call before, which the new one replaces instead of
    // adding to it.
    loader->setBaseTransformationOverpress(p, {a, b});
    EXPECT_TRUE(upAxisOf(*p).isEqualTo(qxGeo::vector3d(1, 1, 0).normalized(), 1e-9));
    loader->setBaseTransformationTelescope(p, {a});  // no "AxisTelescope": "Axis"
    EXPECT_TRUE(upAxisOf(*p).isEqualTo({0, 1, 0}, 1e-9));
    const auto up = element("<Tooth>" + vec("AxisTelescope", 0, 2, 0) + "</Tooth>");
    const auto down = element("<Tooth>" + vec("AxisTelescope", 0, -2, 0) + "</Tooth>");
    // Two opposite axes cancel, (0, 2, 0) + (0, -2, 0) = 0, and the frame falls back to Z.
    loader->setBaseTransformationTelescope(p, {up, down});
    EXPECT_TRUE(upAxisOf(*p).isEqualTo({0, 0, 1}, 1e-9));
    EXPECT_TRUE(boxCentreAfter(*p).asVector().isEqualTo({0, 0, 0}, 1e-9));
    // An axis element without "y" and "z" is an error and does not count as a missing axis, so
    // there is no fall-back to Z.
    EXPECT_THROW(loader->setBaseTransformationTelescope(p, {element("<T><AxisTelescope><x>1</x></AxisTelescope></T>")}),
                 qx::missingXMLNodeError);
}

namespace {

std::string identity(const char* name, const std::string& extra = "") {
    std::string s = std::string("<") + name + ">";
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const std::string c = std::string("_").append(std::to_string(i)).append(std::to_string(j));
            s += "<" + c + ">" + (i == j ? "1" : "0") + "</" + c + ">";
        }
    return s + extra + "</" + name + ">";
}

// The plug-in as the host loads it, from a folder of its own with the preform file beside it
// or in "../config". Loaded before any test runs: a plug-in stays mapped once loaded, and of two
// modules of one name the first loaded is the one found.
caseFolder& preformHome() {
    // Both statics are set up on the first call and kept: the folder must exist before the lambda
    // copies the plug-in into it, and the copy and the load happen once, however often the
    // function is called.
    static caseFolder c;
    static const calvora::flatLibrary plugin = [] {
        std::filesystem::create_directories(c.at("plugins"));
        std::filesystem::copy_file(LOADER_EXOCAD, c.at("plugins/loaderExocad.so"));
        return calvora::flatLibrary(c.at("plugins/loaderExocad.so"));
    }();
    return c;
}
const caseFolder& gPreformHomeAtStart = preformHome();

// Leaves one preform file in place: both possible ones are removed first, and removing a file that
// is not there is no error. The file stays when the object goes, until the next setup replaces it.
struct preformSetup {
    caseFolder& c = preformHome();
    preformSetup(const std::string& ini, bool inConfig) {
        std::filesystem::remove(c.at("config/cvPartTrafoPreform.ini"));
        std::filesystem::remove(c.at("plugins/cvPartTrafoPreform.ini"));
        c.write(inConfig ? "config/cvPartTrafoPreform.ini" : "plugins/cvPartTrafoPreform.ini", ini);
    }
};

qxGeo::matrix3d preform(const std::string& toothInner) {
    auto p = boxPart();
    newLoader()->setBaseTransformationPreform(p, {element("<Tooth>" + toothInner + "</Tooth>")});
    return p->baseTransformation();
}

} // namespace

TEST(BaseTransformation, Preform) {
    // A rotation has seven parts: a point on the axis, the axis, and the angle in degrees. crownB
    // has rot3 but no rot1 or rot2: gaps in the numbering do not stop the reading.
    const std::string ini =
        "[crownA]\nrot1=0,0,0,0,0,1,90\nrot2=0,0,0,1,0,0\nmoveY=3\n"
        "[crownB]\nmoveX=bad\nrot3=1,0,0,0,0,1,180\n";
    for (bool inConfig : {false, true}) {
        preformSetup s(ini, inConfig);
        ASSERT_EQ(partLoaderExocad::preformFile().fullName(),
                  u16(s.c.at(inConfig ? "config/cvPartTrafoPreform.ini" : "plugins/cvPartTrafoPreform.ini")));
        // T R3 R2 R1 S^-1 M^-1: "rot2" with six parts is ignored, rot1 turns x into y, then moveY.
        const qxGeo::matrix3d a = preform("<Number>14</Number>" + identity("MatrixPreform") +
                                          "<PreformIdentifier>crownA</PreformIdentifier>");
        // (1, 0, 0) turns to (0, 1, 0) and then moves to (0, 4, 0); moving before turning would
        // give (-3, 1, 0).
        EXPECT_TRUE((a * qxGeo::point3d(1, 0, 0)).asVector().isEqualTo({0, 4, 0}, 1e-12)) << inConfig;
        // Half a turn about the z line through (1, 0, 0); the bad move is 0.
        const qxGeo::matrix3d b = preform(identity("MatrixPreform") + "<PreformIdentifier>crownB</PreformIdentifier>");
        EXPECT_TRUE((b * qxGeo::point3d(0, 0, 0)).asVector().isEqualTo({2, 0, 0}, 1e-12)) << inConfig;
        // A section the file lacks changes nothing.
        EXPECT_TRUE(preform(identity("MatrixPreform") + "<PreformIdentifier>crownC</PreformIdentifier>")
                        .isEqualTo(qxGeo::matrix3d(), 1e-12));
    }
    {
        // "nan" and "inf" are malformed: that rotation is the identity, that move 0, and the rest
        // of the section applies. An axis too long or too short to square is still an axis.
        preformSetup s("[nanAngle]\nrot1=0,0,0,0,0,1,nan\nmoveY=3\n[infPoint]\nrot1=inf,0,0,0,0,1,90\nmoveY=3\n"
                       "[infAxis]\nrot1=0,0,0,0,0,-inf,90\nmoveY=3\n[nanMove]\nmoveX=nan\nmoveY=3\n"
                       "[infMove]\nmoveX=-inf\nmoveY=3\n[longAxis]\nrot1=0,0,0,0,0,1e200,90\n"
                       "[shortAxis]\nrot1=0,0,0,0,0,1e-200,90\n",
                       false);
        // Where (1, 0, 0) ends tells which steps ran: (1, 3, 0) is the move in y without a
        // rotation, (0, 1, 0) the quarter turn. The square of 1e200 overflows a double and that of
        // 1e-200 becomes 0, so such an axis cannot be normalised through its squared length alone.
        for (const auto& [section, x] : {std::pair{"nanAngle", qxGeo::vector3d(1, 3, 0)}, {"infPoint", {1, 3, 0}},
                                         {"infAxis", {1, 3, 0}}, {"nanMove", {1, 3, 0}}, {"infMove", {1, 3, 0}},
                                         {"longAxis", {0, 1, 0}}, {"shortAxis", {0, 1, 0}}}) {
            const qxGeo::matrix3d m =
                preform(identity("MatrixPreform") + "<PreformIdentifier>" + section + "</PreformIdentifier>");
            EXPECT_TRUE((m * qxGeo::point3d(1, 0, 0)).asVector().isEqualTo(x, 1e-12)) << section;
        }
    }
    // Mirroring by the tooth's side, scale factors.
    const qxGeo::matrix3d mirrored = preform("<Number>24</Number>" + identity("MatrixPreform"));
    // Tooth 24 lies on the other side than the 14 above and flips the sign of y, so (1, 2, 3)
    // becomes (1, -2, 3).
    EXPECT_TRUE((mirrored * qxGeo::point3d(1, 2, 3)).asVector().isEqualTo({1, -2, 3}, 1e-12));
    EXPECT_TRUE(preform("<Number></Number>" + identity("MatrixPreform")).isEqualTo(qxGeo::matrix3d(), 0));
    for (const auto& [factor, expected] : {std::pair{"2", 2.0}, {"0.5", 0.5}}) {
        // The factor acts on the result as written: 2 enlarges (1, 1, 1) to (2, 2, 2), 0.5 shrinks
        // it to halves.
        const qxGeo::matrix3d m =
            preform(identity("MatrixPreform") + "<ScaleFactorPreform>" + factor + "</ScaleFactorPreform>");
        EXPECT_TRUE((m * qxGeo::point3d(1, 1, 1)).asVector().isEqualTo({expected, expected, expected}, 1e-12)) << factor;
    }
    // The first tooth with a matrix counts; none gives the identity.
    auto p = boxPart();
    // The first tooth has no matrix and is passed over; the second has one but no number, so it
    // gives the identity. Had the third, number 24, been taken, y would be mirrored.
    newLoader()->setBaseTransformationPreform(p, {element("<T/>"), element("<T>" + identity("MatrixPreform") + "</T>"),
                                                  element("<T><Number>24</Number>" + identity("MatrixPreform") + "</T>")});
    EXPECT_TRUE(p->baseTransformation().isEqualTo(qxGeo::matrix3d(), 0));
    newLoader()->setBaseTransformationPreform(p, {});
    EXPECT_TRUE(p->baseTransformation().isEqualTo(qxGeo::matrix3d(), 0));
}

TEST(BaseTransformation, PreformFaultsEndTheLoad) {
    // Unlike a malformed value in the preform file, which is passed over, a bad factor throws.
    // Zero, negative, not finite and empty texts count as bad just as "abc" does.
    for (const char* factor : {"abc", "0", "-2", "nan", "inf", ""}) {
        try {
            preform(identity("MatrixPreform") + "<ScaleFactorPreform>" + factor + "</ScaleFactorPreform>");
            ADD_FAILURE() << factor;
        } catch (const qx::invalidXMLNodeError& e) {
            EXPECT_EQ(*e.message().params().find(u"Node"), u"ScaleFactorPreform");
        }
    }
    std::string singular = identity("MatrixPreform");
    // The old and the new text are both twelve characters long, so the rest stays intact. With a
    // zero at _22 the third row is all zeros and the matrix has no inverse.
    singular.replace(singular.find("<_22>1</_22>"), 12, "<_22>0</_22>");
    EXPECT_THROW(preform(singular), qx::exception);
}

namespace {

// The constructor writes the files and creates the part but does not copy the metadata. A test can
// thus add a project file or change the order configuration before it calls copyProjectMetadata()
// itself. The folder is declared first and so is destroyed after the loader and the part.
struct metadataCase {
    caseFolder c;
    qx::refPtr<partLoaderExocad> loader = newLoader();
    qx::refPtr<part> p;
    metadataCase(const std::string& stl, const std::string& ciName, const std::string& root,
                 const std::string& entries) {
        c.file(ciName, "<?xml version=\"1.0\"?>\n<ConstructionInfo>" + root + "<ConstructionFileList>" + entries +
                           "</ConstructionFileList></ConstructionInfo>");
        loader->setFile(c.stl(stl));
        loader->createPart(p, 0, false);
    }
    std::string order(const char16_t* field) const {
        const qx::genericValue v = p->order()->get(field);
        return v.ptr<qx::string>() ? v.ptr<qx::string>()->toUtf8() : "(unset)";
    }
    std::vector<std::string> materials() const {
        std::vector<std::string> out;
        const qx::genericValue v = p->get(u"intendedmaterial");
        if (const auto* m = v.ptr<std::vector<qx::string>>())
            for (const qx::string& s : *m) out.push_back(s.toUtf8());
        return out;
    }
};

const std::string kRoot = "<SaveTime>2026-01-01</SaveTime><DesignGUID>g-1</DesignGUID><PracticeName>Lab</PracticeName>"
                          "<PracticeEmail>lab@x</PracticeEmail><PatientName>P</PatientName><Color>A2</Color>"
                          "<MaterialName>rootname</MaterialName><MaterialCode>RC</MaterialCode>"
                          "<ProductName>DentalCAD</ProductName><ScanDataPlugins><ScanDataPlugin>scanner"
                          "</ScanDataPlugin></ScanDataPlugins>";

} // namespace

TEST(ProjectMetadata, FromTheConstructionInfo) {
    // Both entries belong to the STL: names are compared without their folders, Windows ones
    // included. The second has a code but no name, so M2 replaces M1 while N1 stays.
    metadataCase m("case_11.stl", "case.constructioninfo.xml", kRoot,
                   caseFolder::entry("case_11.stl", caseFolder::teeth({"11", "12", "13"}) +
                                                        "<Material>M1</Material><MaterialName>N1</MaterialName>") +
                       caseFolder::entry("D:\\export\\case_11.stl", "<Material>M2</Material>"));
    m.loader->copyProjectMetadata(m.p);
    EXPECT_EQ(m.order(u"order"), "case.constructioninfo");
    EXPECT_EQ(m.order(u"teeth"), "11 12 13");
    EXPECT_EQ(m.order(u"creationdate"), "2026-01-01");
    EXPECT_EQ(m.order(u"orderid"), "g-1");
    EXPECT_EQ(m.order(u"practicename"), "Lab");
    EXPECT_EQ(m.order(u"practicecontact"), "lab@x");
    EXPECT_EQ(m.order(u"practiceid"), "(unset)");
    EXPECT_EQ(m.order(u"color"), "A2");
    EXPECT_EQ(m.order(u"cadsystem"), "DentalCAD");
    EXPECT_EQ(m.order(u"scansystem"), "scanner");
    EXPECT_EQ(m.order(u"cadmaterialcode"), "M2");  // the entries' last code, over the root's
    EXPECT_EQ(m.order(u"cadmaterialname"), "N1");
    EXPECT_EQ(m.materials(), (std::vector<std::string>{"N1", "M2"}));
}

TEST(ProjectMetadata, OrderObjectsFollowTheirClass) {
    // The set of fields is global and is taken when the part's order object is made, inside the
    // constructor below. It is reset before the copy, yet the object still has its one field,
    // "teeth", and takes nothing else from kRoot.
    orderData::configure({u"teeth"});
    metadataCase m("case_11.stl", "case.constructioninfo", kRoot, caseFolder::entry("case_11.stl", caseFolder::teeth({"11"})));
    orderData::configure(orderData::defaultFieldNames());
    m.loader->copyProjectMetadata(m.p);
    EXPECT_EQ(m.order(u"teeth"), "11");
    EXPECT_EQ(m.p->order()->values(u"", 0).size(), 1u);

    // With false no order object is made, so order() is null and the copy must cope with that.
    orderData::configure({}, false);
    metadataCase none("case_11.stl", "case.constructioninfo", kRoot, caseFolder::entry("case_11.stl", caseFolder::teeth({"11"})));
    orderData::configure(orderData::defaultFieldNames());
    EXPECT_FALSE(none.p->order());
    none.loader->copyProjectMetadata(none.p);
    // The list has its two places, name and code, both empty: the entry gives neither, and the
    // root's "rootname" and "RC" do not appear.
    EXPECT_EQ(none.materials(), (std::vector<std::string>{"", ""}));  // the part still gets its list
}

TEST(ProjectMetadata, RealProjectFile) {
    REALDATA_OR_SKIP("exocad");
    const std::string project = realdata::dir("exocad") + "/ds-platform_template.dentalProject.excerpt.xml";
    struct row {
        const char* tooth;
        const char* partType;  // of the entry
        std::string name, code, colour;
        std::vector<std::string> materials;
    };
    // Project values override the entry's in the order fields, while the material list keeps the
    // entry's pair and adds the project's behind it. Tooth 36 gets only a code from the project,
    // so its name stays "EntryName" and its list has three items. The shade "---" replaces the
    // root's A2.
    const row rows[] = {
        {"26", "crown", "지르코니아", "ZI", "---", {"EntryName", "EM", "지르코니아", "ZI"}},
        {"36", "abutment", "EntryName", "TI", "---", {"EntryName", "EM", "TI"}},
        {"14", "crown", "정상치", "Healthy", "A2", {"EntryName", "EM", "정상치", "Healthy"}},
    };
    for (const row& r : rows) {
        const std::string stl = std::string("case_") + r.tooth + ".stl";
        metadataCase m(stl, "case.constructionInfo", "<Color>A2</Color>",
                       caseFolder::entry(stl, caseFolder::teeth({r.tooth}) + "<PartType>" + r.partType +
                                                  "</PartType><Material>EM</Material><MaterialName>EntryName</MaterialName>"));
        // Has to come after the constructor, which sets up the folder, and before the copy, which
        // looks for the project file.
        std::filesystem::copy_file(project, m.c.at("case.dentalProject"));
        m.loader->copyProjectMetadata(m.p);
        EXPECT_EQ(m.order(u"cadmaterialname"), r.name) << r.tooth;
        EXPECT_EQ(m.order(u"cadmaterialcode"), r.code) << r.tooth;
        EXPECT_EQ(m.order(u"color"), r.colour) << r.tooth;
        EXPECT_EQ(m.materials(), r.materials) << r.tooth;
    }
}

TEST(ProjectMetadata, OverpressAndToothOrder) {
    // The entry lists 11 before 12, so tooth 11 decides, although the project file has 12 first
    // and then a tooth without a number. As the STL is an overpress, its overpress name and code
    // are used, not "plain".
    metadataCase m("case_11_overpress.stl", "case.constructioninfo", "<Color>A2</Color>",
                   caseFolder::entry("case_11_overpress.stl", caseFolder::teeth({"11", "12"})));
    m.c.write("case.dentalproject",
              "<Treatment><Teeth><Tooth><Number>12</Number><MaterialName>wrong</MaterialName></Tooth><Tooth/>"
              "<Tooth><Number>11</Number><MaterialName>plain</MaterialName><MaterialNameOverpress>press"
              "</MaterialNameOverpress><MaterialOverpress>PC</MaterialOverpress><Color>B1</Color></Tooth>"
              "</Teeth></Treatment>");
    m.loader->copyProjectMetadata(m.p);
    EXPECT_EQ(m.order(u"cadmaterialname"), "press");
    EXPECT_EQ(m.order(u"cadmaterialcode"), "PC");
    EXPECT_EQ(m.order(u"color"), "A2");  // an overpress keeps the root's shade
}

// The project file is named after the construction info without its last extension only:
// beside "case.constructioninfo.xml" it is "case.constructioninfo.dentalproject".
TEST(ProjectMetadata, ProjectFileBesideAnXmlConstructionInfo) {
    metadataCase m("case_11.stl", "case.constructioninfo.xml", "<Color>A2</Color>",
                   caseFolder::entry("case_11.stl", caseFolder::teeth({"11"})));
    // A decoy: its name lacks "constructioninfo", so its C1 must not show up. The B2 of the other
    // file also beats the root's A2.
    m.c.write("case.dentalproject", "<T><Teeth><Tooth><Number>11</Number><Color>C1</Color></Tooth></Teeth></T>");
    m.c.write("case.constructioninfo.dentalproject",
              "<T><Teeth><Tooth><Number>11</Number><Color>B2</Color></Tooth></Teeth></T>");
    m.loader->copyProjectMetadata(m.p);
    EXPECT_EQ(m.order(u"color"), "B2");
}

namespace {

std::string margin(int points) {
    std::string s = "<Margin>";
    for (int k = 0; k < points; ++k) s += vec("Vec3", k, k * k, 0);
    return s + "</Margin>";
}

std::string framework(const std::string& file, const std::string& inner) {
    return "<PartialFile><Filename>" + file + "</Filename>" + inner + "</PartialFile>";
}

} // namespace

TEST(PartialDentures, TheRoad) {
    const std::string stl = "case-lowerjaw-partialframework_cad.stl";
    // The empty reconstruction file and the empty milling entry are passed over, and the margin of
    // one point makes no line. The three-point margin gives the single line the rows expect, with
    // 4 points, one more than the XML has.
    const std::string used = "<UsedReconstructionFile/><UsedReconstructionFile>" + std::string(caseFolder::teeth({"34", "35"})) +
                             "<MillingInfos><MillingInfo/><MillingInfo>" + margin(1) + "</MillingInfo><MillingInfo>" +
                             margin(3) + "</MillingInfo></MillingInfos></UsedReconstructionFile>";
    struct row {
        const char* what;
        std::string frameworks;
        std::vector<uint16_t> extended;
        bool taken;
        int partType;
        size_t lines;
    };
    // The jaw follows from the tooth numbers, not from the file name: without numbers the
    // "lowerjaw" STL becomes type 16, upper. If the jaw's type is not configured as extended, the
    // part gets 4098, as in the second row. When no entry names the STL, the call returns false
    // and leaves the part without type and lines.
    const row rows[] = {
        {"lower jaw, extended types", framework(stl, vec("Axis", 0, 0, 1) + used), {15, 16}, true, 15, 1},
        {"lower jaw without extended types", framework(stl, used), {}, true, 4098, 1},
        {"the framework's own entry comes second", framework("other.stl", used) + framework(stl, used), {15}, true, 15, 1},
        {"no entry of the STL", framework("other.stl", used), {}, false, -1, 0},
        {"no tooth numbers: upper jaw", framework(stl, "<UsedReconstructionFile/>"), {16}, true, 16, 0},
    };
    for (const row& r : rows) {
        caseFolder c;
        c.write("Case.PartialInfo", "<PartialInfo><PartialFileList>" + r.frameworks + "</PartialFileList></PartialInfo>");
        partTypeSet::setExtendedParttypes(r.extended);
        auto loader = newLoader();
        loader->setFile(c.stl(stl));
        qx::refPtr<part> p;
        loader->createPart(p, 0, false);
        EXPECT_EQ(loader->loadPartialDenture(p), r.taken) << r.what;
        // The extended types are global: they are reset before the ASSERT below, which on failure
        // would leave the function and hand them on to later tests.
        partTypeSet::setExtendedParttypes({});
        const qx::genericValue t = p->get(u"parttype");
        EXPECT_EQ(t.ptr<partType>() ? int(t.ptr<partType>()->code()) : -1, r.partType) << r.what;
        ASSERT_EQ(p->prepLines().size(), r.lines) << r.what;
        if (r.lines) {
            EXPECT_EQ(p->prepLines()[0]->preparationType(), 1);
            EXPECT_EQ(readPoly(*p->prepLines()[0])->nrOfPoints(), 4u);
        }
    }
}

TEST(PartialDentures, AxisAndMaterials) {
    caseFolder c;
    const std::string stl = "case-upperjaw-partialframework_cad.stl";
    // The axis element is read in lower case too. The second entry names the STL by a Windows path
    // and still counts, and a margin of two points is enough for a line.
    c.write("case.partialinfo",
            "<PartialInfo><PartialFileList>" +
                framework(stl, vec("axis", 0, 0, 1) + "<Material>CoCr</Material><MaterialName>Cobalt</MaterialName>" +
                                   "<UsedReconstructionFile>" + caseFolder::teeth({"011"}) +
                                   "<MillingInfos><MillingInfo>" + margin(2) + "</MillingInfo></MillingInfos>" +
                                   "</UsedReconstructionFile>") +
                "<PartialFile><Filename>C:\\cases\\" + stl + "</Filename><Material>Ti</Material></PartialFile>" +
                "</PartialFileList></PartialInfo>");
    auto loader = newLoader();
    loader->setFile(c.stl(stl));
    qx::refPtr<part> p;
    loader->createPart(p, 0, false);
    ASSERT_TRUE(loader->loadPartialDenture(p));
    ASSERT_EQ(p->prepLines().size(), 1u);
    // The framework's axis (0, 0, 1) is stored reversed, as the insertion direction runs against
    // it.
    EXPECT_EQ(p->prepLines()[0]->insertionDirection(), qxGeo::vector3d(0, 0, -1));
    EXPECT_EQ(readPartType(*p).code(), 4098);  // "011" is no upper-jaw number: lower jaw, no extended types
    // The second entry's code replaces "CoCr"; it has no name, so "Cobalt" from the first stays.
    EXPECT_EQ(*p->order()->get(u"cadmaterialcode").ptr<qx::string>(), u"Ti");
    EXPECT_EQ(*p->order()->get(u"cadmaterialname").ptr<qx::string>(), u"Cobalt");
    EXPECT_EQ(*p->get(u"intendedmaterial").ptr<std::vector<qx::string>>(), (std::vector<qx::string>{u"Cobalt", u"Ti"}));
}
