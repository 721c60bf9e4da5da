// The channel decision of one tooth on tunnel blocks, its decision texts and dumps, the stored
// channel and the implant geometry.
#include <gtest/gtest.h>
#include "channelCase.h"
#include "qxDentalpart/screwChannelFinder.h"
#include "qxGeo/polylinefactory.h"

using namespace qxdental;
using namespace channelcase;

namespace {

// The direction of the upper, tilted part in the angled cases, 20 degrees off the vertical.
const vector3d kUp = tunnels::tiltedAxis(20);
// Where the vertical and the tilted part meet. The meshes and the stored data share it, so
// detected and stored channels describe the same place.
const point3d kBend(0, 0, 4);
// The 48-gon walls of radius 1 show their inradius.
const double kWall = std::cos(std::numbers::pi / 48);

// The meshes differ in what detection can get from them: a clean straight or bent tunnel, one with
// only the tilted part, tapered walls, or nothing at all in the solid block.
enum class meshKind { straight, bent, straightTilted, blindBend, flaredBlindBend, flared, solid };

qxGeo::mesh3d meshOf(meshKind k) {
    switch (k) {
    case meshKind::straight: return tunnels::tunnelBlock(tunnels::straightTunnel());
    case meshKind::bent: return tunnels::tunnelBlock(tunnels::bentTunnel());
    case meshKind::straightTilted: {
        tunnels::tunnelSpec t;
        // Dividing by the z component turns a height into a length along the axis: the ends lie
        // exactly 4 below and 6 above the bend, at heights 0 and 10.
        t.axis = {kBend - kUp * (4 / kUp.z()), kBend + kUp * (6 / kUp.z())};
        return tunnels::tunnelBlock(t);
    }
    case meshKind::blindBend:
    case meshKind::flaredBlindBend: {
        tunnels::tunnelSpec t;
        // The hole ends 0.3 below the bend, measured along the tilted axis, and is closed there,
        // so no vertical part remains for a cavity cylinder.
        t.axis = {kBend - kUp * 0.3, kBend + kUp * (6 / kUp.z())};
        t.axis[0] = {t.axis[0].x(), t.axis[0].y(), t.axis[0].z()};
        t.blind = true;
        if (k == meshKind::flaredBlindBend) t.flare = 0.06;
        return tunnels::tunnelBlock(t);
    }
    case meshKind::flared: {
        // The same course as the bent tunnel, but with tapered walls, which is the only thing that
        // sets its outcome apart.
        tunnels::tunnelSpec t = tunnels::bentTunnel();
        t.flare = 0.06;
        return tunnels::tunnelBlock(t);
    }
    case meshKind::solid: return tunnels::solidBlock();
    }
    // Each enumerator returns above; this only serves a value outside the enumeration.
    return {};
}

// What a channel looks like, enough to tell which candidate it came from.
struct facts {
    size_t cylinders = 0;
    double cavity = 0, occlusal = 0;  // radii; 0 where there is no such cylinder
    // Two separate marks: a stored straight channel can be marked as lacking its cavity cylinder
    // without being angled, as some rows below expect.
    bool angled = false, withoutCavity = false;
    bool operator==(const facts&) const = default;
};

// A null channel gives the default facts, so an expectation written as empty braces means that no
// channel was made.
facts factsOf(const qx::refPtr<screwChannel>& c) {
    facts f;
    if (!c) return f;
    f.cylinders = c->nrOfCylinders();
    // Two decimals let the facts be compared with ==. The stored and default radii in the
    // expectations are not rounded, so those constants must have no more than two decimals
    // themselves.
    auto rounded = [](double r) { return std::round(r * 100) / 100; };
    if (f.cylinders) f.cavity = rounded(c->cylinderAt(0, false).radius());
    // Filled only from the second cylinder on; with a single one the cavity radius already says
    // everything.
    if (f.cylinders > 1) f.occlusal = rounded(c->cylinderAt(0, true).radius());
    f.angled = c->isAngledScrewChannel();
    f.withoutCavity = c->isAngledScrewChannelWithoutCavityCylinder();
    return f;
}

// Lets a failed comparison print both sets of facts in readable form.
std::ostream& operator<<(std::ostream& o, const facts& f) {
    return o << f.cylinders << " cylinders, cavity " << f.cavity << ", occlusal " << f.occlusal << ", angled "
             << f.angled << ", without cavity " << f.withoutCavity;
}

// The inradius 0.99786 rounds to 1, the same as the nominal radius of the tunnel.
const double kDetected = std::round(kWall * 100) / 100;
// A channel of this radius was neither detected nor stored but made with the finder's default.
const double kMade = screwChannelFinder::configuration().defaultRadius;

// The decision texts as the dump holds them.
const char* const kTexts[8] = {
    nullptr,
    "1\nzwei Achsen in den Metadaten, nicht abgewinkelt\nkeinen SC-Scan durchgeführt\nMetadaten-SC verwenden\n"
    "MarginImplantGeometry nicht planar\n",
    "2\nzwei Achsen in den Metadaten, nicht abgewinkelt\nSC-Scan durchgeführt, fehlgeschlagen\nMetadaten-SC verwenden\n"
    "MarginImplantGeometry planar\n",
    "3\nzwei Achsen in den Metadaten, abgewinkelt\nocclusalseitigen-Scan-SC nicht erkannt\n"
    "occlusalseitigen-Metadaten-SC verwenden, cavitätenseitigen-Scan-SC verwerfen\n"
    "MarginScrewOnImplantGeometry nicht planar\n",
    "4\nzwei Achsen in den Metadaten, abgewinkelt\nocclusalseitigen-Scan-SC nicht erkannt, nicht abgewinkelt\n"
    "occlusalseitigen-Metadaten-SC mit cavitätenseitigen-Scan-SC verwenden (mergen)\n"
    "MarginScrewOnImplantGeometry planar\n",
    "5\nzwei Achsen in den Metadaten, abgewinkelt\n"
    "occlusalseitigen Scan-SC erkannt, kein cavitätenseitiger Scan-SC vorhanden, abgewinkelt\n"
    "occlusalseitigen Metadaten-SC verwenden\n",
    "6\nzwei Achsen in den Metadaten, abgewinkelt\n"
    "occlusalseitigen Scan-SC UND cavitätenseitigen Scan-SC erkannt, abgewinkelt\n"
    "occlusalseitigen Metadaten-SC mit cavitätenseitigen Scan-SC verwenden(mergen)\n",
    "7\nzwei Achsen in den Metadaten, abgewinkelt\nkeinen Scan-SC erkannt, weder occlusalseitig, noch cavitätenseitig\n"
    "Metadaten-SC verwenden\n",
};

// The channel is kept beside its facts for tests that look at the taper of single cylinders.
struct decided {
    facts f;
    qx::refPtr<screwChannel> channel;
};

// Takes a tooth through the decision as a load would: parse the XML, read the margins, then decide
// on the mesh.
decided decide(const toothSpec& t, meshKind mesh) {
    const qx::refPtr<qx::xmlNode> tooth = element(t.xml());
    // The order is fixed and used for every call below; index 0 is the top margin and index 3 the
    // implant margin. A margin that is absent stays null.
    marginRef m[5];
    newLoader()->loadScrewholeMargins(tooth, m[0], m[1], m[2], m[3], m[4]);
    decided d;
    gCreateScrewhole(tooth, m[0], m[1], m[2], m[3], m[4], partOf(meshOf(mesh)), d.channel);
    d.f = factsOf(d.channel);
    return d;
}

// Everything but the number keeps its default. The number also names the dump folder, so tests
// give each case its own.
toothSpec straightTooth(const std::string& number) {
    toothSpec t;
    t.number = number;
    return t;
}

toothSpec angledTooth(const std::string& number) {
    toothSpec t;
    t.number = number;
    t.screwAxis = kUp;
    // Three units up the tilted axis from the bend, so the screw centre lies on the axis of the
    // tilted part.
    t.center = kBend + kUp * 3.0;
    t.angledStart = true;
    return t;
}

} // namespace

// The rows cover which channel wins: the detected one, the stored one, a merge of both, or one
// newly made. Each also states which decision text, if any, has to be dumped.
TEST(ChannelDecision, EveryRow) {
    struct row {
        const char* what;
        toothSpec tooth;
        meshKind mesh;
        facts expected;
        // Index into kTexts. With 0 no text is expected, even while logging.
        int text;
    };
    // These differ in the radius alone, which is how the test tells detected, stored and made
    // channels apart.
    const facts detected{1, kDetected, 0, false, false}, storedStraight{1, rTop, 0, false, false};
    const facts made{1, kMade, 0, false, false};
    // Takes the specification by value and changes the copy, so a row shows only what sets it
    // apart from its base tooth.
    auto t = [](toothSpec s, auto&& change) { change(s); return s; };
    const row rows[] = {
        {"N: no implant axis, the stored channel unused", t(straightTooth("40"), [](toothSpec& s) { s.implantAxis = false; }),
         meshKind::straight, detected, 0},
        {"N: nothing found, made along the screw axis",
         t(straightTooth("41"), [](toothSpec& s) { s.implantAxis = false; }), meshKind::solid, made, 0},
        {"P1: implant margin not flat, the stored channel", t(straightTooth("42"), [](toothSpec& s) { s.implantBump = 0.5; }),
         meshKind::solid, storedStraight, 1},
        {"P1: axes 0.005 degrees apart count as straight",
         t(straightTooth("43"), [](toothSpec& s) {
             s.implantBump = 0.5;
             // A unit vector leaning by 0.005 degrees. Together with the next row, which uses
             // 0.02, it encloses the angle at which two axes stop counting as one.
             s.implant = {std::sin(0.005 * std::numbers::pi / 180), 0, std::cos(0.005 * std::numbers::pi / 180)};
             s.extra = vecXml("ScrewChannelStart", kBend);  // the stored channel along the implant axis
         }),
         meshKind::solid, storedStraight, 1},
        {"A7: axes 0.02 degrees apart are angled",
         t(straightTooth("49"), [](toothSpec& s) {
             s.implantBump = 0.5;
             s.implant = {std::sin(0.02 * std::numbers::pi / 180), 0, std::cos(0.02 * std::numbers::pi / 180)};
             s.extra = vecXml("ScrewChannelStart", kBend);
         }),
         meshKind::solid, {1, rTop, 0, false, true}, 7},
        {"A7: a straight stored channel and a flat seat tilted to the implant axis: stored, marked",
         t(straightTooth("59"), [](toothSpec& s) {
             s.implant = {std::sin(0.02 * std::numbers::pi / 180), 0, std::cos(0.02 * std::numbers::pi / 180)};
             // Switches off the seat margin the tooth would write itself, so the one added below,
             // tilted by 20 degrees, is the only one.
             s.seat = false;
             s.extra = vecXml("ScrewChannelStart", kBend) +
                       polyXml("MarginScrewOnImplantGeometry", ring(point3d(0, 0, 1), kUp, rSeat));
         }),
         meshKind::solid, {1, rTop, 0, false, true}, 7},
        {"P2: not flat, no stored channel", t(straightTooth("44"), [](toothSpec& s) { s.implantBump = 0.5; s.top = false; }),
         meshKind::straight, detected, 0},
        {"P2: no implant margin", t(straightTooth("45"), [](toothSpec& s) { s.implantMargin = false; }), meshKind::straight,
         detected, 0},
        {"P3: flat, detected wins", straightTooth("46"), meshKind::straight, detected, 0},
        {"P3: flat, nothing detected: stored", straightTooth("47"), meshKind::solid, storedStraight, 2},
        {"P3: flat, neither: made", t(straightTooth("48"), [](toothSpec& s) { s.top = false; }), meshKind::solid, made, 0},
        {"A1a: detected straight, seat not flat: stored", t(angledTooth("50"), [](toothSpec& s) { s.seatBump = 0.4; }),
         meshKind::straightTilted, {2, rSeat, rTop, true, false}, 3},
        {"A1b: detected straight, seat flat: merged along one axis", angledTooth("51"), meshKind::straightTilted,
         {2, kDetected, rTop, false, false}, 4},
        {"A2: detected without cavity cylinder: stored, marked", angledTooth("52"), meshKind::blindBend,
         {1, rTop, 0, true, true}, 5},
        {"A3: both angled: merged", angledTooth("53"), meshKind::bent, {2, kDetected, rTop, true, false}, 6},
        {"A4: no stored channel: detected", t(angledTooth("54"), [](toothSpec& s) { s.top = false; }), meshKind::bent,
         {2, kDetected, kDetected, true, false}, 0},
        {"A5: neither: made along the implant axis", t(angledTooth("55"), [](toothSpec& s) { s.top = false; }),
         meshKind::solid, made, 0},
        {"A7: nothing detected: stored, marked", angledTooth("57"), meshKind::solid, {1, rTop, 0, true, true}, 7},
        {"A6: both, detected straight and stored straight: detected",
         t(angledTooth("58"), [](toothSpec& s) { s.angledStart = false; s.extra = vecXml("ScrewChannelStart", kBend); }),
         meshKind::straightTilted, detected, 0},
    };
    // The channel must come out the same with and without logging; only the dumped text may
    // differ.
    for (bool logging : {false, true}) {
        dumpFolder dumps(logging);
        for (const row& r : rows) {
            const decided d = decide(r.tooth, r.mesh);
            EXPECT_EQ(d.f, r.expected) << r.what << (logging ? " (logging)" : "");
            // The text is compared in every row, so an unexpected file for a row without text
            // fails too.
            const std::string info = dumps.read("dumps/partLoaderExocad/createScrewhole/nachher/" + r.tooth.number + "/info.txt");
            EXPECT_EQ(info, logging && r.text ? kTexts[r.text] : "") << r.what;
        }
    }
}

// On the untapered bent tunnel the same tooth gets the stored top radius in its occlusal cylinder.
// Here the detected cylinder has to stay, recognisable by another radius and a taper.
TEST(ChannelDecision, ATaperedDetectionWinsOverTheMerge) {
    const decided d = decide(angledTooth("56"), meshKind::flared);
    ASSERT_EQ(d.f.cylinders, 2u);
    EXPECT_EQ(d.f.cavity, kDetected);
    EXPECT_NE(d.f.occlusal, rTop);
    EXPECT_NE(d.channel->cylinderAt(0, true).taper(), 0.0);
}

// Counterpart to the blind hole with untapered walls, where the stored channel is used. With
// tapered walls the detected one is kept.
TEST(ChannelDecision, ATaperedDetectionWithoutCavityCylinderIsTaken) {
    const decided d = decide(angledTooth("61"), meshKind::flaredBlindBend);
    ASSERT_TRUE(d.channel);
    EXPECT_TRUE(d.f.angled);
    EXPECT_NE(d.f.cavity, rTop);
    bool tapered = false;
    // Any cylinder may carry the taper; the test does not depend on which one does.
    for (size_t i = 0; i < d.channel->nrOfCylinders(); ++i) tapered = tapered || d.channel->cylinderAt(i, false).taper() != 0.0;
    EXPECT_TRUE(tapered);
}

TEST(ChannelDecision, WithoutCentreOrScrewAxisNothing) {
    dumpFolder dumps;
    for (const char* drop : {"ScrewCenter", "AxisScrew"}) {
        std::string xml = angledTooth("60").xml();
        const size_t at = xml.find(std::string("<") + drop + ">");
        // Cuts from the opening tag through the closing one, whose length is the name plus 3: 12
        // characters for AxisScrew. If the element were absent, erase would throw, so the test
        // cannot pass without having removed it.
        xml.erase(at, xml.find(std::string("</") + drop + ">") + std::strlen(drop) + 3 - at);
        qx::refPtr<screwChannel> c;
        marginRef m[5];
        const auto tooth = element(xml);
        gCreateScrewhole(tooth, m[0], m[1], m[2], m[3], m[4], partOf(meshOf(meshKind::bent)), c);
        EXPECT_FALSE(c) << drop;
    }
    // Leaving early also means leaving no files, neither for the decision nor for the stored
    // margins.
    EXPECT_TRUE(dumps.filesIn("partLoaderExocad/createScrewhole").empty());
    EXPECT_TRUE(dumps.filesIn("partLoaderExocad/createScrewholeWithMargins/60").empty());
}

TEST(ChannelDecision, DumpFileSets) {
    dumpFolder dumps;
    decide(angledTooth("53"), meshKind::bent);  // row A3: both channels, each of two cylinders before
    // Numbers in the file names count the cylinders from 0. The middle boundary exists only as
    // long as there are two of them.
    const std::set<std::string> twoCylinders = {
        "0_cylMesh.stl", "0_axis.txt", "1_cylMesh.stl", "1_axis.txt", "boundaries/pChanCavBoundary.bnd",
        "boundaries/0_pChanMidBoundary.bnd", "boundaries/pChanOccBoundary.bnd"};
    EXPECT_EQ(dumps.filesIn("partLoaderExocad/createScrewhole/vorher/53/channel1"), twoCylinders);
    EXPECT_EQ(dumps.filesIn("partLoaderExocad/createScrewhole/vorher/53/channel2"), twoCylinders);
    // After: each lost a cylinder and its angled-part boundaries.
    const std::set<std::string> oneCylinder = {"0_cylMesh.stl", "0_axis.txt", "boundaries/pChanCavBoundary.bnd",
                                               "boundaries/pChanOccBoundary.bnd"};
    EXPECT_EQ(dumps.filesIn("partLoaderExocad/createScrewhole/nachher/53/channel1"), oneCylinder);
    EXPECT_EQ(dumps.filesIn("partLoaderExocad/createScrewhole/nachher/53/channel2"), oneCylinder);
    EXPECT_EQ(dumps.filesIn("partLoaderExocad/createScrewholeWithMargins/53"),
              (std::set<std::string>{"MarginScrewOnTop.bnd", "MarginScrewAboveAngulatedBend.bnd",
                                     "MarginScrewOnImplantGeometry.bnd", "MarginImplantGeometry.bnd",
                                     "ScrewChannelStartAngulated.bnd"}));
    // The axis text: base point, three blanks, unit axis; the radius.
    const std::string axis = dumps.read("dumps/partLoaderExocad/createScrewhole/nachher/53/channel2/0_axis.txt");
    const qxGeo::point3d b = kBend;
    // The remaining cylinder of the second channel starts at the bend, so the merge kept the
    // tilted part and dropped the one below it.
    EXPECT_EQ(axis.substr(0, axis.find("   ")), "0 0 4") << axis;
    EXPECT_NE(axis.find("   " + std::string(u8(qx::toString(kUp.x()))) + " "), std::string::npos) << axis;
    // The radius stands alone on the second line; it is the stored top radius.
    EXPECT_NEAR(std::stod(axis.substr(axis.find('\n') + 1)), rTop, 1e-9);
    EXPECT_EQ(axis.back(), '\n');
    (void)b;
    // The mesh of a cylinder: a ruled band of two triangles per rim segment.
    qxGeo::polyline3d rim;
    // Built with the same circle and tolerance as the expected mesh, so the number of segments is
    // derived here and not written down.
    qxGeo::polylinefactory::generateShapePolyline(qxGeo::circle2d(qxGeo::point2d::kOrigin, rTop), 0.01, rim);
    // A binary STL has 84 bytes before its triangles and 50 for each. A closed rim of 33 points
    // would have 32 segments, 64 triangles and 3284 bytes.
    EXPECT_EQ(dumps.read("dumps/partLoaderExocad/createScrewhole/nachher/53/channel2/0_cylMesh.stl").size(),
              84 + 50 * 2 * (rim.nrOfPoints() - 1));

    // Nothing detected (row A7): only the second channel's files.
    decide(angledTooth("57"), meshKind::solid);
    EXPECT_TRUE(dumps.filesIn("partLoaderExocad/createScrewhole/vorher/57/channel1").empty());
    // The stored channel had two cylinders before the decision; the set checked next shows that
    // one is left afterwards.
    EXPECT_EQ(dumps.filesIn("partLoaderExocad/createScrewhole/vorher/57/channel2"), twoCylinders);
    EXPECT_EQ(dumps.filesIn("partLoaderExocad/createScrewhole/nachher/57"),
              (std::set<std::string>{"info.txt", "channel2/0_cylMesh.stl", "channel2/0_axis.txt",
                                     "channel2/boundaries/pChanCavBoundary.bnd",
                                     "channel2/boundaries/pChanOccBoundary.bnd"}));
}

// Raising one logger to info switches off its own part of the dumps: the first block loses the
// whole decision folder, the second only the cylinder files.
TEST(ChannelDecision, DumpsNeedEveryLoggerOnTheirWay) {
    {
        dumpFolder dumps;
        // Set after the folder object exists, so that it overrides whatever levels that object has
        // chosen.
        qxlog::logManager::setLevel(u"gCreateScrewhole", qxlog::info);
        decide(angledTooth("53"), meshKind::bent);
        EXPECT_TRUE(dumps.filesIn("partLoaderExocad/createScrewhole").empty());
    }
    {
        dumpFolder dumps;
        qxlog::logManager::setLevel(u"gLogChannelCylinders", qxlog::info);
        decide(angledTooth("53"), meshKind::bent);
        // The info text and the boundaries remain, and only the meshes and axis files are missing.
        EXPECT_EQ(dumps.filesIn("partLoaderExocad/createScrewhole/nachher/53"),
                  (std::set<std::string>{"info.txt", "channel1/boundaries/pChanCavBoundary.bnd",
                                         "channel1/boundaries/pChanOccBoundary.bnd",
                                         "channel2/boundaries/pChanCavBoundary.bnd",
                                         "channel2/boundaries/pChanOccBoundary.bnd"}));
    }
}

TEST(ChannelDecision, ToothNumbersDoNotLeaveTheDumpFolder) {
    dumpFolder dumps;
    // Climbing up at the start, climbing up from within, a drive-like prefix and no number at all.
    for (const char* number : {"../../escape", "a/../../b", "C:x", ""}) {
        toothSpec t = angledTooth(number);
        const decided d = decide(t, meshKind::bent);
        // A strange number may affect the dump path but not the channel itself.
        EXPECT_EQ(d.f.cylinders, 2u) << number;
    }
    for (const auto& e : std::filesystem::recursive_directory_iterator(dumps.path))
        EXPECT_EQ(e.path().string().rfind(dumps.dumps(), 0), 0u) << e.path();
    EXPECT_FALSE(std::filesystem::exists(dumps.path + "/escape"));
    // An empty number: the two separators meet, the files still land.
    EXPECT_FALSE(dumps.filesIn("partLoaderExocad/createScrewhole/nachher").empty());
}

TEST(StoredChannel, MarginsAndTests) {
    // Margins: missing, one point, two points.
    const auto tooth = element("<Tooth>" + polyXml("MarginScrewOnTop", {{0, 0, 0}}) +
                               polyXml("MarginImplantGeometry", {{0, 0, 0}, {1, 0, 0}}) + "</Tooth>");
    marginRef m[5];
    newLoader()->loadScrewholeMargins(tooth, m[0], m[1], m[2], m[3], m[4]);
    // One point is too little for a margin and is treated like a missing one; two points are
    // enough.
    EXPECT_FALSE(m[0]);
    EXPECT_FALSE(m[1]);
    ASSERT_TRUE(m[3]);
    EXPECT_EQ(m[3]->nrOfPoints(), 3u);  // closed

    auto margin = [](std::vector<point3d> pts) { return qx::makeShared<qxGeo::polyline3d>(std::move(pts)); };
    const auto flat = margin(ring({0, 0, 1}, {0, 0, 1}, 1.5));
    // The fourth argument lifts the ring out of its plane. 0.02 counts as not flat while 0.009
    // below still does, so the tolerance lies between the two.
    const auto bumped = margin(ring({0, 0, 1}, {0, 0, 1}, 1.5, 0.02));
    const auto slanted = margin(ring({0, 0, 1}, kUp, 1.5));
    // Three answers: -1 without a margin, 0 for one that is not flat, 1 for a flat one.
    EXPECT_EQ(testMarginPlanar(marginRef()), -1);
    EXPECT_EQ(testMarginPlanar(flat), 1);
    EXPECT_EQ(testMarginPlanar(margin(ring({0, 0, 1}, {0, 0, 1}, 1.5, 0.009))), 1);
    EXPECT_EQ(testMarginPlanar(bumped), 0);
    // The axis has length 2; only its direction matters.
    EXPECT_EQ(testMarginPlanarAlong(flat, {0, 0, 2}), 1);
    EXPECT_EQ(testMarginPlanarAlong(flat, {0, 0, -1}), 0);  // the plane's normal is a direction with a sign
    EXPECT_EQ(testMarginPlanarAlong(slanted, {0, 0, 1}), 0);
    // Unlike in testMarginPlanar, a margin that is not flat gives -1 here, the same as a missing
    // one; 0 is kept for a flat margin facing another way.
    EXPECT_EQ(testMarginPlanarAlong(bumped, {0, 0, 1}), -1);
    EXPECT_EQ(testMarginPlanarAlong(marginRef(), {0, 0, 1}), -1);
}

TEST(StoredChannel, Ways) {
    // Calls the stored-channel function directly, past the decision, and on a solid block, so the
    // result can only come from the stored data.
    auto stored = [](const toothSpec& t) {
        const auto tooth = element(t.xml());
        marginRef m[5];
        newLoader()->loadScrewholeMargins(tooth, m[0], m[1], m[2], m[3], m[4]);
        qx::refPtr<screwChannel> c;
        gCreateScrewholeWithMargins2(tooth, partOf(tunnels::solidBlock()), m[0], m[1], m[2], m[3], m[4], c);
        return factsOf(c);
    };
    auto t = [](toothSpec s, auto&& change) { change(s); return s; };
    struct row {
        const char* what;
        toothSpec tooth;
        facts expected;
    };
    // The ways are tried on teeth that lack one piece of data each, which shows what each way
    // requires. Empty facts mean that none of them could build a channel.
    const row rows[] = {
        {"way 1: angled start and all four margins", angledTooth("70"), {2, rSeat, rTop, true, false}},
        {"way 1 without the bend margin: way 2 needs the start",
         t(angledTooth("71"), [](toothSpec& s) { s.bendMargin = false; }), {}},
        {"way 2: the start, along the implant axis", t(straightTooth("72"), [](toothSpec& s) {
             // About 0.57 degrees off the screw axis and not of unit length. The start point makes
             // this tooth work, while the same axis without it fails in a later row.
             s.implant = {0.01, 0, 1};
             s.extra = vecXml("ScrewChannelStart", kBend);
         }),
         {1, rTop, 0, false, false}},
        {"way 3: axes agree", straightTooth("73"), {1, rTop, 0, false, false}},
        {"way 3 not with differing axes", t(straightTooth("74"), [](toothSpec& s) { s.implant = {0.01, 0, 1}; }), {}},
        {"no top margin", t(straightTooth("75"), [](toothSpec& s) { s.top = false; }), {}},
    };
    for (const row& r : rows) EXPECT_EQ(stored(r.tooth), r.expected) << r.what;
}

TEST(StoredChannel, AppliedBoundaries) {
    const marginRef top = qx::makeShared<qxGeo::polyline3d>(ring({0, 0, 10}, {0, 0, 1}, rTop));
    const marginRef bend = qx::makeShared<qxGeo::polyline3d>(ring(kBend, {0, 0, 1}, rBend));
    // Builds a fresh angled channel for each case, because applyStoredBoundaries changes the one
    // it is given.
    auto angled = [] {
        auto c = screwChannel::create();
        auto s = qx::makeShared<qxGeo::circle2d>(qxGeo::point2d::kOrigin, 1.0);
        c->addSubChannel(qxGeo::cylinder({0, 0, 0}, {0, 0, 1}, 4, {1, 0, 0}, s));
        c->addSubChannel(qxGeo::cylinder(kBend, kUp, 6, {0, 1, 0}, s));
        // Empty polylines serve as placeholders; they only have to be countable and
        // distinguishable from the stored margins.
        c->addChannelBoundary(qx::makeShared<qxGeo::polyline3d>());
        c->addChannelBoundary(qx::makeShared<qxGeo::polyline3d>());
        c->addAngledScrewChannelBoundary(qx::makeShared<qxGeo::polyline3d>());
        c->setIsAngledScrewChannel(true);
        return c;
    };
    auto c = angled();
    applyStoredBoundaries(top, bend, c);
    EXPECT_EQ(c->nrOfCylinders(), 1u);
    // The bend margin takes the place of the cavity boundary and the top margin that of the
    // occlusal one, while the boundary of the angled part goes with the removed cylinder.
    EXPECT_EQ(c->cavBoundary(false), bend);
    EXPECT_EQ(c->occBoundary(), top);
    EXPECT_EQ(c->nrOfAngledScrewChannelBoundaries(), 0u);

    auto noBend = angled();
    applyStoredBoundaries(top, marginRef(), noBend);
    EXPECT_EQ(noBend->nrOfCylinders(), 1u);
    EXPECT_EQ(noBend->nrOfAngledScrewChannelBoundaries(), 1u);  // only the sub-channel went

    auto straight = angled();
    // Both a channel that is not angled and one marked as lacking its cavity cylinder keep their
    // two cylinders.
    straight->setIsAngledScrewChannel(false);
    applyStoredBoundaries(top, bend, straight);
    auto withoutCavity = angled();
    withoutCavity->setIsAngledScrewChannelWithoutCavityCylinder(true);
    applyStoredBoundaries(top, bend, withoutCavity);
    EXPECT_EQ(straight->nrOfCylinders(), 2u);
    EXPECT_EQ(withoutCavity->nrOfCylinders(), 2u);
    // A null channel has to be accepted without an error.
    applyStoredBoundaries(top, bend, qx::refPtr<screwChannel>());
}

TEST(ImplantGeometry, PositionAndNames) {
    // The tag _ij carries m(j, i), so the file holds the transpose: _01 is m(1, 0).
    auto matrixXml = [](const qxGeo::matrix3d& m) {
        std::string s = "<MatrixImplantGeometry>";
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) s += "<_" + std::to_string(i) + std::to_string(j) + ">" + num(m(j, i)) + "</_" + std::to_string(i) + std::to_string(j) + ">";
        return s + "</MatrixImplantGeometry>";
    };
    qxGeo::matrix3d placed;
    // Rotation and translation are both present, so a matrix read with rows and columns swapped
    // could not pass.
    placed.setToRotation(0.3, {1, 1, 0}, {2, 0, 0});
    placed.setTranslation({5, 6, 7});
    const vector3d localZ = placed * vector3d(0, 0, 1);
    // Normalised before it is placed; it leans about 20 degrees from the local z axis.
    const vector3d tilted = placed * vector3d(0.3, -0.2, 1).normalized();
    struct row {
        const char* what;
        vector3d axis;
        bool unchanged;
    };
    // An axis along the local z, in either direction, must leave the stored placement alone. Only
    // a tilted one may change it.
    const row rows[] = {{"axis already Z", localZ, true}, {"opposite", -localZ, true}, {"tilted", tilted, false}};
    for (const row& r : rows) {
        auto c = screwChannel::create();
        gSetImplantGeometry(element("<Tooth>" + matrixXml(placed) + "</Tooth>"), c, r.axis);
        const qx::genericValue value = c->get(u"hint_position");
        // ptr gives null for any other type, so the assert below checks the stored type as well as
        // the presence of the value.
        const auto* hint = value.ptr<std::pair<qxGeo::matrix3d, bool>>();
        ASSERT_TRUE(hint) << r.what;
        EXPECT_TRUE(hint->second);
        if (r.unchanged) {
            EXPECT_TRUE(hint->first.isEqualTo(placed, 1e-9)) << r.what;
            continue;
        }
        // The placement is turned until its z axis points along the given axis, while its origin
        // stays where it was.
        EXPECT_TRUE((hint->first * vector3d(0, 0, 1)).isDegAngleEqualTo(r.axis, 1e-6)) << r.what;
        EXPECT_TRUE((hint->first * point3d(0, 0, 0)).isEqualTo(placed * point3d(0, 0, 0), 1e-9)) << r.what;
    }

    struct nameRow {
        const char* what;
        std::string xml;
        std::vector<qx::string> before, after;
    };
    // The name is the last folder plus the file name without its final extension, so x.y.stl keeps
    // x.y. Both kinds of slash separate, and a doubled one counts once. A file name replaces the
    // earlier list; an entry alone is appended to it, with its blanks kept.
    const nameRow names[] = {
        {"file and entry", "<FilenameImplantGeometry>C:\\lib\\implants\\typeA\\abut_45.stl</FilenameImplantGeometry>"
                           "<ImplantLibraryEntryDescriptor> Lib 1 </ImplantLibraryEntryDescriptor>",
         {u"old"}, {u"typeA/abut_45", u"ILED: Lib 1 "}},
        {"separators after the folder", "<FilenameImplantGeometry>/lib/typeB//x.y.stl</FilenameImplantGeometry>", {},
         {u"typeB/x.y"}},
        {"entry only, nothing before", "<ImplantLibraryEntryDescriptor>E</ImplantLibraryEntryDescriptor>", {}, {u"ILED:E"}},
        {"entry only, kept in front", "<ImplantLibraryEntryDescriptor></ImplantLibraryEntryDescriptor>", {u"a/b"},
         {u"a/b", u"ILED:"}},
        {"nothing", "", {u"a/b"}, {u"a/b"}},
    };
    for (const nameRow& r : names) {
        auto c = screwChannel::create();
        // With nothing before, the property is left unset, which is a different start from an
        // empty list.
        if (!r.before.empty()) c->set(u"hint_name", qx::genericValue(r.before), 0, false);
        gSetImplantGeometry(element("<Tooth>" + r.xml + "</Tooth>"), c, {0, 0, 1});
        const qx::genericValue value = c->get(u"hint_name");
        const auto* list = value.ptr<std::vector<qx::string>>();
        if (r.after.empty()) {
            EXPECT_FALSE(list) << r.what;
            continue;
        }
        ASSERT_TRUE(list) << r.what;
        EXPECT_EQ(*list, r.after) << r.what;
        // Names alone must not create a position; that takes a matrix.
        EXPECT_TRUE(c->get(u"hint_position").isEmpty()) << r.what;
    }

    // An angled channel without cavity cylinder (and no channel) get nothing.
    auto bare = screwChannel::create();
    bare->setIsAngledScrewChannel(true);
    bare->setIsAngledScrewChannelWithoutCavityCylinder(true);
    // Holds both a matrix and a file name, so an empty result cannot be due to missing data.
    const auto all = element("<Tooth>" + matrixXml(placed) +
                             "<FilenameImplantGeometry>a/b.stl</FilenameImplantGeometry></Tooth>");
    gSetImplantGeometry(all, bare, {0, 0, 1});
    gSetImplantGeometry(all, qx::refPtr<screwChannel>(), {0, 0, 1});
    EXPECT_TRUE(bare->values(u"", 0).empty());
    // A broken matrix leaves before anything is written.
    auto c = screwChannel::create();
    // The library entry is valid, yet it must not be stored either: the matrix has to be read
    // completely before the first write to the channel.
    EXPECT_THROW(gSetImplantGeometry(element("<Tooth><MatrixImplantGeometry><_00>x</_00></MatrixImplantGeometry>"
                                             "<ImplantLibraryEntryDescriptor>E</ImplantLibraryEntryDescriptor></Tooth>"),
                                     c, {0, 0, 1}),
                 qx::exception);
    EXPECT_TRUE(c->values(u"", 0).empty());
}
