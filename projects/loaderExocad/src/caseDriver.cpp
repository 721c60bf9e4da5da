// The case driver: walks the construction info's teeth in the order of the tooth numbers and
// fills the part with their margins, colour, placement and order data.
#include "caseXml.h"
#include "partFields.h"
#include "partLoaderExocad.h"

namespace qxdental {

bool firstIsUpperJaw(const std::vector<qx::string>& numbers) {
    static const char16_t* const upper[] = {u"11", u"21", u"12", u"22", u"13", u"23", u"14", u"24",
                                            u"15", u"25", u"16", u"26", u"17", u"27", u"18", u"28"};
    for (const char16_t* n : upper)
        if (!numbers.empty() && numbers.front() == n) return true;
    return false;
}

namespace {

struct caseFlags {
    bool biteSplint = false, biteSplintTooth = false, lowerDenture = false, upperDenture = false;
    bool primaryTelescope = false, secondaryTelescope = false, premanufactured = false;
};

} // namespace

bool partLoaderExocad::loadPartData(const qx::refPtr<part>& p, bool) {
    qx::file ci;
    if (!findConstructionInfo(m_file, ci)) return false;
    if (!loadConstructionInfo(ci) || m_toothNumbers.empty()) return false;
    const bool overpress = isOverpress(p);
    const bool bridge = isBridge(p);
    if (!m_constructionInfo) return false;
    const casexml::node teeth = casexml::child(m_constructionInfo->root(), u"teeth");
    if (!teeth) throw qx::missingXMLNodeError(u"teeth");

    caseFlags f;
    std::vector<casexml::node> matched;
    for (const qx::string& t : m_toothNumbers)
        for (const casexml::node& c : casexml::childrenNamed(teeth, u"tooth")) {
            const casexml::node number = casexml::child(c, u"Number");
            if (!number) throw qx::missingXMLNodeError(u"Number");
            if (number->text() != t) continue;
            matched.push_back(c);
            const casexml::node kind = casexml::child(c, u"ReconstructionType");
            if (!kind) throw qx::missingXMLNodeError(u"ReconstructionType");
            const qx::string rt = kind->text().lower();
            if (const casexml::node colour = casexml::child(c, u"ToothColor")) setField(*p, u"intendedcolor", colour->text());
            f.primaryTelescope |= rt == u"primarytelescope";
            f.secondaryTelescope |= rt == u"secondarytelescope";
            f.biteSplint |= rt == u"bitesplint";
            f.biteSplintTooth |= rt == u"bitesplinttooth";
            f.premanufactured |= rt.find(u"premanufactured") != qx::string::npos;
            if (rt == u"prosthetictooth" && !bridge) (firstIsUpperJaw(m_toothNumbers) ? f.upperDenture : f.lowerDenture) = true;
            if (rt.find(u"pontic") != qx::string::npos || (rt == u"prosthetictooth" && bridge)) loadPonticPositions(c, p);
            createMarginLine(c, p, f.biteSplint, f.biteSplintTooth, f.lowerDenture, f.upperDenture);
        }

    if (overpress) setBaseTransformationOverpress(p, matched);
    else if (f.primaryTelescope || f.secondaryTelescope) setBaseTransformationTelescope(p, matched);
    else if (f.premanufactured) setBaseTransformationPreform(p, matched);
    else setBaseTransformationFromAxes(p);
    if (p->get(u"parttype").ptr<partType>()) calcBorderLines(p);
    copyProjectMetadata(p);
    return true;
}

} // namespace qxdental
