// The case driver through load: workers per implant tooth and their order, the case flags,
// both part-type tables, merged attachments, denture blanks, and failures while workers run.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include "channelCase.h"
#include "loaderError.h"
#include "partFields.h"
#include "qxDentalpart/partType.h"

using namespace qxdental;
using namespace channelcase;

namespace {

// Ratio of inradius to circumradius of a regular 48-gon, about 0.99786. Nominal tunnel radii are
// multiplied by it before comparing, so 0.7 becomes about 0.6985.
const double kWall = std::cos(std::numbers::pi / 48);

// One entry of a case with its teeth and mesh. As it stands it names tooth 11 and has a straight
// tunnel but no tooth element, so a test adds at least the teeth it needs.
struct driverCase {
    // Names both the written mesh file and the entry in the construction info. The overpress tests
    // change nothing but this name to reach part type 8.
    std::string stl = "case.stl";
    // The numbers the entry claims. They are independent of the teeth below: a tooth element whose
    // number is not listed here belongs to no part of this entry.
    std::vector<std::string> numbers{"11"};
    // XML placed inside the entry, right after its tooth numbers; part type, blank alignment and
    // merged attachments go here.
    std::string entryExtra;
    std::vector<std::string> teeth;
    qxGeo::mesh3d mesh = tunnels::tunnelBlock(tunnels::straightTunnel());
    std::string rest;  // further children of the construction info
};

// The extra text goes in unescaped before the closing tag, so a test can add further elements as
// well as deliberately malformed values.
std::string tooth(const std::string& number, const std::string& kind, const std::string& extra = "") {
    return "<Tooth><Number>" + number + "</Number><ReconstructionType>" + kind + "</ReconstructionType>" + extra +
           "</Tooth>";
}

// A channel tooth over the tunnel at (x, 0).
std::string implantTooth(const std::string& number, double x, const std::string& kind = "Crown",
                         const std::string& extra = "") {
    // The centre lies at height 8 on a vertical axis, inside the tunnels that twoTunnels runs from
    // height 0 to 10. Only x varies, which is how a tooth picks its tunnel.
    return tooth(number, kind, vecXml("ScrewCenter", point3d(x, 0, 8)) + vecXml("AxisScrew", vector3d(0, 0, 1)) + extra);
}

// Belongs to a tooth, not to the entry. In the part-type table it leads to index 4, or to 20 and
// 21 with extended types, where an entry marked as abutment gives 3.
const std::string kWithout = "<ImplantType>WithoutAbutment</ImplantType>";

// Writes the construction info and the mesh, then loads the mesh by its path. Both files are
// written anew on each call, so a test may run many cases through one folder.
qx::refPtr<part> load(const caseFolder& c, const driverCase& d, bool optionsFlag = false) {
    std::string numbers = "<ToothNumbers>";
    for (const auto& n : d.numbers) numbers += "<int>" + n + "</int>";
    numbers += "</ToothNumbers>";
    std::string teeth = "<Teeth>";
    for (const auto& t : d.teeth) teeth += t;
    teeth += "</Teeth>";
    c.ci("case.constructioninfo", caseFolder::entry(d.stl, numbers + d.entryExtra), teeth + d.rest);
    // The mesh has to be on disk before the load below, which is given nothing but the file name
    // and the options.
    qxGeo::meshfactory::writeMeshToStl(d.mesh, c.file(d.stl));
    loadOptions o;
    o.fullDentureHandling = optionsFlag;
    return newLoader()->load(c.file(d.stl).name().string(), o);
}

// Radius of the first cylinder counted from the cavity side of channel k. The checked at() throws
// for a missing channel instead of reading past the end.
double radiusOf(const part& p, size_t k) { return p.screwChannels().at(k)->cylinderAt(0, false).radius(); }

// Two tunnels: radius 1 at x = -8, radius 0.7 at x = 8.
qxGeo::mesh3d twoTunnels() {
    // The differing radii are the means of identification: after a load, the radius of a channel
    // tells which tunnel, and so which tooth, it came from.
    tunnels::tunnelSpec a = tunnels::straightTunnel(), b = tunnels::straightTunnel(0.7);
    a.axis = {{-8, 0, 0}, {-8, 0, 10}};
    b.axis = {{8, 0, 0}, {8, 0, 10}};
    qxGeo::mesh3d m;
    tunnels::appendTunnelBlock(a, m);
    tunnels::appendTunnelBlock(b, m);
    return m;
}

// Worker bookkeeping of the hook.
struct workerLog {
    // Guards the two lists and the two counters, which several workers change at the same time.
    // The hold settings are written by the test before it loads and only read afterwards.
    std::mutex lock;
    std::vector<std::string> started, finished;
    std::string holdUntilFinished[2];  // the first waits until the second has finished
    int holdMilliseconds = 0;
    int running = 0, mostRunning = 0;  // workers between their two calls of the hook
};
// The hook is a plain function without a context argument, so it reaches the log of the running
// test through this pointer. It does not test for null, which is why watchedWorkers sets it before
// installing the hook.
workerLog* gLog = nullptr;

// Runs twice for each worker, at its start and at its end. The start is recorded before the hold,
// so a held worker counts as running, which is what makes mostRunning meaningful.
void watch(const qx::string& number, bool done) {
    workerLog& l = *gLog;
    {
        // The block ends before the holds below. If the mutex stayed locked, the awaited worker
        // could never record its end, and the loop below would lock the same mutex a second time.
        std::lock_guard<std::mutex> g(l.lock);
        (done ? l.finished : l.started).push_back(u8(number));
        // With three starts and one end so far, running is 2 while mostRunning stays at 3.
        l.running += done ? -1 : 1;
        l.mostRunning = std::max(l.mostRunning, l.running);
    }
    // Only the start call holds a worker; the end call has nothing left to do once it is recorded.
    if (done) return;
    if (u8(number) == l.holdUntilFinished[0]) {
        // An upper limit for the wait: if the awaited worker never ends, the held one goes on
        // after 20 seconds and the test fails on the finishing order instead of hanging.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            {
                // Locked for one look at the list only. The guard is released before the sleep,
                // and by the break as well, so the other worker can get in to record its end.
                std::lock_guard<std::mutex> g(l.lock);
                if (std::find(l.finished.begin(), l.finished.end(), l.holdUntilFinished[1]) != l.finished.end()) break;
            }
            if (std::chrono::steady_clock::now() > until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Applies to every worker, whatever its number, and stretches the time in which workers
    // overlap.
    if (l.holdMilliseconds) std::this_thread::sleep_for(std::chrono::milliseconds(l.holdMilliseconds));
}

// Installs the hook for the lifetime of one test. Tests read the log without the mutex once load
// has returned or thrown, which relies on all workers having ended by then.
struct watchedWorkers {
    workerLog log;
    watchedWorkers() {
        // The pointer comes first: once the hook is installed, a worker may call it at any moment.
        gLog = &log;
        setScrewChannelJobHook(&watch);
    }
    ~watchedWorkers() {
        // Taken down in the reverse order, so that the hook is gone before the pointer it uses
        // becomes null.
        setScrewChannelJobHook(nullptr);
        gLog = nullptr;
    }
};

// Sets the list of extended part types for a scope. The nine indices 15 to 23 are exactly those
// that the extended column of the part-type table uses beyond the standard ones.
struct extendedTypes {
    explicit extendedTypes(bool on) {
        partTypeSet::setExtendedParttypes(on ? std::vector<uint16_t>{15, 16, 17, 18, 19, 20, 21, 22, 23}
                                             : std::vector<uint16_t>{});
    }
    // Goes back to an empty list, not to the one that was set before, so nested objects would not
    // restore each other.
    ~extendedTypes() { partTypeSet::setExtendedParttypes({}); }
};

// The index takes the low 12 bits and the construction the 4 above them; the shift binds tighter
// than the or. Index 21 with construction 1 gives 21 + 4096 = 4117.
uint16_t code(uint16_t index, uint16_t construction) { return uint16_t(index | construction << 12); }

// Collects the messages of a loader error, the file at the front and the cause behind it. The
// result is empty when nothing was thrown, so callers assert the size before they index.
std::vector<std::string> chainOf(const std::function<void()>& f) {
    std::vector<std::string> chain;
    try {
        f();
    } catch (const yorvPartLoaderError& e) {
        // This handler stands before the general one, which would otherwise take the loader error
        // too if that derives from it.
        for (const qx::string& l : e.chain()) chain.push_back(u8(l));
    } catch (const qx::exception& e) {
        // An error that reaches the caller without the loader's wrapping fails the test here, and
        // the empty chain then fails the caller's size check as well.
        ADD_FAILURE() << "not the loader error: " << e.what();
    }
    return chain;
}

} // namespace

// Three orders are set against each other: the entry lists 21 before 22, the teeth come as 22, 99,
// 21, and the hold makes 22 finish first. The channels have to follow the entry.
TEST(CaseDriver, ChannelsComeInToothOrder) {
    watchedWorkers w;
    // Tooth 21 can only wait for 22 if both workers run at once; were they run one after the
    // other, with 21 first, the hold would last until its time limit.
    w.log.holdUntilFinished[0] = "21";
    w.log.holdUntilFinished[1] = "22";
    caseFolder c;
    driverCase d;
    d.numbers = {"21", "22"};
    d.entryExtra = "<PartType>Abutment</PartType>";
    d.mesh = twoTunnels();
    // Tooth 99 is not in the entry. Its position over a real tunnel and its own colour would show
    // up in the channels or in the intended colour if it were taken.
    d.teeth = {implantTooth("22", 8), implantTooth("99", 8, "Crown", "<ToothColor>X9</ToothColor>"),
               implantTooth("21", -8, "Crown", "<ToothColor>A2</ToothColor>")};
    const auto p = load(c, d);
    ASSERT_TRUE(p);
    // Confirms that the hold worked; without this the order check on the channels could pass by
    // mere luck of timing.
    EXPECT_EQ(w.log.finished, (std::vector<std::string>{"22", "21"}));
    std::vector<std::string> started = w.log.started;
    // Sorted, because which of the two workers gets to its first hook call earlier is up to the
    // scheduler.
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, (std::vector<std::string>{"21", "22"}));  // the unmatched tooth starts nothing
    ASSERT_EQ(p->screwChannels().size(), 2u);
    // Channel 0 shows the wide tunnel at x = -8, so it belongs to tooth 21 although that worker
    // finished last.
    EXPECT_NEAR(radiusOf(*p, 0), kWall, 0.01);
    EXPECT_NEAR(radiusOf(*p, 1), 0.7 * kWall, 0.01);
    EXPECT_EQ(readTextField(*p, u"intendedcolor"), u"A2");
    EXPECT_EQ(readPartType(*p).code(), code(3, 1));
}

TEST(CaseDriver, ManyTeethOfOneNumberRunABoundedNumberOfWorkers) {
    // Each worker is held a while, so that without a bound all of them would run at once.
    watchedWorkers w;
    w.log.holdMilliseconds = 200;
    caseFolder c;
    driverCase d;
    d.numbers = {"21"};
    d.entryExtra = "<PartType>Abutment</PartType>";
    // no screw centre: each worker ends at once after the hold
    d.teeth.assign(2 * screwChannelJobs::kMaxRunning, tooth("21", "Crown"));
    ASSERT_TRUE(load(c, d));
    // The bound may delay workers but must not drop any: each tooth still has its own, even though
    // all share one number.
    EXPECT_EQ(w.log.finished.size(), d.teeth.size());
    // Only the upper limit is checked. How many workers really overlap depends on the machine.
    EXPECT_LE(w.log.mostRunning, int(screwChannelJobs::kMaxRunning));
}

TEST(CaseDriver, ARepeatedToothNumberVisitsItsTeethOnce) {
    // Listed again and again, a number over many teeth of it made numbers times teeth margin
    // lines and workers: 300 repeats over 300 teeth (78 kB) gave 90,000 lines and 650 MB.
    watchedWorkers w;
    caseFolder c;
    driverCase d;
    // Visiting per listed number would give 3 times 2 teeth for 21 and 2 times 1 for 22, that is 8
    // visits. Expected are 3, one for each tooth element.
    d.numbers = {"21", "22", "21", "21", "22"};
    d.entryExtra = "<PartType>Abutment</PartType>";
    // Each tooth carries one margin, so the number of prep lines counts the visits independently
    // of the workers.
    const std::string margin = polyXml("MarginImplantGeometry", ring({0, 0, 1}, {0, 0, 1}, 3));
    d.teeth = {tooth("21", "Crown", margin), tooth("22", "Crown", margin), tooth("21", "Crown", margin)};
    const auto p = load(c, d);
    ASSERT_TRUE(p);
    std::vector<std::string> started = w.log.started;
    std::sort(started.begin(), started.end());
    // Tooth elements sharing a number are not merged: 21 has two elements and starts two workers,
    // even though neither has a screw centre.
    EXPECT_EQ(started, (std::vector<std::string>{"21", "21", "22"}));
    EXPECT_EQ(p->prepLines().size(), 3u);
}

TEST(CaseDriver, OverpressStartsNoWorker) {
    watchedWorkers w;
    caseFolder c;
    driverCase d;
    d.stl = "case_overpress.stl";
    // The tooth has a screw centre, a screw axis and no abutment, which under an ordinary file
    // name gives a channel and index 4. The overpress name has to win over all of that.
    d.teeth = {implantTooth("11", 0, "Crown", kWithout + vecXml("AxisOverpress", vector3d(0, 0, 1)) +
                                                  polyXml("MarginOverpress", ring({0, 0, 1}, {0, 0, 1}, 3)))};
    const auto p = load(c, d);
    ASSERT_TRUE(p);
    EXPECT_TRUE(w.log.started.empty());
    EXPECT_TRUE(p->screwChannels().empty());
    // Skipping the worker must not skip the margins: the overpress margin still arrives as a prep
    // line.
    EXPECT_EQ(p->prepLines().size(), 1u);
    EXPECT_EQ(readPartType(*p).code(), code(8, 0));
}

TEST(CaseDriver, BuccalAxisOnlyForOneTooth) {
    caseFolder c;
    // Both rounds hold the same two tooth elements; only the numbers in the entry change. What
    // counts is therefore how many teeth the entry names, not how many the file contains.
    for (size_t teeth : {1u, 2u}) {
        driverCase d;
        d.numbers = teeth == 1 ? std::vector<std::string>{"11"} : std::vector<std::string>{"11", "12"};
        d.teeth = {tooth("11", "Crown", vecXml("AxisBuccal", vector3d(0, 1, 0))), tooth("12", "Crown")};
        const auto p = load(c, d);
        ASSERT_TRUE(p);
        // A default-constructed vector stands for no buccal direction.
        EXPECT_EQ(p->buccalDirection(), teeth == 1 ? vector3d(0, 1, 0) : vector3d()) << teeth;
    }
    // Only with the buccal flag: a coping leaves it.
    driverCase coping;
    // One tooth with the same axis as above, so only the reconstruction type can make the
    // difference.
    coping.teeth = {tooth("11", "Coping", vecXml("AxisBuccal", vector3d(0, 1, 0)))};
    EXPECT_EQ(load(c, coping)->buccalDirection(), vector3d());
}

// Without the option the blank descriptor has no effect on the properties checked here; with it
// the part gets a fixed position, a placement matrix, a blank type and a turned base
// transformation.
TEST(CaseDriver, IvotionBlanksNeedTheOptionsFlag) {
    caseFolder c;
    for (const char* blank : {"IvoclarIvotionUpper", "IvoclarIvotionLower"})
        for (bool flag : {false, true}) {
            driverCase d;
            // Upper blank with an upper tooth, lower blank with a lower one, so that jaw and
            // descriptor agree.
            d.numbers = {std::string(blank) == "IvoclarIvotionUpper" ? "11" : "31"};
            d.entryExtra = std::string("<ProstheticProductionBlankAlignment><DentureCAMDescriptor>") + blank +
                           "</DentureCAMDescriptor></ProstheticProductionBlankAlignment>";
            d.teeth = {tooth(d.numbers[0], "ProstheticTooth")};
            const auto p = load(c, d, flag);
            ASSERT_TRUE(p);
            qx::genericValue fixed, posmat;
            EXPECT_EQ(p->getOptionalProperty(u"fixedpos", fixed), flag) << blank;
            const qx::genericValue type = p->get(u"intendedblanktype");
            if (!flag) {
                // The value may exist but holds no string; ptr returns null then.
                EXPECT_FALSE(type.ptr<qx::string>()) << blank;
                continue;
            }
            EXPECT_EQ(*fixed.ptr<qx::string>(), u"25");
            ASSERT_TRUE(p->getOptionalProperty(u"posmat", posmat));
            // Tolerance 0: the matrix has to be the identity exactly, not merely close to it.
            EXPECT_TRUE(posmat.ptr<qxGeo::matrix3d>()->isEqualTo(qxGeo::matrix3d::kIdent, 0));
            const qxGeo::matrix3d turned = p->baseTransformation();
            // Y is reversed and x kept, as by a half turn about the x axis. The result for z is
            // not checked.
            EXPECT_TRUE((turned * vector3d(0, 1, 0)).isEqualTo({0, -1, 0}, 1e-12));
            EXPECT_TRUE((turned * vector3d(1, 0, 0)).isEqualTo({1, 0, 0}, 1e-12));
            EXPECT_EQ(*type.ptr<qx::string>(), std::string(blank) == "IvoclarIvotionUpper" ? u"Ivotion-Bicolor-Upper"
                                                                                             : u"Ivotion-Bicolor-Lower");
        }
}

// The tooth itself has neither screw centre nor screw axis, so each channel found here comes from
// the attachment in the entry.
TEST(CaseDriver, MergedAttachments) {
    auto attachment = [](const std::string& subtract, const vector3d& axis, const std::string& extra = "") {
        return "<MergedAttachments><MergedAttachment><Subtract>" + subtract + "</Subtract>" +
               vecXml("Center", point3d(0, 0, 9)) + vecXml("AxisZ", axis) + extra +
               "</MergedAttachment></MergedAttachments>";
    };
    tunnels::tunnelSpec blind = tunnels::straightTunnel();
    // A hole closed at one end must give no channel, even if the attachment names a profile
    // radius.
    blind.blind = true;
    struct row {
        const char* what;
        std::string entry;
        qxGeo::mesh3d mesh;
        size_t channels;
        vector3d axis;
    };
    // The first axis has length 2, so it need not be normalised. The second points down and leans
    // by about 5.7 degrees, yet the channel has to point up.
    const row rows[] = {
        {"through tunnel", attachment("true", {0, 0, 2}), tunnels::tunnelBlock(tunnels::straightTunnel()), 1, {0, 0, 1}},
        {"pointing away: turned round", attachment("true", {0.1, 0, -1}), tunnels::tunnelBlock(tunnels::straightTunnel()), 1,
         {0, 0, 1}},
        {"not subtracted", attachment("false", {0, 0, 1}), tunnels::tunnelBlock(tunnels::straightTunnel()), 0, {}},
        {"blind hole, profile radius", attachment("true", {0, 0, 1}, "<ProfileDescriptor><Parameters><Param><Name>Radius</Name><Value>1</Value></Param></Parameters></ProfileDescriptor>"),
         tunnels::tunnelBlock(blind), 0, {}},
        {"post and core", attachment("true", {0, 0, 1}) + "<PartType>PostAndCore</PartType>",
         tunnels::tunnelBlock(tunnels::straightTunnel()), 1, {0, 0, 1}},
    };
    caseFolder c;
    for (const row& r : rows) {
        driverCase d;
        d.entryExtra = r.entry;
        d.mesh = r.mesh;
        d.teeth = {tooth("11", "Crown")};
        const auto p = load(c, d);
        ASSERT_TRUE(p) << r.what;
        // Asserted, because the channel at index 0 is read below.
        ASSERT_EQ(p->screwChannels().size(), r.channels) << r.what;
        if (!r.channels) continue;
        const auto ch = p->screwChannels()[0];
        // 0.99 allows about 8 degrees. The check is mainly about the sign: a channel left pointing
        // down would give about -1.
        EXPECT_GT(ch->mainAxis().dot(r.axis), 0.99) << r.what;
        const qxGeo::cylinder first = ch->cylinderAt(0, false);
        // The cavity boundary must be flat and lie in the plane through the first cylinder's
        // centre, square to its axis; each point's offset along the axis is therefore zero.
        for (const point3d& q : *ch->cavBoundary(false))
            EXPECT_NEAR((q - first.centre()).dot(first.axis().normalized()), 0, 1e-9) << r.what;
    }
}

// Loads every row twice, with the extended part types and without, and compares the complete code,
// so index and construction are both covered.
TEST(CaseDriver, PartTypeTables) {
    // A single triangle is mesh enough for rows that need no tunnel.
    const auto square = [] {
        qxGeo::mesh3d m({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{{0, 1, 2}}});
        return m;
    }();
    struct row {
        const char* what;
        std::vector<std::string> numbers;
        std::string entry;
        std::vector<std::string> teeth;  // (number, kind, extra) as XML
        bool implant;                    // on the tunnel mesh
        // Without the extended types an index above 14 falls back to a standard one, and the
        // construction can change with it: an upper partial goes from 16 with 0 to 2 with 1.
        uint16_t withExtended, standard;
    };
    // Two teeth of one kind. The lower-jaw rows override the numbers, since the jaw is what
    // separates 15 from 16 and 13 from 14.
    auto two = [](const std::string& kind, const std::string& extra = "", const std::string& n1 = "11",
                  const std::string& n2 = "12") {
        return std::vector<std::string>{tooth(n1, kind, extra), tooth(n2, kind, extra)};
    };
    const std::vector<std::string> bridge{"11", "12"}, lower{"31", "32"}, single{"11"};
    // Both teeth stand over the same tunnel, which is enough here: these rows ask for the part
    // type and for at least one channel.
    const std::vector<std::string> implantBridge{implantTooth("11", 0, "Crown", kWithout), implantTooth("12", 0, "Crown", kWithout)};
    // Some rows mix their teeth on purpose: one tooth with a cutback makes the whole bridge a
    // cutback, and a coping beside a crown gives the crown index. The flag is written both as True
    // and as true.
    const row rows[] = {
        // more than one tooth
        {"implants, without abutment, thimble", bridge, "<IsThimbleSubstructureDesign>true</IsThimbleSubstructureDesign>",
         implantBridge, true, code(21, 1), code(4, 1)},
        {"implants, without abutment, cutback", bridge, "",
         {implantTooth("11", 0, "Crown", kWithout + "<CutbackPerformed>True</CutbackPerformed>"), implantTooth("12", 0, "Crown", kWithout)},
         true, code(20, 1), code(4, 1)},
        {"implants, without abutment", bridge, "", implantBridge, true, code(4, 1), code(4, 1)},
        {"implants", bridge, "<PartType>Abutment</PartType>", {implantTooth("11", 0), implantTooth("12", 0)}, true, code(3, 1), code(3, 1)},
        {"upper partial", bridge, "", two("PartialFramework"), false, code(16, 0), code(2, 1)},
        {"lower partial", lower, "", two("PartialFramework", "", "31", "32"), false, code(15, 0), code(2, 1)},
        {"upper denture", bridge, "", two("ProstheticTooth"), false, code(14, 0), code(14, 0)},
        {"lower denture", lower, "", two("ProstheticTooth", "", "31", "32"), false, code(13, 0), code(13, 0)},
        {"bite splint", bridge, "", two("BiteSplint"), false, code(10, 0), code(10, 0)},
        {"bite-splint tooth", bridge, "", two("BiteSplintTooth"), false, code(19, 0), code(2, 1)},
        {"primary telescope", bridge, "", two("PrimaryTelescope"), false, code(7, 1), code(7, 1)},
        {"secondary telescope", bridge, "", two("SecondaryTelescope"), false, code(18, 1), code(2, 1)},
        {"inlay", bridge, "", two("ReducedInlay"), false, code(6, 1), code(6, 1)},
        {"veneer", bridge, "", two("Veneer"), false, code(17, 1), code(2, 1)},
        {"substructure", bridge, "", two("BarSubstructure"), false, code(23, 0), code(0, 0)},
        {"copings", bridge, "", two("Coping"), false, code(0, 1), code(0, 1)},
        {"coping and crown", bridge, "", {tooth("11", "Coping"), tooth("12", "Crown")}, false, code(2, 1), code(2, 1)},
        // one tooth
        {"without abutment, cutback", single, "", {implantTooth("11", 0, "Crown", kWithout + "<CutbackPerformed>true</CutbackPerformed>")},
         true, code(20, 0), code(4, 0)},
        {"without abutment", single, "", {implantTooth("11", 0, "Crown", kWithout)}, true, code(4, 0), code(4, 0)},
        {"abutment", single, "<PartType>Abutment</PartType>", {implantTooth("11", 0)}, true, code(3, 0), code(3, 0)},
        {"overpress", single, "", {tooth("11", "Crown")}, false, code(8, 0), code(8, 0)},
        {"bite splint, one", single, "", {tooth("11", "BiteSplint")}, false, code(10, 0), code(10, 0)},
        {"primary telescope, one", single, "", {tooth("11", "PrimaryTelescope")}, false, code(7, 0), code(7, 0)},
        {"secondary telescope, one", single, "", {tooth("11", "SecondaryTelescope")}, false, code(18, 0), code(2, 0)},
        {"reduced inlay, one", single, "", {tooth("11", "ReducedInlay")}, false, code(6, 0), code(6, 0)},
        {"veneer, one", single, "", {tooth("11", "Veneer")}, false, code(17, 0), code(2, 0)},
        {"post and core", single, "<PartType>PostAndCore</PartType>", {tooth("11", "Crown")}, false, code(22, 0), code(0, 0)},
        {"coping", single, "", {tooth("11", "Coping")}, false, code(0, 0), code(0, 0)},
        {"crown", single, "", {tooth("11", "Crown")}, false, code(2, 0), code(2, 0)},
        {"one tooth, two channels: a bridge construction", single,
         "<PartType>Abutment</PartType><MergedAttachments><MergedAttachment><Subtract>true</Subtract>" +
             vecXml("Center", point3d(0, 0, 9)) + vecXml("AxisZ", vector3d(0, 0, 1)) + "</MergedAttachment></MergedAttachments>",
         {implantTooth("11", 0)}, true, code(3, 1), code(3, 1)},
    };
    caseFolder c;
    for (bool on : {true, false}) {
        // Declared outside the row loop, so the list stays in force for a whole pass and is
        // emptied before the next.
        extendedTypes ext(on);
        for (const row& r : rows) {
            driverCase d;
            d.numbers = r.numbers;
            d.entryExtra = r.entry;
            d.teeth = r.teeth;
            if (!r.implant) d.mesh = square;
            // This row differs from the plain crown row in nothing but the file name. The capital
            // letter, against the lower-case name in OverpressStartsNoWorker, shows that both
            // spellings are recognised.
            if (std::string(r.what) == "overpress") d.stl = "case_Overpress.stl";
            const auto p = load(c, d);
            ASSERT_TRUE(p) << r.what;
            EXPECT_EQ(readPartType(*p).code(), on ? r.withExtended : r.standard) << r.what << (on ? " (extended)" : "");
            if (r.implant) {
                // Makes sure an implant row did reach its code with a channel present. The last
                // row depends on it most: its construction 1 comes from the channels, as it has
                // only one tooth.
                EXPECT_FALSE(p->screwChannels().empty()) << r.what;
            }
        }
    }
}

TEST(CaseDriver, FailuresWhileWorkersRun) {
    caseFolder c;
    // A broken screw axis on the second tooth: the first failure in job order is the cause.
    driverCase axis;
    axis.numbers = {"21", "22"};
    axis.entryExtra = "<PartType>Abutment</PartType>";
    axis.mesh = twoTunnels();
    // Tooth 21 is sound and only the z of the second axis is not a number, so the reported cause
    // has to come from the later job.
    axis.teeth = {implantTooth("21", -8),
                  tooth("22", "Crown", vecXml("ScrewCenter", point3d(8, 0, 8)) + "<AxisScrew><x>0</x><y>0</y><z>up</z></AxisScrew>")};
    const auto chain = chainOf([&] { load(c, axis); });
    // Two messages: the outer one names the file, the inner one the cause.
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_NE(chain[0].find("case.stl"), std::string::npos);
    EXPECT_EQ(chain[1], "Invalid XML node AxisScrew:z!");

    // A broken margin of the first tooth while its worker is held, and a missing "Number" of a
    // later tooth: every started worker is joined before the records go.
    watchedWorkers w;
    // Long enough for the load to meet the broken margin while the worker of the same tooth is
    // still held.
    w.log.holdMilliseconds = 150;
    driverCase margin;
    margin.entryExtra = "<PartType>Abutment</PartType>";
    margin.teeth = {implantTooth("11", 0, "Crown", "<MarginEmergenceProfile><vec3><x>a</x><y>0</y><z>0</z></vec3><vec3><x>0</x><y>0</y><z>0</z></vec3></MarginEmergenceProfile>")};
    const auto marginChain = chainOf([&] { load(c, margin); });
    ASSERT_EQ(marginChain.size(), 2u);
    EXPECT_EQ(marginChain[1], "Invalid XML node x!");
    // The end of the worker is already recorded when the exception arrives here, so the load
    // waited for it before throwing.
    EXPECT_EQ(w.log.finished, std::vector<std::string>{"11"});

    driverCase number;
    number.numbers = {"11", "12"};
    number.entryExtra = "<PartType>Abutment</PartType>";
    // The first tooth is complete and can start its worker; the failure comes only with the second
    // element, which has no number to compare.
    number.teeth = {implantTooth("11", 0), "<Tooth><ReconstructionType>Crown</ReconstructionType></Tooth>"};
    const auto numberChain = chainOf([&] { load(c, number); });
    ASSERT_EQ(numberChain.size(), 2u);
    EXPECT_EQ(numberChain[1], "Missing XML node Number!");
}
