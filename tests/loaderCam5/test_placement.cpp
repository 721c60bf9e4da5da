// The placement stage: base transformation by insertion direction, the disc job's curves
// rebuilt in the frame its sibling container gives, the monoblock job's flattened margin curve.
#include <unistd.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include "cam5Job.h"
#include "loaderValues.h"
#include "qx/logObject.h"
#include "qx/xml.h"
#include "qxGeo/meshfactory.h"
#include "unprivileged.h"

using namespace qxdental;
using qxGeo::matrix3d;
using qxGeo::point3d;
using qxGeo::polyline3d;
using qxGeo::vector3d;

namespace {

// One triangle whose box runs from (0 0 0) to (2 4 6): centre (1 2 3), top 6.
qx::sharedPtr<qxGeo::mesh3d> triangle() {
    // The box is wider than the points suggest: no vertex sits at (2 4 6), the corner comes from x
    // of one vertex and y and z of another. The sides 2, 4 and 6 all differ, so a mix-up of axes
    // shows in the results.
    return qx::makeShared<qxGeo::mesh3d>(std::vector<point3d>{{0, 0, 0}, {2, 0, 0}, {0, 4, 6}},
                                         std::vector<qxGeo::indexedTrianglePatch3d>{{{0, 1, 2}}});
}

qx::const_sharedPtr<polyline3d> polyOfPoints(std::vector<point3d> points) {
    return qx::makeShared<polyline3d>(std::move(points));
}

const std::vector<point3d> kLinePoints = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
// The heights 1, 2 and 4 differ from each other and from the triangle's top of 6, so a curve that
// was flattened cannot be mistaken for one left alone.
const std::vector<point3d> kMarginPoints = {{1, 1, 1}, {2, 3, 2}, {3, 1, 4}};
const std::vector<point3d> kOtherPoints = {{5, 5, 5}, {6, 5, 7}};

// A part with a margin line (type 32, pointing down), an undercut line (type 1), a margin
// curve (type 3) and a curve of type 1, in that order.
qx::refPtr<part> partWithCurves() {
    auto p = part::create(triangle(), 0);
    auto margin = prepLine::create(polyOfPoints(kLinePoints), false);
    margin->setPreparationType(32);
    // The direction here and the undercut mark below are set so that the tests can tell a rebuilt
    // line, which carries neither, from a line that was kept.
    margin->setInsertionDirection({0, 0, -1});
    p->addPrepLine(margin);
    auto undercut = prepLine::create(polyOfPoints(kOtherPoints), false);
    undercut->setPreparationType(1);
    undercut->setUndercut(true);
    p->addPrepLine(undercut);
    auto curve = featureCurve::create(polyOfPoints(kMarginPoints));
    curve->setFeatureCurveType(3);
    p->addFeatureCurve(curve);
    auto other = featureCurve::create(polyOfPoints(kOtherPoints));
    other->setFeatureCurveType(1);
    p->addFeatureCurve(other);
    return p;
}

// Writes each entry as an element named by row and then column, so m03 holds the x shift of a
// matrix that is applied as m * p. The loader has to read the names in the same order, or every
// frame in these tests would come out transposed.
std::string matrixXml(const matrix3d& m) {
    std::string s = "<TransformationMatrix>";
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const std::string n = "m" + std::to_string(r) + std::to_string(c);
            s += "<" + n + ">" + u8(qx::toString(m(r, c))) + "</" + n + ">";
        }
    return s + "</TransformationMatrix>";
}

// The body goes in as it stands, without escaping, so callers pass complete elements. An empty
// body gives a job with neither a direction nor a matrix, which several tests rely on.
std::string jobXml(int jobType, const std::string& body) {
    return "<JobInfo><JobType>" + std::to_string(jobType) + "</JobType><Attachments>Surface_A.stl</Attachments>" +
           body + "</JobInfo>";
}

qx::refPtr<qx::xmlDocument> docOf(const std::string& xml) {
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->load(xml.data(), xml.size());
    return doc;
}

// A turn and a shift, and another with a scale: both invertible, neither a pure rotation.
matrix3d jobMatrix() {
    matrix3d m;
    m.setToRotation(0.7, vector3d(1, 2, 3), point3d(1, -2, 0.5));
    // The turn is about a point other than the origin, so it already leaves a shift in the matrix.
    // The extra shift is added to that one; setting (3 -1 2) alone would drop it.
    m.setTranslation(vector3d(3, -1, 2) + m.translation());
    return m;
}
matrix3d siblingMatrix() {
    matrix3d m;
    m.setToRotation(-1.1, vector3d(0, 1, 1), point3d(2, 0, 0));
    matrix3d s;
    s.setToScale(1.5, 0.5, 2);
    // The scale acts first and the turn second, since points are multiplied from the right. With
    // an uneven scale the inverse is not the transpose, so code that takes the transposed matrix
    // for the inverse gives different points.
    return m * s;
}

// Takes (x y z) to (x -y -z), for example (1 2 3) to (1 -2 -3). The entries are written out rather
// than built from an angle of pi, whose sine is not exactly zero in doubles. The matrix is
// diagonal, so it reads the same by rows or by columns.
matrix3d exactHalfTurn() {
    const double rows[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    return matrix3d(rows);
}

std::vector<point3d> pointsOf(const domainObject& lineOrCurve) { return polyOf(lineOrCurve)->points(); }

std::vector<point3d> moved(const std::vector<point3d>& points, const matrix3d& m) {
    std::vector<point3d> out;
    for (const point3d& p : points) out.push_back(m * p);
    return out;
}

// The points are taken by value, so the shared constants passed in keep their own heights.
std::vector<point3d> atHeight(std::vector<point3d> points, double z) {
    for (point3d& p : points) p.setZComponent(z);
    return points;
}

void expectPoints(const std::vector<point3d>& got, const std::vector<point3d>& want, const char* what) {
    // A failed ASSERT leaves only this helper, which keeps the loop below from reading past the
    // shorter list. The calling test goes on, so it must not count on the sizes being equal
    // afterwards.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < got.size(); ++k)
        EXPECT_TRUE(got[k].isEqualTo(want[k], 1e-9))
            << what << " point " << k << ": " << got[k].x() << " " << got[k].y() << " " << got[k].z();
}

// The state is handed back with the part because the fixed position mark is set there, not on the
// part, when the stage runs by itself.
struct placed {
    qx::refPtr<part> p;
    cam5LoadState state;
};

// Runs the placement stage alone. The default part is built anew on each call, so no test sees
// curves changed by another. Without a folder there is nowhere to unpack a sibling, and the
// default container path names no real file. The returned part is null when the stage gives up,
// and exceptions pass through to the test.
placed place(int jobType, const std::string& body, const qx::refPtr<qxdental::part>& p = partWithCurves(),
             const cam5JobFolder* folder = nullptr, const std::string& container = "/nowhere/case.cam5zip",
             partLoaderCAM5* loader = nullptr) {
    partLoaderCAM5 own;
    placed r;
    r.state.jobType = jobType;
    r.state.folder = folder;
    // The job type goes in twice, in the document and in the state, and both must agree. The last
    // argument is the logger; null means that these runs log and dump nothing.
    r.p = (loader ? loader : &own)->placePart(p, docOf(jobXml(jobType, body)), qx::file(u16(container)), r.state,
                                                nullptr);
    return r;
}

// Base transformation checks: the direction goes to +Z and the mesh's box is centred.
void expectPlacedAlong(const part& p, const vector3d& direction, const std::string& what) {
    const matrix3d& base = p.baseTransformation();
    // A vector is turned but not shifted, so this holds whatever shift the base has. The check
    // fixes only where the direction goes: a further turn about Z would pass it as well.
    const vector3d up = base * direction.normalized();
    EXPECT_TRUE(up.isEqualTo(vector3d(0, 0, 1), 1e-9)) << what << ": " << up.x() << " " << up.y() << " " << up.z();
    qxGeo::boundBox3d box;
    // The box is built from the moved points, not by moving the mesh's own box. Once the mesh is
    // turned, the two can have different centres, and it is the box of the turned mesh that has to
    // sit at the origin.
    for (const point3d& q : p.mesh()->points()) box.add(base * q);
    EXPECT_TRUE(box.center().isEqualTo(point3d(0, 0, 0), 1e-9)) << what;
}

} // namespace

TEST(CAM5Placement, BaseTransformationByInsertionDirection) {
    struct row {
        const char* text;  // nullptr: no element
        vector3d along;    // null: no base transformation set
    };
    // Too few or too many pieces fall back to the Z axis, while runs of blanks and tabs count as
    // one separator. A direction near Z, such as (0.01 0 1), is still followed exactly and not
    // snapped. A readable but vanishing one, down to 1e-7, sets nothing. For 1e200 the squares
    // overflow a double, yet the direction must still come out as (1 -1 0).
    const row rows[] = {
        {nullptr, {0, 0, 1}},      {"0 0 1", {0, 0, 1}},     {"0 1", {0, 0, 1}},      {"1 2 3 4", {0, 0, 1}},
        {"1 0 0", {1, 0, 0}},      {"0 -1 1", {0, -1, 1}},   {"3  4 \t0", {3, 4, 0}}, {"3  4  0", {3, 4, 0}},
        {"0 0 -2", {0, 0, -2}},    {"0.01 0 1", {0.01, 0, 1}},
        {"0 0 0", {}},             {"0 0 1e-7", {}},
        // Pieces that are no finite number: the Z axis, as for any direction that cannot be read.
        {"0 x 1", {0, 0, 1}},      {"nan 0 1", {0, 0, 1}},   {"0 0 inf", {0, 0, 1}},  {"1e999 0 0", {0, 0, 1}},
        {"1e200 -1e200 0", {1, -1, 0}}, {"1e-200 0 0", {}},
    };
    matrix3d marker;
    // No expected placement has a scale of 7, so finding it afterwards proves that the base was
    // left untouched, which an identity at the start could not tell from an identity that was set.
    marker.setToScale(7);
    for (int jobType : {53, 40, 33}) {
        for (const row& r : rows) {
            const std::string what = std::to_string(jobType) + " \"" + (r.text ? r.text : "missing") + "\"";
            auto p = partWithCurves();
            p->setBaseTransformation(marker);
            const std::string body =
                r.text ? std::string("<GlobalInsertionDirection>") + r.text + "</GlobalInsertionDirection>" : "";
            const placed got = place(jobType, body, p);
            ASSERT_TRUE(got.p) << what;
            EXPECT_FALSE(got.state.fixedPosition) << what;
            qx::genericValue intended;
            EXPECT_FALSE(got.p->getOptionalProperty(u"intendedbasetransformation", intended)) << what;
            if (r.along == vector3d()) {
                EXPECT_EQ(got.p->baseTransformation(), marker) << what;
                continue;
            }
            expectPlacedAlong(*got.p, r.along, what);
        }
    }
}

TEST(CAM5Placement, ZAxisPlacementIsTheShiftToTheBoxCentre) {
    // With no direction the Z axis applies and no turn is needed: the corner (0 0 0) goes to (-1
    // -2 -3) and (2 4 6) to (1 2 3). Comparing the whole matrix also rules out a stray turn about
    // Z, which expectPlacedAlong would let through.
    const placed got = place(53, "");
    matrix3d shift;
    shift.setToTranslation(vector3d(-1, -2, -3));
    EXPECT_TRUE(got.p->baseTransformation().isEqualTo(shift, 1e-12));
}

TEST(CAM5Placement, MeshAtTheEndsOfTheDoubleRangeIsNotPlaced) {
    // Finite points whose box centre, or whose box turned along the direction, is not.
    const double big = 1.7e308;
    // Along Z the centre's x is the mean of 1.6e308 and 1.7e308, whose sum of 3.3e308 is beyond
    // the largest double of about 1.8e308. Along (1 1 0) the first point lies at about 2.4e308, so
    // turning the mesh overflows as well.
    const std::vector<point3d> far = {{big, big, 0}, {1.6e308, big, 0}, {big, 1.6e308, 1}};
    for (const char* direction : {"0 0 1", "1 1 0"}) {
        for (int jobType : {53, 40, 33}) {
            auto p = part::create(qx::makeShared<qxGeo::mesh3d>(
                                      far, std::vector<qxGeo::indexedTrianglePatch3d>{{{0, 1, 2}}}),
                                  0);
            EXPECT_THROW(place(jobType, std::string("<GlobalInsertionDirection>") + direction +
                                            "</GlobalInsertionDirection>",
                               p),
                         std::range_error)
                << jobType << " along " << direction;
        }
        // A disc job keeps the identity whatever its mesh.
        EXPECT_TRUE(place(56, std::string("<GlobalInsertionDirection>") + direction + "</GlobalInsertionDirection>",
                          part::create(qx::makeShared<qxGeo::mesh3d>(
                                           far, std::vector<qxGeo::indexedTrianglePatch3d>{{{0, 1, 2}}}),
                                       0))
                        .p);
    }
}

TEST(CAM5Placement, DiscJobWithADirectionKeepsTheIdentity) {
    for (const char* text : {"1 0 0", "0 0 1", "2 -3 0.5"}) {
        auto p = partWithCurves();
        matrix3d marker;
        marker.setToScale(7);
        // Starting from the scale makes sure that the identity found below was written by the
        // stage and was not simply the part's initial value.
        p->setBaseTransformation(marker);
        const placed got = place(56, std::string("<GlobalInsertionDirection>") + text + "</GlobalInsertionDirection>", p);
        ASSERT_TRUE(got.p) << text;
        EXPECT_TRUE(got.state.fixedPosition) << text;
        EXPECT_EQ(got.p->baseTransformation(), matrix3d::kIdent) << text;
        qx::genericValue intended;
        ASSERT_TRUE(got.p->getOptionalProperty(u"intendedbasetransformation", intended)) << text;
        // The pointer is null if the property holds anything but a matrix, so the assertion below
        // also checks the type before the value is read.
        const matrix3d* m = intended.ptr<matrix3d>();
        ASSERT_TRUE(m) << text;
        EXPECT_EQ(*m, matrix3d::kIdent) << text;
    }
    // A zero direction places nothing: no mark, no intended transformation.
    const placed zero = place(56, "<GlobalInsertionDirection>0 0 0</GlobalInsertionDirection>");
    EXPECT_FALSE(zero.state.fixedPosition);
    qx::genericValue intended;
    EXPECT_FALSE(zero.p->getOptionalProperty(u"intendedbasetransformation", intended));
}

TEST(CAM5Placement, NonDiscJobsKeepTheirCurves) {
    for (int jobType : {40, 53}) {
        auto p = partWithCurves();
        // These are copies of the lists taken before the stage runs, so a curve that was removed,
        // added or moved to another place shows. The points are compared separately below, since a
        // curve changed in place would still be the same entry.
        const auto lines = p->prepLines();
        const auto curves = p->featureCurves();
        const placed got = place(jobType, matrixXml(jobMatrix()), p);
        EXPECT_EQ(got.p->prepLines(), lines) << jobType;
        EXPECT_EQ(got.p->featureCurves(), curves) << jobType;
        expectPoints(pointsOf(*curves[0]), kMarginPoints, "margin curve");
    }
}

TEST(CAM5Placement, MonoblockJobFlattensItsFirstMarginCurveOnly) {
    auto p = partWithCurves();
    auto second = featureCurve::create(polyOfPoints(kOtherPoints));
    second->setFeatureCurveType(3);
    p->addFeatureCurve(second);
    const auto before = p->featureCurves();  // margin, other, second margin
    const auto lines = p->prepLines();
    // A zero direction leaves the identity: the top is the mesh's own.
    const placed got = place(33, "<GlobalInsertionDirection>0 0 0</GlobalInsertionDirection>", p);
    // The flattened curve goes to the end of the list and the others close up, so margin, other,
    // second margin becomes other, second margin, margin. Code that looks up curves by position
    // must not expect the old order after this stage.
    const auto& after = got.p->featureCurves();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[1]);
    EXPECT_EQ(after[1], before[2]);
    expectPoints(pointsOf(*after[1]), kOtherPoints, "second margin curve keeps its heights");
    EXPECT_EQ(after[2]->featureCurveType(), 3);
    // Only z changes: (1 1 1), (2 3 2) and (3 1 4) become (1 1 6), (2 3 6) and (3 1 6).
    expectPoints(pointsOf(*after[2]), atHeight(kMarginPoints, 6), "first margin curve laid on the top");
    EXPECT_EQ(got.p->prepLines(), lines);

    // Without a margin curve nothing changes.
    auto plain = part::create(triangle(), 0);
    auto curve = featureCurve::create(polyOfPoints(kOtherPoints));
    curve->setFeatureCurveType(1);
    plain->addFeatureCurve(curve);
    EXPECT_EQ(place(33, "", plain).p->featureCurves(), std::vector<qx::refPtr<featureCurve>>{curve});
}

TEST(CAM5Placement, MonoblockTopHeightIsTakenInTheBaseTransformation) {
    const placed got = place(33, "");
    // Here the missing direction centres the mesh, so its heights run from -3 to 3 and the curve
    // must lie at 3, not at the mesh's own 6. The flattened curve is the last in the list, hence
    // back() below.
    const double top = got.p->mesh()->boundingBox(got.p->baseTransformation()).maxPoint().z();
    for (const point3d& q : pointsOf(*got.p->featureCurves().back())) EXPECT_DOUBLE_EQ(q.z(), top);
}

TEST(CAM5Placement, DiscJobWithAdditionalCurvesTurnsThemHalfAboutX) {
    // The element's presence decides, not its content: empty or filled, it gives the same result.
    // No folder and no real container are passed, so these curves are rebuilt without a sibling,
    // and the job matrix in the document has no part in the result.
    for (const char* additional : {"<AdditionalCurves/>", "<AdditionalCurves><curve/></AdditionalCurves>"}) {
        auto p = partWithCurves();
        const placed got = place(56, matrixXml(jobMatrix()) + additional, p);
        ASSERT_TRUE(got.p);
        const auto& lines = got.p->prepLines();
        ASSERT_EQ(lines.size(), 2u);
        expectPoints(pointsOf(*lines[0]), moved(kLinePoints, exactHalfTurn()), "margin line");
        EXPECT_EQ(lines[0]->preparationType(), 32);
        // Rebuilt lines hold their type and polyline only: no direction, no undercut mark.
        EXPECT_EQ(lines[0]->insertionDirection(), vector3d());
        EXPECT_FALSE(lines[0]->undercut());
        EXPECT_EQ(lines[1]->preparationType(), 1);
        EXPECT_FALSE(lines[1]->undercut());
        const auto& curves = got.p->featureCurves();
        ASSERT_EQ(curves.size(), 2u);
        // The top of the disc job's turned mesh: its base transformation is the identity.
        const double top = got.p->mesh()->boundingBox().maxPoint().z();
        EXPECT_EQ(curves[0]->featureCurveType(), 3);
        // The half turn comes first and the height second: (1 1 1) goes to (1 -1 -1) and then to
        // (1 -1 6). In the other order the turn would put the curve at -6. Unlike in the monoblock
        // job, the curve keeps its place in the list.
        expectPoints(pointsOf(*curves[0]), atHeight(moved(kMarginPoints, exactHalfTurn()), top), "margin curve");
        EXPECT_EQ(curves[1]->featureCurveType(), 1);
        expectPoints(pointsOf(*curves[1]), moved(kOtherPoints, exactHalfTurn()), "other curve");
    }
}

// Disc jobs beside their sibling: the decryptor stand-in packs and unpacks both.
class CAM5Sibling : public cam5JobTest {
protected:
    std::map<std::string, std::string> jobFiles(const std::string& body) {
        return {{"Surface_A.stl", stlOf(1)}, {"JobInfo.cam5", jobXml(56, body)}};
    }

    // The sibling's folder of unpacked files left in the load's temporary folder.
    static bool unpackedLeft(const cam5JobFolder& folder) {
        // Looks only at the direct entries of the folder and counts only folders, so the copied
        // container, a plain file, may stay without being reported.
        for (const auto& e : std::filesystem::directory_iterator(u8(folder.folder().fullName())))
            if (e.is_directory()) return true;
        return false;
    }
};

TEST_F(CAM5Sibling, CurvesRebuiltInTheSiblingsFrame) {
    const std::string disc = packSiblings("case bicolor-disc.cam5zip", jobFiles(matrixXml(jobMatrix())),
                                          jobFiles(matrixXml(siblingMatrix())));
    cam5JobFolder folder;
    ASSERT_TRUE(folder.create());
    const placed got = place(56, matrixXml(jobMatrix()), partWithCurves(), &folder, disc, loader.get());
    ASSERT_TRUE(got.p);
    // Read from right to left: the sibling's inverse takes a point out of the sibling's frame, the
    // job matrix takes it into this job's, and the half turn comes last. The factors do not
    // commute, so another order or a swapped inverse gives other points.
    const matrix3d move = exactHalfTurn() * jobMatrix() * siblingMatrix().inverse();
    const auto& lines = got.p->prepLines();
    ASSERT_EQ(lines.size(), 2u);
    expectPoints(pointsOf(*lines[0]), moved(kLinePoints, move), "margin line");
    EXPECT_EQ(lines[0]->insertionDirection(), vector3d());
    expectPoints(pointsOf(*lines[1]), moved(kOtherPoints, move), "undercut line");
    EXPECT_FALSE(lines[1]->undercut());
    const auto& curves = got.p->featureCurves();
    ASSERT_EQ(curves.size(), 2u);
    expectPoints(pointsOf(*curves[0]), atHeight(moved(kMarginPoints, move), 6), "margin curve");
    expectPoints(pointsOf(*curves[1]), moved(kOtherPoints, move), "other curve");

    // The sibling was copied in and unpacked with the one argument; its unpacked folder is gone.
    const auto log = calls();
    // One call only: the job's own document is handed in by the caller, so this stage unpacks just
    // the sibling.
    ASSERT_EQ(log.size(), 1u);
    ASSERT_EQ(log[0].argv.size(), 2u);
    EXPECT_EQ(std::filesystem::path(log[0].argv[1]).filename().string(), "case monoblock.cam5zip");
    EXPECT_EQ(std::filesystem::path(log[0].argv[1]).parent_path().string(), u8(folder.folder().fullName()));
    EXPECT_TRUE(std::filesystem::exists(log[0].argv[1]));
    EXPECT_FALSE(unpackedLeft(folder));
}

TEST_F(CAM5Sibling, WithoutASiblingFrameEveryCurveGoes) {
    struct row {
        const char* what;
        std::string container;
        bool withFolder;
        size_t calls;
    };
    const std::string noMatrix = packSiblings("a bicolor-disc.cam5zip", jobFiles(""), jobFiles(""));
    const std::string alone = pack("b bicolor-disc.cam5zip", jobFiles(matrixXml(jobMatrix())));
    // This sibling does hold a usable matrix, so what stops it being read is the missing folder
    // alone.
    const std::string notUnpacked = packSiblings("c bicolor-disc.cam5zip", jobFiles(""), jobFiles(matrixXml(siblingMatrix())));
    const row rows[] = {
        {"sibling without a matrix", noMatrix, true, 1},
        {"no sibling beside it", alone, true, 0},
        {"no temporary folder", notUnpacked, false, 0},
    };
    for (const row& r : rows) {
        cam5JobFolder folder;
        ASSERT_TRUE(folder.create());
        const placed got = place(56, "", partWithCurves(), r.withFolder ? &folder : nullptr, r.container, loader.get());
        // A missing frame is not a failure: the part is still handed out, but with no lines or
        // curves rather than with ones in the wrong place. As the outcome is the same for every
        // row, the number of decryptor calls tells which way was taken.
        ASSERT_TRUE(got.p) << r.what;
        EXPECT_TRUE(got.p->prepLines().empty()) << r.what;
        EXPECT_TRUE(got.p->featureCurves().empty()) << r.what;
        EXPECT_EQ(calls().size(), r.calls) << r.what;
        EXPECT_FALSE(unpackedLeft(folder)) << r.what;
        // The log grows with each call, so it is removed to let the next row count only its own
        // calls.
        std::filesystem::remove(jobs.at("fake.log"));
    }
}

TEST_F(CAM5Sibling, ContainerWithoutTheDiscNameIsItsOwnSibling) {
    // The sibling's name is the container's own with bicolor-disc changed to monoblock. This name
    // has nothing to change, so the search leads back to the same file.
    const std::string c = pack("case.cam5zip", jobFiles(matrixXml(jobMatrix())));
    cam5JobFolder folder;
    ASSERT_TRUE(folder.create());
    const placed got = place(56, matrixXml(jobMatrix()), partWithCurves(), &folder, c, loader.get());
    ASSERT_TRUE(got.p);
    // Its own matrix read back as the sibling's: U times U's inverse leaves the half turn.
    ASSERT_EQ(got.p->prepLines().size(), 2u);
    expectPoints(pointsOf(*got.p->prepLines()[0]), moved(kLinePoints, exactHalfTurn()), "margin line");
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(std::filesystem::path(calls()[0].argv[1]).filename().string(), "case.cam5zip");
    EXPECT_FALSE(unpackedLeft(folder));
}

// A read-only container that is its own sibling: its second copy goes where the first is. Root
// may write any file, so the load runs as an unprivileged user when the test is root, with the
// decryptor stand-in from a folder that user can reach.
TEST_F(CAM5Sibling, ReadOnlyContainerIsItsOwnSibling) {
    const std::string c = pack("case.cam5zip", jobFiles(matrixXml(jobMatrix())));
    namespace fs = std::filesystem;
    // If the first copy in the temporary folder keeps this read-only mode, an ordinary user cannot
    // write a second copy over it. The whole load is run, since it takes both the job's copy and
    // the sibling's.
    fs::permissions(c, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The other user has to reach the container and create files in the temporary folder, so both
    // folders are opened to everybody.
    fs::permissions(jobs.path, fs::perms::all);
    fs::permissions(tmp.path, fs::perms::all);
    const reachableCopy programs(FAKE_FOLDER, {"WielandCAMDecryptor.exe"});
    ASSERT_TRUE(programs.made());
    loader->setProgramFolder(qx::directory(u16(programs.at(""))));
    enum { loaded, noPart, cannotRunHere };
    auto run = [&]() -> int {
        // The checks sit inside the function so that they are asked as the user who does the load;
        // root would pass them where that user might not.
        if (::access(programs.at("WielandCAMDecryptor.exe").c_str(), X_OK) != 0 || ::access(c.c_str(), R_OK) != 0)
            return cannotRunHere;
        return load(c) ? loaded : noPart;
    };
    const int outcome = asUnprivilegedUser(run, cannotRunHere);
    if (outcome == cannotRunHere) GTEST_SKIP() << "no unprivileged user can run the decryptor stand-in here";
    EXPECT_EQ(outcome, loaded);
}

TEST_F(CAM5Sibling, AdditionalCurvesSkipTheSibling) {
    // The sibling beside this container has a readable matrix, so an empty call log shows that the
    // additional curves take precedence over it, not that there was nothing to read.
    const std::string disc = packSiblings("case bicolor-disc.cam5zip", jobFiles(""), jobFiles(matrixXml(siblingMatrix())));
    cam5JobFolder folder;
    ASSERT_TRUE(folder.create());
    const placed got =
        place(56, matrixXml(jobMatrix()) + "<AdditionalCurves/>", partWithCurves(), &folder, disc, loader.get());
    ASSERT_TRUE(got.p);
    expectPoints(pointsOf(*got.p->prepLines()[0]), moved(kLinePoints, exactHalfTurn()), "margin line");
    EXPECT_TRUE(calls().empty());
}

TEST_F(CAM5Sibling, SiblingThatCannotBeReadEndsTheLoad) {
    cam5JobFolder folder;
    ASSERT_TRUE(folder.create());
    // Damaged: the decryptor fails on it, so the load gives up.
    pack("d bicolor-disc.cam5zip", jobFiles(""));
    jobs.write("d monoblock.cam5zip", "no container");
    // A sibling that is there but cannot be unpacked gives no part at all, unlike an absent one,
    // which only costs the part its curves.
    EXPECT_FALSE(place(56, "", partWithCurves(), &folder, jobs.at("d bicolor-disc.cam5zip"), loader.get()).p);
    // Its job description lacks: likewise.
    const std::string noInfo =
        packSiblings("e bicolor-disc.cam5zip", jobFiles(""), {{"Surface_A.stl", stlOf(1)}});
    EXPECT_FALSE(place(56, "", partWithCurves(), &folder, noInfo, loader.get()).p);
    // A sibling frame without an inverse throws, as any failure of a stage does.
    const std::string singular = packSiblings("f bicolor-disc.cam5zip", jobFiles(""),
                                              jobFiles(matrixXml(matrix3d().setToScale(1, 0, 1))));
    // The scale of 0 in y makes the determinant 0, so the sibling's matrix cannot be inverted for
    // the move.
    EXPECT_THROW(place(56, "", partWithCurves(), &folder, singular, loader.get()), qx::exception);
    // A sibling matrix that cannot be read likewise.
    const std::string broken = packSiblings("g bicolor-disc.cam5zip", jobFiles(""),
                                            jobFiles("<TransformationMatrix><m00>1</m00></TransformationMatrix>"));
    // A matrix with entries left out is an error, whereas a job description with no matrix element
    // at all only drops the curves.
    EXPECT_THROW(place(56, "", partWithCurves(), &folder, broken, loader.get()), qx::missingXMLNodeError);
    // Finite frames whose product moves the curves beyond the largest double: the load ends
    // rather than hand out lines at infinity.
    const std::string huge = matrixXml(matrix3d().setToScale(1e308, 1, 1));
    const std::string far =
        packSiblings("h bicolor-disc.cam5zip", jobFiles(huge), jobFiles(matrixXml(matrix3d())));
    EXPECT_THROW(place(56, huge, partWithCurves(), &folder, far, loader.get()), std::range_error);
}

// Through the whole load: the sibling goes through the same temporary folder, which goes at the end.
TEST_F(CAM5Sibling, DiscJobThroughTheLoad) {
    const std::string body = matrixXml(jobMatrix()) + "<GlobalInsertionDirection>0 1 1</GlobalInsertionDirection>";
    const std::string disc = packSiblings("case bicolor-disc.cam5zip", jobFiles(body), jobFiles(matrixXml(siblingMatrix())));
    const auto p = load(disc);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->baseTransformation(), matrix3d::kIdent);
    qx::genericValue fixed;
    qx::string text;
    ASSERT_TRUE(p->getOptionalProperty(u"fixedpos", fixed) && fixed.getValue(text));
    EXPECT_EQ(u8(text), "25");
    const auto log = calls();
    // The load unpacks the job's own container first and the sibling second, so the sibling's call
    // is the entry at index 1.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(std::filesystem::path(log[1].argv[1]).filename().string(), "case monoblock.cam5zip");

    // A sibling frame without an inverse ends the load with no part.
    const std::string singular = packSiblings("s bicolor-disc.cam5zip", jobFiles(body),
                                              jobFiles(matrixXml(matrix3d().setToScale(0))));
    // Through the whole load this failure shows as a null part, where the stage called directly
    // lets the exception out.
    EXPECT_FALSE(load(singular));
    // A damaged sibling likewise.
    const std::string damaged = pack("t bicolor-disc.cam5zip", jobFiles(body));
    jobs.write("t monoblock.cam5zip", "no container");
    EXPECT_FALSE(load(damaged));
}

// Debug dumps of the disc and monoblock jobs' meshes; a job matrix without an inverse leaves
// out only the dump that needs it, whatever the log level.
TEST(CAM5Placement, MeshDumps) {
    tempFolder dumps;
    ::setenv("CALVORA_LOG_DUMPDIR", dumps.path.c_str(), 1);
    qxlog::logger* log = qxlog::logManager::getLogger(u"partLoaderCAM5::load");
    // The logger is fetched by name and outlives this test, so its level is kept here and put back
    // at the end.
    const int oldLevel = log->getLevel();
    struct row {
        int jobType;
        std::string matrix;
        bool debug;
        std::vector<std::string> files;
    };
    const std::string singular = matrixXml(matrix3d().setToScale(0));
    // With a matrix that has an inverse, both files are written. A singular one leaves out mesh2,
    // the mesh taken back by the inverse, and keeps meshB. Additional curves or another job type
    // write nothing. The part must come back in every row, even for the singular matrix with
    // logging off.
    const row rows[] = {
        {56, matrixXml(jobMatrix()), true, {"partLoaderCAM5/bicolor/mesh2.stl", "partLoaderCAM5/bicolor/meshB.stl"}},
        {33, matrixXml(jobMatrix()), true, {"partLoaderCAM5/monoblock/mesh2.stl", "partLoaderCAM5/monoblock/meshB.stl"}},
        {33, singular, true, {"partLoaderCAM5/monoblock/meshB.stl"}},
        {56, singular, false, {}},
        {56, matrixXml(jobMatrix()) + "<AdditionalCurves/>", true, {}},
        {53, matrixXml(jobMatrix()), true, {}},
    };
    for (const row& r : rows) {
        // Files from an earlier row would otherwise be counted for this one.
        std::filesystem::remove_all(dumps.at("partLoaderCAM5"));
        log->setLevel(r.debug ? qxlog::debug : qxlog::off);
        cam5LoadState state;
        state.jobType = r.jobType;
        partLoaderCAM5 loader;
        const auto p = loader.placePart(partWithCurves(), docOf(jobXml(r.jobType, r.matrix)),
                                        qx::file(u"/nowhere/case.cam5zip"), state, log);
        EXPECT_TRUE(p) << r.jobType;
        std::vector<std::string> files;
        if (std::filesystem::exists(dumps.at("partLoaderCAM5")))
            for (const auto& e : std::filesystem::recursive_directory_iterator(dumps.at("partLoaderCAM5")))
                if (e.is_regular_file()) files.push_back(std::filesystem::relative(e.path(), dumps.path).string());
        // Directory iteration has no fixed order. Sorting makes the lists comparable and also puts
        // mesh2 first, as '2' comes before 'B', which the reading of files[0] below depends on.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, r.files) << r.jobType << " " << r.matrix;
        if (files.size() != 2) continue;
        // The moved dump is the mesh taken back by the job matrix (STL keeps floats).
        const qxGeo::mesh3d back = qxGeo::meshfactory::readMeshFromFile(qx::file(u16(dumps.at(files[0]))), 0.0);
        qxGeo::mesh3d want = *triangle();
        want.transformBy(jobMatrix().inverse());
        // Comparing boxes keeps the check independent of the order in which the reader returns the
        // vertices.
        EXPECT_TRUE(back.boundingBox().minPoint().isEqualTo(want.boundingBox().minPoint(), 1e-5)) << files[0];
        EXPECT_TRUE(back.boundingBox().maxPoint().isEqualTo(want.boundingBox().maxPoint(), 1e-5)) << files[0];
    }
    log->setLevel(oldLevel);
    ::unsetenv("CALVORA_LOG_DUMPDIR");
}

// The whole road of a disc job: scheme, curves, placement in the sibling's frame, properties.
TEST_F(CAM5Sibling, DiscJobCurvesAndPropertiesThroughTheLoad) {
    // The direction (0 0 1) is given here so that the null direction expected after the rebuild
    // means it was dropped, not that it was never read.
    const std::string curves =
        "<Curves><Curve><Type>C1</Type><Direction>0 0 1</Direction><Points>0 0 0\r\n1 0 0\r\n1 1 0</Points>"
        "</Curve></Curves>";
    const std::string rest = curves + matrixXml(jobMatrix()) + "<Color>B2 / x</Color>" +
                             "<ValidationSettings><Property name=\"MaterialID\" value=\"Zr\"/></ValidationSettings>";
    const std::vector<point3d> linePoints = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const matrix3d move = exactHalfTurn() * jobMatrix() * siblingMatrix().inverse();
    struct row {
        const char* what;
        std::string scheme, direction;
        bool sibling;
        int typeCode;
        std::optional<std::string> blankType, fixedpos, material;
    };
    // The fixed position follows from a direction that is not zero, while the blank type needs
    // both that and a scheme. The material is expected only where the disc is not placed. The zero
    // direction in the third row stops the placement but not the rebuilding of the curves, which
    // depends on the sibling alone.
    const row rows[] = {
        {"upper, placed, sibling", "3-4", "0 1 1", true, 14, "Ivotion-Bicolor-Upper", "25", std::nullopt},
        {"lower, placed, no sibling", "16-17", "0 1 1", false, 13, "Ivotion-Bicolor-Lower", "25", std::nullopt},
        {"upper, not placed, sibling", "3", "0 0 0", true, 14, std::nullopt, std::nullopt, "Zr"},
        {"no scheme, placed", "", "1 0 0", true, 0, std::nullopt, "25", std::nullopt},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string body = rest + (r.scheme.empty() ? "" : "<DentalScheme>" + r.scheme + "</DentalScheme>") +
                                 "<GlobalInsertionDirection>" + r.direction + "</GlobalInsertionDirection>";
        // The rows share file names, so a sibling left from the first row would be found by the
        // second, which is meant to have none.
        for (const char* f : {"job bicolor-disc.cam5zip", "job monoblock.cam5zip"}) std::filesystem::remove(jobs.at(f));
        const std::string disc = r.sibling ? packSiblings("job bicolor-disc.cam5zip", jobFiles(body),
                                                          jobFiles(matrixXml(siblingMatrix())))
                                           : pack("job bicolor-disc.cam5zip", jobFiles(body));
        const auto p = load(disc);
        ASSERT_TRUE(p);
        EXPECT_EQ(calls().size(), r.sibling ? 2u : 1u);
        std::filesystem::remove(jobs.at("fake.log"));

        if (r.sibling) {
            ASSERT_EQ(p->prepLines().size(), 1u);
            const auto& line = p->prepLines()[0];
            EXPECT_EQ(line->preparationType(), 32);
            expectPoints(pointsOf(*line), moved(linePoints, move), "margin line");
            EXPECT_EQ(line->insertionDirection(), vector3d());
        } else {
            EXPECT_TRUE(p->prepLines().empty());
        }
        // This holds for the row with the zero direction too: nothing is set there, and the part
        // keeps the identity it began with.
        EXPECT_EQ(p->baseTransformation(), matrix3d::kIdent);

        const qx::genericValue type = p->get(u"parttype");
        const partType* t = type.ptr<partType>();
        // The pointer is null when no part type was set, and 0 stands for that in the table.
        EXPECT_EQ(t ? t->code() : 0, r.typeCode);
        const qx::genericValue blank = p->get(u"intendedblanktype");
        const qx::string* b = blank.ptr<qx::string>();
        EXPECT_EQ(b ? std::optional<std::string>(u8(*b)) : std::nullopt, r.blankType);
        qx::genericValue fixed;
        qx::string fixedText;
        const bool hasFixed = p->getOptionalProperty(u"fixedpos", fixed) && fixed.getValue(fixedText);
        EXPECT_EQ(hasFixed ? std::optional<std::string>(u8(fixedText)) : std::nullopt, r.fixedpos);
        const qx::genericValue materials = p->get(u"intendedmaterial");
        const auto* m = materials.ptr<std::vector<qx::string>>();
        // A list with more than one entry counts as no match here, so a doubled material fails in
        // the row that expects Zr.
        EXPECT_EQ(m && m->size() == 1 ? std::optional<std::string>(u8(m->front())) : std::nullopt, r.material);
        const qx::genericValue color = p->get(u"intendedcolor");
        const qx::string* c = color.ptr<qx::string>();
        // Of the text "B2 / x" only the piece before the slash is kept, without the blank that
        // follows it.
        EXPECT_EQ(c ? u8(*c) : "", "B2");
    }
}
