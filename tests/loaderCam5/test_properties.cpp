// The property stage: part type, shade, material, disc type and the fixed-position mark.
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#include "cam5Job.h"
#include "loaderValues.h"
#include "partLoaderCAM5.h"
#include "qx/xml.h"
#include "utf.h"

using namespace qxdental;

namespace {

// Runs the stage that turns a CAM5 job's XML and load state into part properties, and compares
// what lands on the part with tables of expected values. propertiesAfter() is the common path: it
// wraps a body in a JobInfo document, hands a fresh part with an empty mesh to setPartProperties()
// and reads the fields back as optionals, so that an unwritten field differs from an empty one.
// Job type, jaw and fixed position come from the state here, not from the XML. The last test packs
// a whole job and loads it through the fixture instead.
qx::refPtr<qx::xmlDocument> jobOf(const std::string& body) {
    const std::string xml = "<JobInfo><Attachments>Surface_A.stl</Attachments>" + body + "</JobInfo>";
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->load(xml.data(), xml.size());
    return doc;
}

qx::refPtr<part> newPart() { return part::create(qx::makeShared<qxGeo::mesh3d>(), 0); }

cam5LoadState stateOf(int jobType, bool upper = false, bool lower = false, bool fixed = false) {
    cam5LoadState s;
    s.jobType = jobType;
    s.upperJaw = upper;
    s.lowerJaw = lower;
    s.fixedPosition = fixed;
    return s;
}

struct properties {
    int typeCode = 0;  // 0: none written
    std::optional<std::string> color, blankType, fixedpos;
    std::optional<std::vector<std::string>> materials;
};

// Gives nothing both for an unset field and for one that holds something other than a text. The
// generic value stays in a local while the pointer into it is used.
std::optional<std::string> field(const part& p, const char16_t* name) {
    const qx::genericValue v = p.get(name);
    if (const qx::string* s = v.ptr<qx::string>()) return u8(*s);
    return std::nullopt;
}

properties propertiesAfter(const std::string& body, const cam5LoadState& state) {
    const auto p = newPart();
    partLoaderCAM5 loader;
    loader.setPartProperties(p, jobOf(body), state, nullptr);
    properties r;
    const qx::genericValue type = p->get(u"parttype");
    if (const auto* t = type.ptr<partType>()) r.typeCode = t->code();
    r.color = field(*p, u"intendedcolor");
    r.blankType = field(*p, u"intendedblanktype");
    const qx::genericValue materials = p->get(u"intendedmaterial");
    if (const auto* m = materials.ptr<std::vector<qx::string>>()) {
        // Makes the optional hold a list before it is filled, so a stored list without entries
        // would differ from no list at all.
        r.materials.emplace();
        for (const qx::string& s : *m) r.materials->push_back(u8(s));
    }
    // The mark is an optional property, read by another call than the fields above, and it counts
    // only if it is present and readable as text.
    qx::genericValue fixed;
    qx::string text;
    if (p->getOptionalProperty(u"fixedpos", fixed) && fixed.getValue(text)) r.fixedpos = u8(text);
    return r;
}

const std::string kMaterial =
    "<ValidationSettings><Property name=\"MaterialID\" value=\"Zr-HT\"/></ValidationSettings>";

} // namespace

// A comma becomes a point, text after a slash is dropped and outer blanks and tabs go: "A3,5/B1"
// is cut to "A3,5" and gives "A3.5". A word after a space is dropped too, but A1 and B1 with a tab
// between them give nothing. Upper and lower case differ, and "D4" and "A35" are not taken
// although they look like shades.
TEST(CAM5Properties, Shades) {
    struct row {
        std::u16string color;
        std::string shade;  // empty: nothing written
    };
    const row rows[] = {
        {u"A3,5", "A3.5"},     {u"B2 / x", "B2"},  {u"A2 word", "A2"},   {u"D4", ""},      {u"a2", ""},
        {u"A3.5", "A3.5"},     {u"00", "00"},      {u"C4", "C4"},        {u" \tB1\t ", "B1"}, {u"x / A1", ""},
        {u"A3,5/B1", "A3.5"},  {u"/A2", ""},     {u"/", ""},           {u" / ", ""},     {u"", ""},
        {u"A1 /", "A1"},       {u"A3,,5", ""},     {u"A35", ""},         {u"A1\tB1", ""},  {u"  ", ""},
    };
    for (const row& r : rows) {
        EXPECT_EQ(u8(shadeOf(qx::string(r.color))), r.shade) << u8(qx::string(r.color));
        // The same through the stage, the text in the job's "Color".
        auto doc = jobOf("");
        // Set on the parsed document, so the blanks and tabs of a row reach the stage without
        // going through the XML parser.
        doc->createChildNode(u"Color")->setText(qx::string(r.color));
        const auto p = newPart();
        partLoaderCAM5 loader;
        loader.setPartProperties(p, doc, stateOf(33), nullptr);
        const auto written = field(*p, u"intendedcolor");
        EXPECT_EQ(written.value_or(""), r.shade) << u8(qx::string(r.color));
        // value_or("") above cannot tell an unwritten field from one written with an empty text;
        // this check does.
        EXPECT_EQ(written.has_value(), !r.shade.empty()) << u8(qx::string(r.color));
    }
    EXPECT_FALSE(propertiesAfter("", stateOf(33)).color) << "no Color element";
}

TEST(CAM5Properties, PartTypeByJobTypeAndJaw) {
    struct row {
        int jobType;
        bool upper, lower;
        int code;  // 0: none
    };
    // Job type 40 gives 4098 whatever the jaw. The other three need a jaw, 14 for upper and 13 for
    // lower, and write no type without one.
    const row rows[] = {
        {40, false, false, 4098}, {40, true, false, 4098}, {40, false, true, 4098},
        {53, true, false, 14},    {53, false, true, 13},   {53, false, false, 0},
        {33, true, false, 14},    {33, false, true, 13},   {33, false, false, 0},
        {56, true, false, 14},    {56, false, true, 13},   {56, false, false, 0},
    };
    for (const row& r : rows)
        EXPECT_EQ(propertiesAfter("", stateOf(r.jobType, r.upper, r.lower)).typeCode, r.code)
            << "job type " << r.jobType << " upper " << r.upper << " lower " << r.lower;
}

TEST(CAM5Properties, FixedPositionGivesTheDiscTypeAndIgnoresTheMaterial) {
    struct row {
        bool upper, lower;
        std::optional<std::string> blankType;
    };
    const row rows[] = {
        {true, false, "Ivotion-Bicolor-Upper"},
        {false, true, "Ivotion-Bicolor-Lower"},
        {false, false, std::nullopt},
    };
    for (const row& r : rows) {
        // The body has a material and a shade: with the part placed, the material must be held
        // back while the shade is still written. The mark is "25" for either jaw and also without
        // one; only the disc type depends on the jaw.
        const properties got = propertiesAfter(kMaterial + "<Color>A2</Color>", stateOf(56, r.upper, r.lower, true));
        EXPECT_EQ(got.fixedpos, std::optional<std::string>("25"));
        EXPECT_EQ(got.blankType, r.blankType);
        EXPECT_FALSE(got.materials);
        EXPECT_EQ(got.color, std::optional<std::string>("A2"));
    }
    // Not placed: no mark, no disc type, the material written.
    const properties loose = propertiesAfter(kMaterial, stateOf(56, true, false, false));
    EXPECT_FALSE(loose.fixedpos);
    EXPECT_FALSE(loose.blankType);
    EXPECT_EQ(loose.materials, (std::vector<std::string>{"Zr-HT"}));
    EXPECT_EQ(loose.typeCode, 14);
}

TEST(CAM5Properties, Material) {
    struct row {
        const char* what;
        std::string body;
        std::optional<std::vector<std::string>> materials;
    };
    // Only a "Property" beneath "ValidationSettings" whose name is exactly "MaterialID" counts,
    // and a missing or empty value writes no list. Of several the last replaces the earlier, so
    // the list still has one entry.
    const row rows[] = {
        {"one", kMaterial, std::vector<std::string>{"Zr-HT"}},
        {"the second of two wins",
         "<ValidationSettings><Property name=\"MaterialID\" value=\"first\"/><Property name=\"Other\" value=\"x\"/>"
         "<Property name=\"MaterialID\" value=\"second\"/></ValidationSettings>",
         std::vector<std::string>{"second"}},
        {"other names only", "<ValidationSettings><Property name=\"Shade\" value=\"A2\"/></ValidationSettings>",
         std::nullopt},
        {"name compared exactly", "<ValidationSettings><Property name=\"materialid\" value=\"x\"/></ValidationSettings>",
         std::nullopt},
        {"element compared exactly",
         "<ValidationSettings><property name=\"MaterialID\" value=\"x\"/></ValidationSettings>", std::nullopt},
        {"no value", "<ValidationSettings><Property name=\"MaterialID\"/></ValidationSettings>", std::nullopt},
        {"empty value", "<ValidationSettings><Property name=\"MaterialID\" value=\"\"/></ValidationSettings>",
         std::nullopt},
        {"no settings", "<Property name=\"MaterialID\" value=\"x\"/>", std::nullopt},
    };
    for (const row& r : rows) EXPECT_EQ(propertiesAfter(r.body, stateOf(53)).materials, r.materials) << r.what;
}

// Through the whole load: the properties land on the part the host gets.
TEST_F(cam5JobTest, PropertiesThroughTheLoad) {
    const std::string props = "<Color>A3,5</Color>" + kMaterial;
    struct row {
        const char* jobType;
        int typeCode;
    };
    // 53 and 33 expect no part type, which is what the stage gives for them when neither jaw is
    // set; 40 needs no jaw.
    for (const row& r : {row{"40", 4098}, row{"53", 0}, row{"33", 0}}) {
        const auto p = load(pack("job.cam5zip", {{"Surface_A.stl", stlOf(1)},
                                                 {"JobInfo.cam5", jobInfo(r.jobType, "Surface_A.stl", props)}}));
        ASSERT_TRUE(p) << r.jobType;
        const qx::genericValue type = p->get(u"parttype");
        const partType* t = type.ptr<partType>();
        EXPECT_EQ(t ? t->code() : 0, r.typeCode) << r.jobType;
        EXPECT_EQ(field(*p, u"intendedcolor"), std::optional<std::string>("A3.5")) << r.jobType;
        const qx::genericValue materials = p->get(u"intendedmaterial");
        const auto* m = materials.ptr<std::vector<qx::string>>();
        ASSERT_TRUE(m && m->size() == 1) << r.jobType;
        EXPECT_EQ(u8(m->front()), "Zr-HT");
        qx::genericValue fixed;
        EXPECT_FALSE(p->getOptionalProperty(u"fixedpos", fixed));
    }
}
