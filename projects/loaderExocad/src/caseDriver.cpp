// The case driver: walks the construction info's teeth in the order of the tooth numbers and
// fills the part with colour, margins, screw channels (worked out on worker threads), merged
// attachments, part type, placement, border lines, denture blanks and order data.
#include <cmath>
#include <map>
#include "caseXml.h"
#include "elementReaders.h"
#include "partFields.h"
#include "partLoaderExocad.h"
#include "qx/system.h"
#include "qxDentalpart/screwChannelFinder.h"
#include "screwChannels.h"

namespace qxdental {

// The first listed number alone decides the jaw, compared as exact text against quadrants 1 and 2.
// With {"21", "31"} the answer is true, with {"31", "21"} it is false. An empty list also gives
// false, so callers that pick between jaws then take the lower one.
bool firstIsUpperJaw(const std::vector<qx::string>& numbers) {
    static const char16_t* const upper[] = {u"11", u"21", u"12", u"22", u"13", u"23", u"14", u"24",
                                            u"15", u"25", u"16", u"26", u"17", u"27", u"18", u"28"};
    for (const char16_t* n : upper)
        if (!numbers.empty() && numbers.front() == n) return true;
    return false;
}

namespace {

// Facts that choose the part type, the margin lines and the placement. The flags only go from
// false to true while the teeth are walked, except capOnly, which starts true and can move both
// ways in classify. Because the state is shared by all matched teeth, what one tooth sets is seen
// by the teeth after it.
struct caseState {
    // asked once at the start
    bool overpress = false, abutment = false, withoutAbutment = false, thimble = false, postAndCore = false,
         bridge = false;
    // gathered from the matched teeth
    bool cutback = false, primaryTelescope = false, secondaryTelescope = false, biteSplint = false,
         biteSplintTooth = false, barPillar = false, premanufactured = false, upperDenture = false,
         lowerDenture = false, upperPartial = false, lowerPartial = false, inlay = false, veneer = false,
         substructure = false, buccal = false, capOnly = true;
    // Filled after the tooth loop and the merged attachments, just before the type lookup. Only
    // the bridge table reads it.
    bool implantInterfaces = false;
};

bool contains(const qx::string& s, const char16_t* what) { return s.find(what) != qx::string::npos; }

// The reconstruction types that keep a part a cap ("offesetinlay" is spelled so in the cases).
bool isCopingType(const qx::string& rt) {
    // The whole text must match, and it must already be lower case. Being listed does not
    // guarantee a cap: classify still clears capOnly for both telescopes and for texts containing
    // "inlay". For "primarytelescope" the entry therefore matters only in that the buccal flag is
    // not set.
    static const char16_t* const kinds[] = {u"coping", u"offsetcoping", u"reducedpontic", u"reducedinlay",
                                            u"offesetinlay", u"reducedwaxup", u"barsegment", u"primarytelescope",
                                            u"secondarytelescope"};
    for (const char16_t* k : kinds)
        if (rt == k) return true;
    return false;
}

// Unlike the number and the reconstruction type, the implant type is optional: a tooth without
// that element simply answers false.
bool withoutAbutmentTooth(const casexml::node& tooth) {
    const casexml::node kind = casexml::child(tooth, u"ImplantType");
    return kind && kind->text().lower() == u"withoutabutment";
}

// The tooth's "Number" text, which must be there.
qx::string requiredNumber(const casexml::node& tooth) {
    const casexml::node number = casexml::child(tooth, u"Number");
    if (!number) throw qx::missingXMLNodeError(u"Number");
    return number->text();
}

// Throws instead of returning an empty node, so callers can read the text without a check.
casexml::node requiredKind(const casexml::node& tooth) {
    const casexml::node kind = casexml::child(tooth, u"ReconstructionType");
    if (!kind) throw qx::missingXMLNodeError(u"ReconstructionType");
    return kind;
}

// --- part types. A row applies when `when` holds; its value is `yes` when the question
// holds, else `no`: the question is the extended-type test of (ask, single or bridge), the
// cap-only flag, or none (always `yes`).
enum class question { none, extended, capOnly };
// The tests are lambdas without captures, so they convert to plain function pointers and see
// nothing but the state passed in. `ask` is read only for question::extended, and `no` is never
// used for question::none, which is why those cells may stay {}.
struct typeRow {
    bool (*when)(const caseState&);
    question q;
    partTypeCode ask, yes, no;
};
namespace pt = partTypes;

// Order is part of the meaning, since the first row that holds ends the search. Narrow rows must
// stay above wider ones: with the plain implantInterfaces row on top, the thimble, cutback and
// withoutAbutment rows below it could never be reached. The last row holds for every state and so
// must remain last.
const typeRow kBridgeTable[] = {
    {[](const caseState& s) { return s.implantInterfaces && s.withoutAbutment && s.thimble; }, question::extended, pt::thimble.asBridge(), pt::thimble.asBridge(), pt::abutmentCrown.asBridge()},
    {[](const caseState& s) { return s.implantInterfaces && s.withoutAbutment && s.cutback; }, question::extended, pt::reducedAbutmentCrown, pt::reducedAbutmentCrown.asBridge(), pt::abutmentCrown.asBridge()},
    {[](const caseState& s) { return s.implantInterfaces && s.withoutAbutment; }, question::none, {}, pt::abutmentCrown.asBridge(), {}},
    {[](const caseState& s) { return s.implantInterfaces; }, question::none, {}, pt::abutment.asBridge(), {}},
    {[](const caseState& s) { return s.upperPartial; }, question::extended, pt::upperPartial, pt::upperPartial, pt::crown.asBridge()},
    {[](const caseState& s) { return s.lowerPartial; }, question::extended, pt::lowerPartial, pt::lowerPartial, pt::crown.asBridge()},
    {[](const caseState& s) { return s.upperDenture; }, question::none, {}, pt::upperDenture, {}},
    {[](const caseState& s) { return s.lowerDenture; }, question::none, {}, pt::lowerDenture, {}},
    {[](const caseState& s) { return s.biteSplint; }, question::none, {}, pt::biteSplint, {}},
    {[](const caseState& s) { return s.biteSplintTooth; }, question::extended, pt::biteSplintTooth, pt::biteSplintTooth, pt::crown.asBridge()},
    {[](const caseState& s) { return s.primaryTelescope; }, question::none, {}, pt::telescope.asBridge(), {}},
    {[](const caseState& s) { return s.secondaryTelescope; }, question::extended, pt::secondaryTelescope, pt::secondaryTelescope.asBridge(), pt::crown.asBridge()},
    {[](const caseState& s) { return s.inlay; }, question::none, {}, pt::onlayCrown.asBridge(), {}},
    {[](const caseState& s) { return s.veneer; }, question::extended, pt::veneer, pt::veneer.asBridge(), pt::crown.asBridge()},
    {[](const caseState& s) { return s.substructure; }, question::extended, pt::reducedSuprastructure, pt::reducedSuprastructure, pt::cap},
    {[](const caseState&) { return true; }, question::capOnly, {}, pt::cap.asBridge(), pt::crown.asBridge()},
};

// Used when exactly one tooth number is listed. The same first-match order applies, so
// withoutAbutment beats abutment, and both beat overpress. Implant interfaces, dentures and
// partials have no row here, so those flags do not affect the result.
const typeRow kSingleTable[] = {
    {[](const caseState& s) { return s.withoutAbutment && s.cutback; }, question::extended, pt::reducedAbutmentCrown, pt::reducedAbutmentCrown, pt::abutmentCrown},
    {[](const caseState& s) { return s.withoutAbutment; }, question::none, {}, pt::abutmentCrown, {}},
    {[](const caseState& s) { return s.abutment; }, question::none, {}, pt::abutment, {}},
    {[](const caseState& s) { return s.overpress; }, question::none, {}, pt::overpress, {}},
    {[](const caseState& s) { return s.biteSplint; }, question::none, {}, pt::biteSplint, {}},
    {[](const caseState& s) { return s.primaryTelescope; }, question::none, {}, pt::telescope, {}},
    {[](const caseState& s) { return s.secondaryTelescope; }, question::extended, pt::secondaryTelescope, pt::secondaryTelescope, pt::crown},
    {[](const caseState& s) { return s.inlay; }, question::none, {}, pt::onlayCrown, {}},
    {[](const caseState& s) { return s.veneer; }, question::extended, pt::veneer, pt::veneer, pt::crown},
    {[](const caseState& s) { return s.postAndCore; }, question::extended, pt::postAndCore, pt::postAndCore, pt::cap},
    {[](const caseState&) { return true; }, question::capOnly, {}, pt::cap, pt::crown},
};

// A row that applies is final even when its question is answered with no; the search does not go
// on to later rows. For a bridge with implantInterfaces, withoutAbutment, thimble and cutback all
// set, a negative extended-type test for the thimble gives the abutment crown as bridge, and the
// cutback row is not tried.
template <size_t N>
partType typeFrom(const typeRow (&table)[N], const caseState& s) {
    for (const typeRow& r : table) {
        if (!r.when(s)) continue;
        bool yes = true;
        if (r.q == question::extended) yes = partTypeSet::useExtendedParttypes(partType(r.ask));
        if (r.q == question::capOnly) yes = s.capOnly;
        return partType(yes ? r.yes : r.no);
    }
    // Not reached with the two tables above, because each ends in a row that always holds. It
    // covers a table without such a row.
    return partType();
}

// Classifies one matched tooth's reconstruction type (not for overpress cases).
void classify(caseState& s, const qx::string& rt, const std::vector<qx::string>& numbers) {
    // Expects `rt` in lower case. The steps build on each other: this test may clear capOnly, the
    // exact names refine the flags, and the substring tests below have the last word. One type can
    // set several flags, for example "reducedinlay" passes as a coping here but ends with inlay
    // and buccal set and capOnly cleared.
    if (!isCopingType(rt)) {
        s.buccal = true;
        s.capOnly = false;
    }
    if (rt == u"primarytelescope") {
        s.primaryTelescope = true;
        s.capOnly = false;
    } else if (rt == u"secondarytelescope") {
        s.secondaryTelescope = true;
        s.buccal = true;
        s.capOnly = false;
    } else if (rt == u"bitesplint") {
        s.biteSplint = true;
    } else if (rt == u"bitesplinttooth") {
        s.biteSplintTooth = true;
    } else if (rt == u"barpillar") {
        s.barPillar = true;
    }
    // Taken after the exact names have had their effect, so it holds the result so far. A type
    // containing "overpress" makes it true even if capOnly was cleared above or by an earlier
    // tooth; line order matters, as the inlay and veneer test can still overrule it.
    const bool keep = contains(rt, u"overpress") || s.capOnly;
    if (contains(rt, u"premanufactured")) s.premanufactured = true;
    // The jaw comes from the first number of the whole part, not from the tooth being classified.
    // In a bridge a prosthetic tooth sets no denture flag; the tooth loop treats it like a pontic
    // instead.
    if (rt == u"prosthetictooth" && !s.bridge) (firstIsUpperJaw(numbers) ? s.upperDenture : s.lowerDenture) = true;
    if (rt == u"partialframework") (firstIsUpperJaw(numbers) ? s.upperPartial : s.lowerPartial) = true;
    const bool inlay = contains(rt, u"inlay"), veneer = contains(rt, u"veneer");
    if (inlay) s.inlay = true;
    if (veneer) s.veneer = true;
    if (inlay || veneer) s.buccal = true;
    s.capOnly = (inlay || veneer) ? false : keep;
    if (contains(rt, u"substructure")) s.substructure = true;
}

// The tooth elements in the order the tooth numbers visit them: per number, every element of
// that "Number" in document order. Each element's number is read once, so a long list of
// numbers over many elements costs the matches, not numbers times elements. A number listed
// again visits nothing more: a tooth is one tooth however often it is listed, and a few
// repeats over many elements of that number made their product in margin lines and channels.
std::vector<casexml::node> teethInNumberOrder(const std::vector<qx::string>& numbers,
                                              const std::vector<casexml::node>& teeth) {
    // Every tooth element is read here, including those that no listed number asks for, so a
    // single tooth without a "Number" makes the whole load throw. Numbers match as exact text.
    std::map<qx::string, std::vector<casexml::node>> byNumber;
    for (const casexml::node& c : teeth) byNumber[requiredNumber(c)].push_back(c);
    std::vector<casexml::node> out;
    for (const qx::string& t : numbers)
        if (const auto it = byNumber.find(t); it != byNumber.end()) {
            out.insert(out.end(), it->second.begin(), it->second.end());
            // Erasing the group is what makes a repeated number yield nothing. Numbers {"12",
            // "11", "12"} over elements 11, 12a, 12b give 12a, 12b, 11. The elements must be
            // copied out first, as the erase destroys the group.
            byNumber.erase(it);
        }
    return out;
}

// Teeth that get a screw channel, counted before the first worker starts so no job record
// moves while one runs; every matched tooth's kind must be there.
size_t channelToothCount(const std::vector<casexml::node>& matched, const caseState& s) {
    // The condition must stay equal to the one that starts jobs in loadPartData. It can be
    // evaluated in advance because overpress and abutment do not change during the tooth loop, and
    // the implant type is read from the tooth itself. A missing reconstruction type throws here,
    // before any worker exists.
    size_t count = 0;
    for (const casexml::node& c : matched) {
        requiredKind(c);
        if (!s.overpress && (s.abutment || withoutAbutmentTooth(c))) ++count;
    }
    return count;
}

// The tooth's stored margins go into a new job record whose worker starts at once.
void startChannelJob(partLoaderExocad& loader, screwChannelJobs& jobs, const casexml::node& tooth,
                     const qx::refPtr<part>& p) {
    // The record is filled completely on the calling thread, and starting the worker is the last
    // step. Anything written to the job after that would race with the running worker.
    screwChannelJob& job = jobs.add();
    loader.loadScrewholeMargins(tooth, job.marginScrewOnTop, job.marginScrewAboveAngulatedBend,
                                job.marginScrewOnImplantGeometry, job.marginImplantGeometry, job.preparationMargin);
    job.toothElement = tooth;
    job.part = p;
    jobs.start(job);
}

// A blank milled upside down (Ivotion) or a monoblock is turned half round x; the Ivotion
// blank also gets its fixed position and blank type.
void turnForBlank(const qx::refPtr<part>& p, const caseState& s, bool ivotionBlank, bool monoblock) {
    // Half a turn about the x axis through the origin maps (x, y, z) to (x, -y, -z). If both blank
    // flags are set, the Ivotion branch wins. If neither is set, the part is left untouched.
    qxGeo::matrix3d turn;
    turn.setToRotation(qx::angle::fromDegree(180.0).radians(), qxGeo::vector3d(1, 0, 0), qxGeo::point3d(0, 0, 0));
    if (ivotionBlank) {
        p->setBaseTransformation(turn);
        p->setOptionalProperty(u"posmat", qxGeo::matrix3d::kIdent);
        p->setOptionalProperty(u"intendedbasetransformation", turn);
        uint32_t fixed = 0;
        setFlag(fixed, 1, true);
        setFlag(fixed, 8, true);
        setFlag(fixed, 16, true);
        p->setOptionalProperty(u"fixedpos", qx::toString(static_cast<unsigned long long>(fixed)));
        // The denture flags from the teeth choose the name, not the jaw for which the blank was
        // recognised. Upper wins when both are set, and with neither no blank type is stored.
        if (s.upperDenture) setBlankType(*p, u"Ivotion-Bicolor-Upper");
        else if (s.lowerDenture) setBlankType(*p, u"Ivotion-Bicolor-Lower");
    } else if (monoblock) {
        p->setBaseTransformation(turn);
    }
}

} // namespace

bool partLoaderExocad::loadPartData(const qx::refPtr<part>& p, bool optionsFlag) {
    qx::file ci;
    // Returns false when there is no construction info to find or load, or no tooth number is
    // known. Required XML nodes that are missing throw instead, so a caller has to handle both
    // ways of failing.
    if (!findConstructionInfo(m_file, ci)) return false;
    if (!loadConstructionInfo(ci) || m_toothNumbers.empty()) return false;
    caseState s;
    s.overpress = isOverpress(p);
    s.abutment = isAbutment(p);
    s.withoutAbutment = isWithoutAbutment(p);
    s.thimble = isThimbleSubstructure(p);
    s.postAndCore = isPostAndCore(p);
    s.bridge = isBridge(p);
    if (!m_constructionInfo) return false;
    const casexml::node root = m_constructionInfo->root();
    const casexml::node teeth = casexml::child(root, u"teeth");
    if (!teeth) throw qx::missingXMLNodeError(u"teeth");
    const std::vector<casexml::node> toothElements = casexml::childrenNamed(teeth, u"tooth");

    const std::vector<casexml::node> matched = teethInNumberOrder(m_toothNumbers, toothElements);
    // Declared after the count and before the first worker: however this call ends, every
    // started worker is joined before its record goes.
    screwChannelJobs jobs(channelToothCount(matched, s));
    for (const casexml::node& c : matched) {
        const qx::string rt = requiredKind(c)->text().lower();
        const bool toothWithoutAbutment = withoutAbutmentTooth(c);
        if (const casexml::node colour = casexml::child(c, u"ToothColor"))
            setField(*p, u"intendedcolor", colour->text());
        // Must be read before the channel branch below, which looks at cutback to decide on the
        // buccal flag. Once set by one tooth it stays set for the later ones.
        if (const casexml::node cut = casexml::child(c, u"CutbackPerformed"); cut && cut->text().lower() == u"true")
            s.cutback = true;
        // Overpress parts skip classification, pontic positions and channel jobs, so the flags
        // that classify sets stay false for them. They still get margin lines.
        if (s.overpress) {
            s.buccal = true;
            s.capOnly = false;
        } else {
            classify(s, rt, m_toothNumbers);
            if (contains(rt, u"pontic") || (rt == u"prosthetictooth" && s.bridge)) loadPonticPositions(c, p);
            if (s.abutment || toothWithoutAbutment) {
                startChannelJob(*this, jobs, c, p);
                // A bar pillar still gets its channel job but does not turn the part into one
                // without abutment. The barPillar flag may come from this tooth or from an earlier
                // one, so tooth order matters here.
                if (!s.abutment && !s.barPillar) {
                    s.withoutAbutment = true;
                    if (!s.cutback) s.buccal = true;
                }
            }
        }
        // Gets the flags as they stand after this tooth. Moving the call ahead of classify would
        // hide the tooth's own splint or denture type from its margin line.
        createMarginLine(c, p, s.biteSplint, s.biteSplintTooth, s.lowerDenture, s.upperDenture);
        // The length of the number list counts, not the number of matched elements. If several
        // elements share the one number, each that has an axis sets the direction again and the
        // last one stays.
        if (m_toothNumbers.size() == 1 && s.buccal)
            if (const casexml::node axis = casexml::child(c, u"AxisBuccal")) {
                qxGeo::vector3d v;
                readVectorElement(axis, v);
                p->setBuccalDirection(v);
            }
    }

    // All workers are joined before a failure is rethrown, and no channel is added to the part
    // until both steps are done. The channels are thus added on this thread alone, and a failed
    // job adds none from the tooth loop.
    jobs.joinAll();
    jobs.rethrowFirstFailure();
    for (const screwChannelJob& job : jobs.jobs()) p->addScrewChannel(job.channel);

    // Has to come before the type is chosen, because the channels it adds count in the test for
    // more than one channel below.
    addMergedAttachments(p, s.postAndCore);

    s.implantInterfaces = p->countImplantInterfaces() != 0;
    const bool single = m_toothNumbers.size() == 1;
    setPartType(*p, single ? typeFrom(kSingleTable, s) : typeFrom(kBridgeTable, s));
    // A single tooth with two or more channels gets the bridge form of the type just set, so a cap
    // becomes pt::cap.asBridge(). One channel or none leaves the type alone.
    if (single && p->screwChannels().size() > 1) setPartType(*p, partType(readPartType(*p).typeCode().asBridge()));

    // One placement is chosen, in this order of precedence. A premanufactured telescope, for
    // example, is placed as a telescope.
    if (s.overpress) setBaseTransformationOverpress(p, matched);
    else if (s.primaryTelescope || s.secondaryTelescope) setBaseTransformationTelescope(p, matched);
    else if (s.premanufactured) setBaseTransformationPreform(p, matched);
    else setBaseTransformationFromAxes(p);

    calcBorderLines(p);
    const bool upperBlank = isIvotionUpper(p, optionsFlag), lowerBlank = isIvotionLower(p, optionsFlag);
    const bool monoblock = isMonoblock(p, optionsFlag);
    // Called after the placement above, so that the half turn for such blanks is not followed by
    // one of those placements.
    turnForBlank(p, s, upperBlank || lowerBlank, monoblock);
    copyProjectMetadata(p);
    return true;
}

void partLoaderExocad::addMergedAttachments(const qx::refPtr<part>& p, bool postAndCore) {
    const casexml::node root = m_constructionInfo->root();
    // Merged attachments are optional. Without a file list or an entry for this part the function
    // leaves quietly and the part keeps the channels it has.
    if (!casexml::child(root, u"ConstructionFileList")) return;
    casexml::node entry;
    if (!findConstructionFileEntry(p, entry) || !entry) return;
    std::vector<qx::string> numbers;
    casexml::toothNumberTexts(entry, numbers);
    const bool hasTooth = !numbers.empty();
    // When an entry names several teeth, the first one alone supplies the model matrix and the
    // tooth passed to the second search.
    const qx::string tooth = hasTooth ? numbers.front() : qx::string();
    for (const casexml::node& a : casexml::childrenNamed(casexml::child(entry, u"MergedAttachments"), u"mergedattachment")) {
        qxGeo::point3d centre;
        qxGeo::vector3d d;
        if (!readMergedAttachment(a, centre, d)) continue;
        // Unit length makes the 0.2 steps below real distances along the axis.
        d.normIt();
        if (hasTooth) {
            qxGeo::vector3d z = qxGeo::vector3d::kZAxis;
            applyToothModelMatrix(root, tooth, z);
            z.normIt();
            // Turns round an axis that points largely away from the tooth's own z direction. At
            // 170 degrees it is flipped and ends up 10 degrees off, while at 120 degrees it is
            // kept. Without a tooth number there is no reference, and the direction stays as read.
            if (qx::angle::fromRadians(z.angleTo(d)).degreeBetweenZeroAndTwoPi() > 135.0) d = d * -1.0;
        }
        qxGeo::point3d q = centre;
        screwChannelFinder::findStartCenterFromOutSide(p, q, d, true, 0.0, qx::string());
        // The first search starts 0.2 back against the axis from the point found.
        q = q - d * 0.2;
        qx::refPtr<screwChannel> channel = screwChannelFinder::locateScrewChannelAt(p, 1, q, d, true, true, 0.4);
        if (!channel) {
            double r = 0.0, diameter = 0.0;
            // The radius is preferred, and the diameter is read only if there is none: a diameter
            // of 2.4 gives r = 1.2. The flag records whether either was found, since the start
            // point of the second search depends on it.
            bool known = readProfileRadius(a, r);
            if (!known && readProfileDiameter(a, diameter)) {
                r = diameter / 2;
                known = true;
            }
            // The first attempt has moved q, so the second one starts again from the attachment's
            // centre. Only without a known radius is the start shifted, this time 0.2 forward
            // along the axis.
            q = centre;
            screwChannelFinder::findStartCenterFromOutSide(p, q, d, false, r, tooth);
            if (!known) q = q + d * 0.2;
            channel = screwChannelFinder::locateScrewChannelAt(p, 1, q, d, true, true, 0.4);
        }
        if (!channel) continue;
        // The projection changes the channel for post and core parts and is done before the part
        // receives it. An attachment for which both searches fail has already been skipped.
        if (postAndCore) screwChannelFinder::projectCavBoundaryOnCavSide(p, channel);
        p->addScrewChannel(channel);
    }
}

} // namespace qxdental
