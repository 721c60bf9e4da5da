// Vectors, matrices, tooth model matrices, merged attachments and profile values.
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include "caseFolder.h"
#include "elementReaders.h"

using namespace qxdental;

namespace {

// The error's class and its "Node" text; "" when nothing was thrown.
template <class F>
std::string xmlFault(F&& f) {
    // Just the two node errors become text. An exception of another type leaves this function and
    // fails the calling test, so it cannot pass for the empty "nothing thrown" result.
    try {
        f();
    } catch (const qx::missingXMLNodeError& e) {
        return "missing " + e.message().params().find(u"Node")->toUtf8();
    } catch (const qx::invalidXMLNodeError& e) {
        return "invalid " + e.message().params().find(u"Node")->toUtf8();
    }
    return "";
}

// The identity as a matrix element; `skip` children left out, `set` children given texts.
std::string matrixXml(const std::string& name, const std::vector<std::string>& skip,
                      const std::map<std::string, std::string>& set = {}) {
    // The texts go in without escaping, so a value in `set` must not hold markup characters.
    std::string s = "<" + name + ">";
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // The child name is an underscore and both indices, so i = 2, j = 3 gives "_23".
            const std::string c = std::string("_").append(std::to_string(i)).append(std::to_string(j));
            // Leaving out wins over setting: a name given in both arguments gets no child at all.
            if (std::find(skip.begin(), skip.end(), c) != skip.end()) continue;
            const auto it = set.find(c);
            // A text from `set` comes first; otherwise the diagonal gets 1 and the rest 0.
            s += "<" + c + ">" + (it != set.end() ? it->second : i == j ? "1" : "0") + "</" + c + ">";
        }
    return s + "</" + name + ">";
}

} // namespace

// Each row pairs an element with the expected fault, written as kind, element and child. The
// children are checked in the order x, y, z, so an element holding just z is reported for x. Empty
// text, "nan" and "-inf" count as invalid, while upper-case child names and blanks around a number
// are accepted.
TEST(Readers, VectorNodeTexts) {
    struct row { const char* xml; const char* fault; };
    const row rows[] = {
        {"<AxisZ><x>1</x><y>2</y><z>3</z></AxisZ>", ""},
        {"<AxisZ><x>1</x><y>2</y></AxisZ>", "missing AxisZ:z"},
        {"<AxisZ><z>1</z></AxisZ>", "missing AxisZ:x"},
        {"<AxisZ><x>1</x><y>abc</y><z>3</z></AxisZ>", "invalid AxisZ:y"},
        {"<AxisZ><x>1</x><y></y><z>3</z></AxisZ>", "invalid AxisZ:y"},
        {"<AxisZ><x>nan</x><y>0</y><z>3</z></AxisZ>", "invalid AxisZ:x"},
        {"<AxisZ><x>1</x><y>0</y><z>-inf</z></AxisZ>", "invalid AxisZ:z"},
        {"<AxisZ><X> 1e1 </X><Y>-0.5</Y><Z>3</Z></AxisZ>", ""},
    };
    for (const row& r : rows) {
        qxGeo::vector3d v(9, 9, 9);
        EXPECT_EQ(xmlFault([&] { readVectorElement(element(r.xml), v); }), r.fault) << r.xml;
    }
    // This vector is carried through the next three reads, so each expectation depends on what the
    // read before it left behind.
    qxGeo::vector3d v(9, 9, 9);
    xmlFault([&] { readVectorElement(element("<A><x>1</x><y>abc</y><z>3</z></A>"), v); });
    EXPECT_EQ(v, qxGeo::vector3d(1, 9, 9));  // x was set before y failed
    // The 5 in x must not arrive: with z missing, v still holds the 1 from the failed read above.
    xmlFault([&] { readVectorElement(element("<A><x>5</x><y>6</y></A>"), v); });
    EXPECT_EQ(v, qxGeo::vector3d(1, 9, 9));  // nothing converted when a child is missing
    // A complete element replaces all three components, and " 1e1 " is read as 10.
    readVectorElement(element("<A><x> 1e1 </x><y>-0.5</y><z>3</z></A>"), v);
    EXPECT_EQ(v, qxGeo::vector3d(10, -0.5, 3));
}

TEST(Readers, MatrixNodeTextsAndLayout) {
    qxGeo::matrix3d m;
    // With two children missing, the earlier one in row-by-row order is named: "_00", not "_33".
    EXPECT_EQ(xmlFault([&] { readMatrixElement(element(matrixXml("ToothModelMatrix", {"_00", "_33"})), m); }),
              "missing ToothModelMatrix:_00");
    EXPECT_EQ(xmlFault([&] { readMatrixElement(element(matrixXml("ToothModelMatrix", {"_23"})), m); }),
              "missing ToothModelMatrix:_23");
    EXPECT_EQ(xmlFault([&] { readMatrixElement(element(matrixXml("M", {}, {{"_33", "x"}})), m); }), "invalid M:_33");
    // "_12" comes before "_33" and has a bad text, yet the missing child is the one reported. This
    // pins down that presence is checked for the whole matrix before a text is converted.
    EXPECT_EQ(xmlFault([&] { readMatrixElement(element(matrixXml("M", {"_33"}, {{"_12", "x"}})), m); }),
              "missing M:_33");
    EXPECT_EQ(xmlFault([&] { readMatrixElement(element(matrixXml("M", {}, {{"_12", "inf"}})), m); }), "invalid M:_12");

    // "_30", "_31", "_32" fill the translation column: the second digit is the row.
    readMatrixElement(element(matrixXml("M", {}, {{"_30", "1"}, {"_31", "2"}, {"_32", "3"}})), m);
    // Tolerance 0 asks for exact equality, which the whole numbers 1, 2 and 3 allow.
    EXPECT_TRUE(m.isEqualTo(qxGeo::matrix3d().setToTranslation({1, 2, 3}), 0));
}

TEST(Readers, ToothModelMatrixAppliesToEveryToothOfThatNumber) {
    auto loader = newLoader();
    // With the second digit as the row, "_01" = 1 sends (1,0,0) to (0,1,0) and "_10" = -1 sends
    // (0,1,0) to (-1,0,0): a quarter turn about Z. The 5s are a translation that must have no
    // effect on a vector.
    const std::string shift = "<ToothModelMatrix><_00>0</_00><_01>1</_01><_02>0</_02><_03>0</_03>"
                              "<_10>-1</_10><_11>0</_11><_12>0</_12><_13>0</_13><_20>0</_20><_21>0</_21>"
                              "<_22>1</_22><_23>0</_23><_30>5</_30><_31>5</_31><_32>5</_32><_33>1</_33>"
                              "</ToothModelMatrix>";
    // Four elements carry the matrix under some spelling of 11, and the last Tooth has the number
    // but no matrix. Four quarter turns would bring the vector back to (1,0,0), so the expected
    // (-1,0,0) shows that exactly two of the four are applied.
    const auto root = element("<r><Teeth><Tooth><Number>011</Number>" + shift + "</Tooth><Tooth><Number> 11</Number>" +
                              shift + "</Tooth><Tooth><Number>11</Number>" + shift + "</Tooth><Other/><tooth><Number>11" +
                              "</Number>" + shift + "</tooth><Tooth><Number>11</Number></Tooth></Teeth></r>");
    qxGeo::vector3d v(1, 0, 0);
    EXPECT_TRUE(loader->applyToothModelMatrix(root, u"11", v));
    // Turned twice by 90 degrees about Z; the translation does not move a vector.
    EXPECT_TRUE(v.isEqualTo({-1, 0, 0}, 1e-12));
    // No tooth of that number, or a root without Teeth, is answered with false and not with an
    // exception.
    EXPECT_FALSE(loader->applyToothModelMatrix(root, u"12", v));
    EXPECT_FALSE(loader->applyToothModelMatrix(element("<r/>"), u"11", v));
}

TEST(Readers, MergedAttachment) {
    caseFolder c;
    auto loader = newLoader();
    // The start values differ from the 1, 2, 3 in the attachment, so the later comparison can
    // succeed only if the centre was really read.
    qxGeo::point3d center(7, 7, 7);
    qxGeo::vector3d axis(0, 0, 1);
    const auto att = element("<a><Subtract>true</Subtract><Center><x>1</x><y>2</y><z>3</z></Center></a>");
    EXPECT_FALSE(loader->readMergedAttachment(att, center, axis));  // no document loaded
    // The same attachment that was just turned down is accepted further below, once the file is
    // set and the construction info is loaded.
    loader->setFile(c.stl("case_11.stl"));
    loader->loadConstructionInfo(c.ci("case.constructioninfo", ""));
    struct row { const char* xml; bool result; };
    // An attachment without Subtract, or with "FALSE", gives false, whereas "0" and an empty text
    // still give true. In the last row the element's own zero-length AxisZ leads to false although
    // Subtract is true.
    const row rows[] = {
        {"<a><Center><x>1</x><y>2</y><z>3</z></Center></a>", false},
        {"<a><Subtract>FALSE</Subtract></a>", false},
        {"<a><Subtract>0</Subtract></a>", true},
        {"<a><Subtract></Subtract></a>", true},
        {"<a><Subtract>true</Subtract><AxisZ><x>0</x><y>0</y><z>0</z></AxisZ></a>", false},
    };
    for (const row& r : rows) {
        // Each row starts from a fresh unit axis, so an AxisZ read in one row cannot influence the
        // next.
        qxGeo::vector3d a(0, 0, 1);
        EXPECT_EQ(loader->readMergedAttachment(element(r.xml), center, a), r.result) << r.xml;
    }
    // This attachment has no AxisZ, so the axis passed in, (0,0,1), is the one judged.
    EXPECT_TRUE(loader->readMergedAttachment(att, center, axis));
    EXPECT_EQ(center, qxGeo::point3d(1, 2, 3));
    qxGeo::vector3d zero;
    EXPECT_FALSE(loader->readMergedAttachment(att, center, zero));  // the caller's axis decides
    // A null node is a permitted argument and gives false.
    EXPECT_FALSE(loader->readMergedAttachment(qx::refPtr<qx::xmlNode>(), center, axis));
}

TEST(Readers, ProfileValues) {
    caseFolder c;
    auto loader = newLoader();
    loader->setFile(c.stl("case_11.stl"));
    loader->loadConstructionInfo(c.ci("case.constructioninfo", ""));
    // Wraps the given parameters in the nesting the profile readers expect, so each case below
    // shows just its own part.
    auto profile = [](const std::string& params) {
        return element("<e><ProfileDescriptor><Parameters>" + params + "</Parameters></ProfileDescriptor></e>");
    };
    // One variable serves all the calls, so each successful read is checked against a value
    // different from the one before.
    double d = -1;
    EXPECT_TRUE(loader->readProfileDiameter(profile("<Param><Name>Diameter</Name><Value>4.5</Value></Param>"), d));
    EXPECT_EQ(d, 4.5);
    // A second entry of the same name but without a Value does not undo the first, so the result
    // is 3.
    EXPECT_TRUE(loader->readProfileDiameter(
        profile("<param><Name>diameter</Name><Value>3</Value></param><param><Name>diameter</Name></param>"), d));
    EXPECT_EQ(d, 3);
    // The radius is not derived from a diameter: a profile naming only the latter gives false.
    EXPECT_FALSE(loader->readProfileRadius(profile("<param><Name>diameter</Name><Value>3</Value></param>"), d));
    // Of two complete entries with the same name the later one counts, hence 2 and not 1.
    EXPECT_TRUE(loader->readProfileRadius(
        profile("<param><Name>Radius</Name><Value>1</Value></param><param><Name>Radius</Name><Value>2</Value></param>"), d));
    EXPECT_EQ(d, 2);
    // A later entry whose value is no number makes the whole read fail, even though the first
    // entry is good.
    EXPECT_FALSE(loader->readProfileRadius(
        profile("<param><Name>radius</Name><Value>1</Value></param><param><Name>radius</Name><Value>x</Value></param>"), d));
    // A descriptor without Parameters is answered with false as well.
    EXPECT_FALSE(loader->readProfileRadius(element("<e><ProfileDescriptor/></e>"), d));
}
