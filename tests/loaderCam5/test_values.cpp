// The matrix reader and the loader's field access and values.
#include <gtest/gtest.h>
#include <map>
#include "loaderValues.h"
#include "partLoaderCAM5.h"
#include "qx/xml.h"
#include "utf.h"

using namespace qxdental;

namespace {

// Checks the small helpers the CAM5 loader is built on, apart from any job: the 4x4 matrix reader,
// tooth number conversion, part type codes, and reading and writing of fields and properties. The
// matrix tests build their XML with children(), parse it with element() and call read(), which
// turns a thrown qx::exception into a text and returns it beside the matrix as the reader left it.
// The field tests work on a new part from somePart(), whose mesh is empty.
qx::refPtr<qx::xmlNode> element(const std::string& xml) {
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->load(xml.data(), xml.size());
    return doc->root();
}

// "<m00>v00</m00>..." for the sixteen children, with the given texts replaced or left out.
std::string children(const std::map<std::string, std::string>& texts = {}) {
    std::string s;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const std::string n = "m" + std::to_string(r) + std::to_string(c);
            const auto it = texts.find(n);
            // Element mRC holds 10R + C + 0.5, so m21 is 21.5: the sixteen values differ and a
            // swapped row and column shows. The text "-" leaves the element out, while an empty
            // text writes it without content.
            const std::string v = it != texts.end() ? it->second : std::to_string(10 * r + c) + ".5";
            if (v != "-") s += "<" + n + ">" + v + "</" + n + ">";
        }
    return s;
}

struct readOutcome {
    std::string error;  // empty when read
    qxGeo::matrix3d m;
};

readOutcome read(const std::string& xml, const qxGeo::matrix3d& start = qxGeo::matrix3d()) {
    readOutcome o{"", start};
    try {
        // The matrix is filled in place, so after a throw it keeps the elements already written
        // and the caller can count them.
        readTransformationMatrix(element(xml), o.m);
    } catch (const qx::exception& e) {
        o.error = u8(e.text());
    }
    return o;
}

qx::refPtr<part> somePart() {
    auto mesh = qx::makeShared<qxGeo::mesh3d>();
    return part::create(mesh, 0);
}

} // namespace

TEST(MatrixReader, TakesTheSixteenNumbersAsTheyStand) {
    // The unknown child is skipped and the second m11 is not used: element (1, 1) has to be 11.5,
    // not 99. Halves are exact in binary, so plain equality is enough.
    const readOutcome o = read("<TransformationMatrix><extra>x</extra>" + children() + "<m11>99</m11></TransformationMatrix>");
    ASSERT_EQ(o.error, "");
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(o.m(r, c), 10 * r + c + 0.5) << r << c;  // last row 30.5 .. 33.5 kept
}

TEST(MatrixReader, Failures) {
    struct row {
        const char* what;
        std::map<std::string, std::string> texts;
        std::string error;
        int written;  // elements in reading order that hold their new value
    };
    // Presence of the sixteen is checked before the first is converted, so a missing m12 wins over
    // a bad m00 and nothing is written. Conversion then goes row by row and stops at the fault:
    // m21 has index 4 * 2 + 1 = 9, so nine elements are new.
    const row rows[] = {
        {"missing m12 beats a bad m00", {{"m12", "-"}, {"m00", "x"}}, "Missing XML node TransformationMatrix:m12!", 0},
        {"missing m00", {{"m00", "-"}}, "Missing XML node TransformationMatrix:m00!", 0},
        {"no number", {{"m21", "abc"}}, "Invalid XML node TransformationMatrix:m21!", 9},
        {"empty text", {{"m03", ""}}, "Invalid XML node TransformationMatrix:m03!", 3},
        {"nan", {{"m01", "nan"}}, "Invalid XML node TransformationMatrix:m01!", 1},
        {"inf", {{"m33", "-inf"}}, "Invalid XML node TransformationMatrix:m33!", 15},
    };
    qxGeo::matrix3d start;
    start.setToScale(7);
    for (const row& r : rows) {
        const readOutcome o = read("<TransformationMatrix>" + children(r.texts) + "</TransformationMatrix>", start);
        EXPECT_EQ(o.error, r.error) << r.what;
        for (int k = 0; k < 16; ++k) {
            const int rr = k / 4, c = k % 4;
            EXPECT_EQ(o.m(rr, c), k < r.written ? 10 * rr + c + 0.5 : start(rr, c)) << r.what << " " << k;
        }
    }
}

TEST(MatrixReader, EmptyElementFailsThePointerCheck) {
    qxGeo::matrix3d m;
    EXPECT_THROW(readTransformationMatrix(qx::refPtr<qx::xmlNode>(), m), qx::nullPointerError);
}

TEST(LoaderValues, ToothNumbersUniversalToFdi) {
    // Four runs of eight: 19 - n, n + 12, 55 - n and n + 16, so 9 gives 21 and 24 gives 31.
    // Numbers outside 1 to 32 are not refused; the nearest run goes on, so 0 gives 19 and 33 gives
    // 49.
    const std::pair<int, int> rows[] = {{1, 18}, {8, 11},  {9, 21},  {16, 28}, {17, 38},
                                        {24, 31}, {25, 41}, {32, 48}, {0, 19},  {33, 49}, {-1, 20}};
    for (const auto& [universal, fdi] : rows) EXPECT_EQ(toothNumberUniversalToFdi(universal), fdi) << universal;
}

TEST(LoaderValues, PartTypes) {
    EXPECT_EQ(partType(2, 1, qx::string()).code(), 4098);
    EXPECT_EQ(partType(2, 1, qx::string()).typeIndex(), 2);
    EXPECT_EQ(partType(14, 0, qx::string()).typeIndex(), 14);
    EXPECT_EQ(partType(13, 0, qx::string()).code(), 13);
}

TEST(LoaderValues, FieldReadsAndWrites) {
    const qx::refPtr<part> p = somePart();
    partType t;
    EXPECT_FALSE(getFieldValue(*p, u"parttype", t, 0));  // not set
    // An unset type is reported by throwing a plain bool, which a handler for exception classes
    // does not catch.
    EXPECT_THROW(partTypeOf(*p), bool);
    ASSERT_TRUE(setFieldValue(*p, u"parttype", partType(14, 0, qx::string())));
    EXPECT_EQ(partTypeOf(*p).code(), 14);
    qx::string s;
    EXPECT_FALSE(getFieldValue(*p, u"parttype", s, 0));   // a part type, not a text
    EXPECT_FALSE(getFieldValue(*p, u"nosuchfield", t, 0));
    EXPECT_FALSE(setFieldText(*p, u"parttype", u"14"));   // the model takes only its own type
    EXPECT_TRUE(setFieldText(*p, u"ModelFile", u"a.3df"));  // field names ignore case
    ASSERT_TRUE(getFieldValue(*p, u"modelfile", s, 0));
    EXPECT_EQ(s, u"a.3df");

    auto poly = qx::makeShared<qxGeo::polyline3d>();
    const auto line = prepLine::create(poly, false);
    EXPECT_EQ(polyOf(*line).get(), poly.get());  // shared, not copied
}

TEST(LoaderValues, PropertiesAndRecords) {
    const qx::refPtr<part> p = somePart();
    // The int is stored as text: 1 | 8 | 16 is 25 and is read back as "25".
    setOptionalIntProperty(*p, u"fixedpos", 1 | 8 | 16);
    qx::genericValue v;
    ASSERT_TRUE(p->getOptionalProperty(u"fixedpos", v));
    ASSERT_TRUE(v.ptr<qx::string>());
    EXPECT_EQ(*v.ptr<qx::string>(), u"25");

    qx::genericSet set;
    set.setGenericValue(qx::scString(u"contourname"), qx::genericValue(qx::string(u"margin 11")));
    set.setGenericValue(qx::scString(u"count"), qx::genericValue(3));
    qx::string text;
    EXPECT_FALSE(getPropertyText(set, qx::scString(u"missing"), text));
    ASSERT_TRUE(getPropertyText(set, qx::scString(u"contourname"), text));
    EXPECT_EQ(text, u"margin 11");
    ASSERT_TRUE(getPropertyText(set, qx::scString(u"count"), text));
    EXPECT_EQ(text, u"3");

    auto mesh = qx::makeShared<qxGeo::mesh3d>();
    const auto record = additionalMesh::create(mesh, u"job_2.3df", u"offset");
    EXPECT_EQ(record->mesh.get(), mesh.get());
    EXPECT_EQ(record->fileName, u"job_2.3df");
    EXPECT_EQ(record->name, u"offset");
    EXPECT_TRUE(record->file1.empty() && record->file2.empty());
}
