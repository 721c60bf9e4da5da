// Which channel a tooth gets: the stored one (from the construction info's margins), the one
// detected on the mesh, a merge of both, one made at the screw centre, or none.
#include "caseXml.h"
#include "elementReaders.h"
#include "qx/convert.h"
#include "qx/log.h"
#include "qxDentalpart/screwChannelFinder.h"
#include "screwChannels.h"

namespace qxdental {

namespace {

using finder = screwChannelFinder;
using channelRef = qx::refPtr<screwChannel>;

// Every detection below passes this same limit, so the straight and the angled branch search
// alike.
constexpr double kMinRadius = 0.4;

// The decision texts, by number; the debug dump writes them unchanged.
const char16_t* const kDecisionLines[7][4] = {
    {u"zwei Achsen in den Metadaten, nicht abgewinkelt", u"keinen SC-Scan durchgeführt", u"Metadaten-SC verwenden",
     u"MarginImplantGeometry nicht planar"},
    {u"zwei Achsen in den Metadaten, nicht abgewinkelt", u"SC-Scan durchgeführt, fehlgeschlagen",
     u"Metadaten-SC verwenden", u"MarginImplantGeometry planar"},
    {u"zwei Achsen in den Metadaten, abgewinkelt", u"occlusalseitigen-Scan-SC nicht erkannt",
     u"occlusalseitigen-Metadaten-SC verwenden, cavitätenseitigen-Scan-SC verwerfen",
     u"MarginScrewOnImplantGeometry nicht planar"},
    {u"zwei Achsen in den Metadaten, abgewinkelt", u"occlusalseitigen-Scan-SC nicht erkannt, nicht abgewinkelt",
     u"occlusalseitigen-Metadaten-SC mit cavitätenseitigen-Scan-SC verwenden (mergen)",
     u"MarginScrewOnImplantGeometry planar"},
    {u"zwei Achsen in den Metadaten, abgewinkelt",
     u"occlusalseitigen Scan-SC erkannt, kein cavitätenseitiger Scan-SC vorhanden, abgewinkelt",
     u"occlusalseitigen Metadaten-SC verwenden", nullptr},
    {u"zwei Achsen in den Metadaten, abgewinkelt",
     u"occlusalseitigen Scan-SC UND cavitätenseitigen Scan-SC erkannt, abgewinkelt",
     u"occlusalseitigen Metadaten-SC mit cavitätenseitigen Scan-SC verwenden(mergen)", nullptr},
    {u"zwei Achsen in den Metadaten, abgewinkelt",
     u"keinen Scan-SC erkannt, weder occlusalseitig, noch cavitätenseitig", u"Metadaten-SC verwenden", nullptr},
};

// number must be 1 to 7, as it indexes the table less one; 0 stands for no text and must be kept
// out by the caller. Empty fourth lines are left out, so 5 gives the number and three lines.
qx::string decisionText(int number) {
    qx::string s = qx::toString(static_cast<long long>(number)) + u"\n";
    for (const char16_t* line : kDecisionLines[number - 1])
        if (line) s += qx::string(line) + u"\n";
    return s;
}

// One tooth's decision: its inputs and the two candidates.
struct decision {
    casexml::node tooth;
    // These refer to the caller's margins, so a decision must not outlive the call that made it.
    const marginRef &top, &bend, &screwOnImplant, &implantGeometry;
    const qx::refPtr<part>& p;
    // The caller's result, set by finish or merge; it keeps its former value when no candidate is
    // found.
    channelRef& channel;
    qxGeo::point3d center;
    qxGeo::vector3d implantAxis;
    // stored is made from the margins before a branch is chosen, detected by the branch itself.
    // Either may stay empty.
    channelRef stored, detected;

    void finish(const channelRef& x) {
        gSetImplantGeometry(tooth, x, implantAxis);
        channel = x;
    }
    void straightDetection() {
        finder::findStartCenterFromOutSide(p, center, implantAxis, false, 0.0, qx::string());
        detected = finder::locateScrewChannelAt(p, 0, center, implantAxis, true, false, kMinRadius);
        // Creating a channel at the centre is the last resort, when the mesh shows none there.
        if (!detected) detected = finder::createScrewChannelAt(p, 0, center, implantAxis);
        if (detected) finish(detected);
    }
    // Readies the stored channel for use or merging. The bend rim is copied before
    // applyStoredBoundaries changes the channel and is put back afterwards as the cavity boundary;
    // taken later, it might no longer be the original rim. This happens only when the seat margin
    // is planar in itself but not along the implant axis.
    void prepareStored() {
        marginRef k;
        // A stored channel made straight (no angled start in the case) has no bend rim to take.
        if (stored->nrOfAngledScrewChannelBoundaries() > 0 && testMarginPlanar(screwOnImplant) == 1 &&
            testMarginPlanarAlong(screwOnImplant, implantAxis) == 0)
            k = qx::makeShared<qxGeo::polyline3d>(*stored->angledScrewChannelBoundariesAt(0));
        applyStoredBoundaries(top, bend, stored);
        if (k) stored->exchangeCavBoundary(k);
    }
    // Both candidates get their implant geometry first, since the merged channel is built from
    // them. If merging gives nothing, channel stays as it was.
    void merge() {
        gSetImplantGeometry(tooth, detected, implantAxis);
        gSetImplantGeometry(tooth, stored, implantAxis);
        channelRef merged;
        finder::mergeScrewChannels(p, {detected, stored}, merged, true);
        if (!merged) return;
        if (finder::cavCylBiggerThenOccCyl(merged)) {
            bool deleted = false;
            finder::deleteCavitySideSubChannel(merged, true, deleted);
            // The boundary is copied, so that the merged channel and the stored one do not share a
            // polyline.
            merged->exchangeCavBoundary(qx::makeShared<qxGeo::polyline3d>(*stored->cavBoundary(false)));
        }
        channel = merged;
    }

    // Branch P; answers the decision text's number, 0 for none.
    int straight() {
        // The test gives 1 for planar and 0 for not planar; any other result counts as neither. A
        // stored channel with a margin that is not planar is taken without searching the mesh.
        const int m = testMarginPlanar(implantGeometry);
        if (m == 0 && stored) {
            finish(stored);
            return 1;
        }
        // Reached with 0 when there is no stored channel, and with a result that is neither 0 nor
        // 1.
        if (m != 1) {
            straightDetection();
            return 0;
        }
        finder::findStartCenterFromOutSide(p, center, implantAxis, false, 0.0, qx::string());
        detected = finder::locateScrewChannelAt(p, 0, center, implantAxis, true, false, kMinRadius);
        if (detected) {
            finish(detected);
            return 0;
        }
        // For a planar margin the stored channel ranks between the two others: a channel found on
        // the mesh comes before it, a newly created one after it.
        if (stored) {
            finish(stored);
            return 2;
        }
        detected = finder::createScrewChannelAt(p, 0, center, implantAxis);
        if (detected) finish(detected);
        return 0;
    }

    // Branch A.
    int angled(const qxGeo::vector3d& screwAxis, qxGeo::point3d bendPoint, bool bendGiven, double diameter,
               bool logging, const qx::string& number) {
        // A bend point from the case is used as it is; otherwise it is worked out here, before the
        // search that needs it.
        if (!bendGiven) finder::findAngledScrewholeCenter(p, center, implantAxis, diameter, bendPoint, screwAxis);
        finder::findStartCenterFromOutSide(p, center, implantAxis, false, 0.0, qx::string());
        detected = finder::locateScrewChannelAt(p, 0, center, implantAxis, bendPoint, screwAxis, true, true, false,
                                                kMinRadius);
        if (logging) gLogChannelsBeforeMerge(detected, stored, number);
        bool tapered = false;
        // One tapered cylinder is enough to rule out the results 5 and 6 below.
        if (detected)
            for (size_t i = 0; i < detected->nrOfCylinders(); ++i)
                tapered = tapered || detected->cylinderAt(i, false).taper() != 0.0;

        const bool dAngled = detected && detected->isAngledScrewChannel();
        const bool dNoCavity = detected && detected->isAngledScrewChannelWithoutCavityCylinder();
        const bool sAngled = stored && stored->isAngledScrewChannel();
        // The mesh shows a straight channel where the case has an angled one, so the seat margin
        // decides: not planar drops the detected channel, planar merges both. With any other
        // result control falls through to the end, where the detected channel is taken.
        if (detected && !dAngled && sAngled) {
            const int seat = testMarginPlanar(screwOnImplant);
            if (seat == 0) {
                detected->setDropped(true);
                finish(stored);
                return 3;
            }
            if (seat == 1) {
                prepareStored();
                merge();
                return 4;
            }
        }
        // The scan found the bend but no cavity cylinder, so it has nothing to add to the stored
        // channel.
        if (dAngled && dNoCavity && sAngled && !tapered) {
            detected->setDropped(true);
            prepareStored();
            stored->setIsAngledScrewChannelWithoutCavityCylinder(true);
            finish(stored);
            return 5;
        }
        if (dAngled && !dNoCavity && sAngled && !tapered) {
            // The detected channel gives up its last sub-channel and its bend boundary, because
            // the stored channel supplies the occlusal side in the merge. This has to come first,
            // or the merge would get that side twice.
            detected->deleteLastSubChannel();
            detected->clearAngledScrewChannelBoundary();
            if (screwOnImplant) detected->exchangeOccBoundary(screwOnImplant);
            applyStoredBoundaries(top, bend, stored);
            merge();
            return 6;
        }
        if (!stored) {
            if (!detected) detected = finder::createScrewChannelAt(p, 0, center, implantAxis);
            if (detected) finish(detected);
            return 0;
        }
        // What is left has both candidates but fits no case above, for instance a tapered detected
        // channel or a stored one that is not angled. The mesh then has precedence.
        if (detected) {
            finish(detected);
            return 0;
        }
        // Only the stored channel remains here.
        prepareStored();
        stored->setIsAngledScrewChannelWithoutCavityCylinder(true);
        finish(stored);
        return 7;
    }
};

} // namespace

void gCreateScrewhole(qx::refPtr<qx::xmlNode> tooth, const marginRef& screwOnTop, const marginRef& aboveBend,
                      const marginRef& screwOnImplant, const marginRef& implantGeometry, const marginRef& preparation,
                      const qx::refPtr<part>& p, qx::refPtr<screwChannel>& channel) {
    qxGeo::vector3d center, screwAxis, implantAxis, bendVector;
    // The screw centre and the screw axis are required; without either the tooth gets no channel
    // and the caller's value is untouched.
    if (!readOptionalVector(tooth, u"ScrewCenter", center)) return;
    if (!readOptionalVector(tooth, u"AxisScrew", screwAxis)) return;
    const bool hasImplantAxis = readOptionalVector(tooth, u"AxisImplant", implantAxis);
    if (!hasImplantAxis) implantAxis = screwAxis;
    double diameter = 0.0;
    // The diameter stays 0 when the case has none; it is used only to find a bend point that the
    // case does not give.
    if (const casexml::node d = casexml::child(tooth, u"ScrewDiameter")) qx::dtconvert(diameter, d->text());
    const bool bendGiven = readOptionalVector(tooth, u"ScrewChannelStartAngulated", bendVector);
    const qx::string number = toothNumberText(tooth);

    qxlog::logger* log = qxlog::logManager::getLogger(u"gCreateScrewhole");
    const bool logging = log->isLoggingAllowed(2);

    decision d{tooth, screwOnTop, aboveBend, screwOnImplant, implantGeometry, p, channel,
               qxGeo::point3d(center), implantAxis, {}, {}};
    // Without a top margin there is no stored channel, and the branches rely on the mesh or on a
    // created channel.
    if (screwOnTop)
        gCreateScrewholeWithMargins2(tooth, p, screwOnTop, aboveBend, screwOnImplant, implantGeometry, preparation,
                                     d.stored);
    // The screw axis stands in for the missing implant axis, so no bend can be told. Only the
    // straight search runs, and a stored channel is not used.
    if (!hasImplantAxis) {
        d.straightDetection();
        return;
    }
    // Axes that agree within 0.01 degrees count as one: 0.005 apart goes to straight, 5 apart to
    // angled.
    const int text = implantAxis.isDegAngleEqualTo(screwAxis, 0.01)
                         ? d.straight()
                         : d.angled(screwAxis, qxGeo::point3d(bendVector), bendGiven, diameter, logging, number);
    if (text && logging) gLogChannelsAfterMerge(d.detected, d.stored, number, decisionText(text));
}

} // namespace qxdental
