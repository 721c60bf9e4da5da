/*
 * Checks named field access on parts and order data, the packing of part type codes, and the
 * lists, properties and meshes that a part carries. Values go in type-erased through set() and
 * come back either through get() or as a value set keyed by the interned name that the class
 * information supplies. The extended part types and the order field names are settings shared by
 * the whole process, so the tests that change them reset them for whatever runs next.
 */
#include <gtest/gtest.h>
#include "qxDental/iPartLoader.h"
#include "qxDentalpart/part.h"

using namespace qxdental;

namespace {
// One triangle is enough to make a part. Each call builds a new mesh, so a test that compares mesh
// identity has to keep the pointer it passed in.
qx::sharedPtr<qxGeo::mesh3d> smallMesh() {
    return qx::makeShared<qxGeo::mesh3d>(std::vector<qxGeo::point3d>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                         std::vector<qxGeo::indexedTrianglePatch3d>{{{0, 1, 2}}});
}
} // namespace

TEST(PartModel, FieldsByNameAndType) {
    qx::refPtr<part> p = part::create(smallMesh(), 0);
    struct row { const char16_t* name; qx::genericValue value; bool taken; };
    const row rows[] = {
        {u"modelfile", qx::genericValue(qx::string(u"Crown.stl")), true},
        {u"NAME", qx::genericValue(qx::string(u"Crown")), true},
        {u"modelpath", qx::genericValue(qx::directory(qx::string(u"/tmp"))), true},
        {u"parttype", qx::genericValue(partType(2, 1, u"")), true},
        {u"intendedmaterial", qx::genericValue(std::vector<qx::string>{u"ZI"}), true},
        {u"intendedcolor", qx::genericValue(qx::string(u"A2")), true},
        {u"parttype", qx::genericValue(qx::string(u"crown")), false},  // wrong type
        {u"nosuchfield", qx::genericValue(qx::string(u"x")), false},
        {u"name", qx::genericValue(), false},
    };
    // The rows run in order on one part, so the refused string for "parttype" and the empty value
    // for "name" come after accepted ones. The reads below thus also show that a refused set()
    // leaves the earlier value in place.
    for (const row& r : rows) EXPECT_EQ(p->set(r.name, r.value, 0, false), r.taken) << qx::string(r.name).toUtf8();

    // Read back the way the loaders do: class information, interned name, value set.
    const auto* f = p->classInfo()->fieldInfo(u"parttype", true, false);
    ASSERT_NE(f, nullptr);
    const qx::genericSet values = p->values(u"parttype", 0);
    const qx::genericValue* v = values.find(f->scName());
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->ptr<partType>(), nullptr);
    // The construction sits above the low 12 bits and the index within them: 1 * 4096 + 2 = 4098.
    EXPECT_EQ(v->ptr<partType>()->code(), 4098);
    EXPECT_EQ(v->ptr<partType>()->typeIndex(), 2);
    EXPECT_EQ(*p->get(u"name").ptr<qx::string>(), u"Crown");
    // "poly" is a field of prepLine, not of part, so the lookup gives null.
    EXPECT_EQ(p->classInfo()->fieldInfo(u"poly", true, false), nullptr);
}

// A named read copies that field alone: a loader asks for the part's name for every tooth,
// and a long shade text beside it was copied each time (a 1 MB "ToothColor" and 1,000 teeth
// took 38 s to load).
TEST(PartModel, NamedValuesHoldThatFieldOnly) {
    qx::refPtr<part> p = part::create(smallMesh(), 0);
    p->set(u"name", qx::genericValue(qx::string(u"Crown")), 0, false);
    // The long text makes a needless copy costly, but the test counts the entries returned and
    // measures no time.
    p->set(u"intendedcolor", qx::genericValue(qx::string(100000, u'A')), 0, false);
    p->set(u"parttype", qx::genericValue(partType(2, 1, u"")), 0, false);
    struct row { const char16_t* asked; const char16_t* field; size_t size; };
    const row rows[] = {
        {u"name", u"name", 1},
        {u"PartType", u"parttype", 1},      // looked up as set() does, ignoring case
        {u"modelfile", u"modelfile", 0},    // a field that is not set
        {u"nosuchfield", nullptr, 0},
        {u"", u"intendedcolor", 3},         // no name: every set field
    };
    for (const row& r : rows) {
        const qx::genericSet values = p->values(r.asked, 0);
        EXPECT_EQ(values.size(), r.size) << qx::string(r.asked).toUtf8();
        // Rows that expect nothing are skipped here, since an unknown name has no field
        // information to take scName() from.
        if (r.field && r.size) {
            EXPECT_NE(values.find(p->classInfo()->fieldInfo(r.field, true, false)->scName()), nullptr)
                << qx::string(r.asked).toUtf8();
        }
    }
}

TEST(PartModel, PartTypesAndExtendedSet) {
    EXPECT_EQ(partType(14, 0, u"").code(), 14);
    EXPECT_EQ(partType(2, 1, u"x").construction(), 1);
    // 0x1010 is 4096 + 16, so the low 12 bits give index 16 and the construction is 1.
    EXPECT_EQ(partType::fromCode(0x1010).typeIndex(), 16);
    EXPECT_FALSE(partTypeSet::useExtendedParttypes(partType(16, 0, u"")));
    partTypeSet::setExtendedParttypes({15, 16});
    EXPECT_TRUE(partTypeSet::useExtendedParttypes(partType(16, 0, u"")));
    EXPECT_TRUE(partTypeSet::useExtendedParttypes(partType(15, 1, u"")));  // construction does not count
    EXPECT_FALSE(partTypeSet::useExtendedParttypes(partType(20, 0, u"")));
    // Clears the shared set again, so that types 15 and 16 do not stay registered for later tests.
    partTypeSet::setExtendedParttypes({});
}

TEST(PartModel, PartTypeCodes) {
    struct row { partTypeCode code; uint16_t value, index, construction; const char16_t* text; bool extended; };
    const row rows[] = {
        {partTypes::cap, 0, 0, 0, u"cap_single", false},
        {partTypes::crown.asBridge(), 4098, 2, 1, u"crown_bridge", false},
        {partTypes::upperDenture, 14, 14, 0, u"upperdenture_single", false},
        {partTypes::lowerPartial, 15, 15, 0, u"lowerpartial_single", true},
        {partTypes::thimble.asBridge(), 4117, 21, 1, u"thimble_bridge", true},
        {partTypes::reducedSuprastructure, 23, 23, 0, u"redsuprastruct_single", true},
        {partTypeCode::fromValue(8194), 8194, 2, 2, u"crown_", false},  // no word for construction 2
        {partTypeCode::fromValue(30), 30, 30, 0, u"_single", false},   // no name past the catalogue
        {partTypeCode(4097, 0), 4097, 1, 1, u"capfine_bridge", false}, // the index is not masked
    };
    // The text is the name for the index, an underscore and the word for the construction. A part
    // without a word stays empty, which gives "crown_" for 8194 and "_single" for 30.
    for (const row& r : rows) {
        EXPECT_EQ(r.code.value(), r.value);
        EXPECT_EQ(r.code.index(), r.index) << r.value;
        EXPECT_EQ(r.code.construction(), r.construction) << r.value;
        EXPECT_EQ(r.code.text(), r.text) << r.value;
        EXPECT_EQ(r.code.isExtended(), r.extended) << r.value;
        EXPECT_EQ(partType(r.code).code(), r.value);
        // Index and construction together must rebuild the code. For 4097 they are 1 and 1, and 1
        // * 4096 + 1 is 4097 again, although that row was made with construction 0.
        EXPECT_EQ(partType(r.code.index(), r.code.construction(), u"").typeCode(), r.code) << r.value;
    }
}

TEST(PartModel, LinesCurvesAndProperties) {
    qx::refPtr<part> p = part::create(smallMesh(), 0);
    auto poly = qx::const_sharedPtr<qxGeo::polyline3d>(qx::makeShared<qxGeo::polyline3d>());
    qx::refPtr<prepLine> a = prepLine::create(poly, false), b = prepLine::create(poly, false);
    a->setPreparationType(1);
    p->addPrepLine(a);
    p->addPrepLine(b);
    // A null line is ignored, so the count below stays at two.
    p->addPrepLine(qx::refPtr<prepLine>());
    ASSERT_EQ(p->prepLines().size(), 2u);
    EXPECT_EQ(a->poly(), poly);
    EXPECT_TRUE(p->deletePrepLine(a));
    EXPECT_FALSE(p->deletePrepLine(a));
    EXPECT_EQ(p->prepLines().front(), b);
    // A line added twice loses its last entry first; the others keep their order.
    p->addPrepLine(a);
    p->addPrepLine(b);
    ASSERT_TRUE(p->deletePrepLine(b));
    // Before the deletion the list was b, a, b. Dropping the first b instead of the last would
    // have left a, b.
    EXPECT_EQ(p->prepLines(), (std::vector<qx::refPtr<prepLine>>{b, a}));
    EXPECT_NE(b->classInfo()->fieldInfo(u"poly", true, false), nullptr);

    qxGeo::matrix3d m;
    m.setToScale(2);
    p->setOptionalProperty(u"posmat", m);
    p->setOptionalProperty(u"fixedpos", qx::string(u"25"));
    qx::genericValue out;
    ASSERT_TRUE(p->getOptionalProperty(u"posmat", out));
    EXPECT_EQ(*out.ptr<qxGeo::matrix3d>(), m);
    EXPECT_FALSE(p->getOptionalProperty(u"missing", out));

    std::vector<qx::sharedPtr<additionalMesh>> extra{qx::makeShared<additionalMesh>()};
    extra[0]->name = u"offset";
    const auto mesh = smallMesh();
    qx::refPtr<part> q = part::create(mesh, extra, 0);
    q->addVisibleAdditionalMesh(u"offset");
    ASSERT_EQ(q->additionalMeshes().size(), 1u);
    EXPECT_EQ(q->visibleAdditionalMeshes(), std::vector<qx::string>{u"offset"});
    // Equal pointers show that the part shares the mesh it was given and makes no copy.
    EXPECT_EQ(q->mesh().get(), mesh.get());
}

TEST(PartModel, OrderFieldsNamedTwiceAreOneField) {
    // The names apply to order data created while they are in force. The defaults return before
    // the first assertion, so a failing one cannot leave these names behind, and o keeps its own
    // two fields.
    orderData::configure({u"teeth", u"order", u"Teeth", u"teeth"});
    qx::refPtr<orderData> o = orderData::create();
    orderData::configure(orderData::defaultFieldNames());
    ASSERT_TRUE(o);
    std::vector<qx::string> names;
    for (const auto& f : o->classInfo()->fields()) names.push_back(f.name());
    // Names differing only in case are one field, which keeps the spelling and the place of its
    // first mention.
    EXPECT_EQ(names, (std::vector<qx::string>{u"teeth", u"order"}));
    EXPECT_TRUE(o->set(u"TEETH", qx::genericValue(qx::string(u"11")), 0, false));
    EXPECT_EQ(*o->get(u"teeth").ptr<qx::string>(), u"11");
}

TEST(PartModel, LoadOptionsLayout) {
    loadOptions o;
    EXPECT_FALSE(o.fullDentureHandling);
    // Pins the size of hostFields at 48 bytes, so a change to its layout fails here.
    EXPECT_EQ(sizeof(o.hostFields), 48u);
}
