// Partial-denture frameworks: their partial info gives tooth numbers, margins, axis, material.
#include "caseXml.h"
#include "elementReaders.h"
#include "partFields.h"
#include "partLoaderExocad.h"
#include "qxDentalpart/partType.h"

namespace qxdental {


// The info's name without extension must begin the STL's name: "case1.partialInfo" serves
// "case1-frame.stl". The first match in directory order wins, even if a longer name would fit too.
// Without a match, found keeps what the caller passed in.
bool partLoaderExocad::findPartialInfo(const qx::file& stlFile, qx::file& found) {
    const qx::string s = stlFile.name().name(qx::FN_NOEXT).lower();
    const qx::directory folder(stlFile.name().path());
    for (qx::fileIterator it = folder.fileIt(qx::string(), qx::DI_HIDDEN | qx::DI_SYSTEM); !it.atEnd(); it.next()) {
        const qx::file c = it.entry();
        if (!c.name().name().lower().endsWith(u".partialinfo")) continue;
        if (s.startsWith(c.name().name(qx::FN_NOEXT).lower())) {
            found = c;
            break;
        }
    }
    return found.exists();
}

// Each call replaces both the tooth numbers and the document, so nodes taken from an earlier load
// no longer belong to m_partialInfo. True means that the file was there and was loaded, not that
// tooth numbers were found; callers check that themselves.
bool partLoaderExocad::loadPartialInfo(const qx::file& partialFile) {
    if (!partialFile.exists()) return false;
    m_toothNumbers.clear();
    m_partialInfo = qx::xmlDocument::createXmlDocument();
    m_partialInfo->load(partialFile, false);
    const qx::string stl = m_file.name().name().lower();
    const bool extended = partialFrameworksInUse();
    const casexml::node list = casexml::child(m_partialInfo->root(), u"PartialFileList");
    for (const casexml::node& entry : casexml::childrenNamed(list, u"partialfile")) {
        const casexml::node f = casexml::child(entry, u"Filename");
        if (!f) continue;
        const qx::string name = f->text().lower();
        // Several entries can pass when the framework types are in use, because a common stem is
        // then enough; their tooth numbers all go into one list.
        if (name != stl && !(extended && name.startsWith(partialFrameworkStem(m_file)))) continue;
        for (const casexml::node& used : casexml::childrenNamed(entry, u"usedreconstructionfile"))
            casexml::toothNumberTexts(used, m_toothNumbers);
    }
    if (m_toothNumbers.empty()) toothNumbersFromFileNames(m_file, partialFile, m_toothNumbers);
    return true;
}

// Fallback of load for a case whose construction info gives no tooth number. Unlike
// loadPartialInfo, it wants an entry with exactly the STL's name, and without one it returns
// before the part is changed.
bool partLoaderExocad::loadPartialDenture(const qx::refPtr<part>& p) {
    qx::file info;
    if (!findPartialInfo(m_file, info) || !loadPartialInfo(info) || !m_partialInfo) return false;
    // The framework's own entry: a partial info may list several frameworks.
    const qx::string stl = m_file.name().name().lower();
    casexml::node entry;
    for (const casexml::node& e : casexml::childrenNamed(casexml::child(m_partialInfo->root(), u"PartialFileList"),
                                                         u"partialfile")) {
        const casexml::node f = casexml::child(e, u"Filename");
        if (f && f->text().lower() == stl) {
            entry = e;
            break;
        }
    }
    if (!entry) return false;

    qxGeo::vector3d axis;
    const casexml::node axisElement = casexml::child(entry, u"axis");
    // Without an axis element the vector holds nothing from the case, so the insertion direction
    // below is set only when the element exists.
    if (axisElement) readVectorElement(axisElement, axis);
    for (const casexml::node& used : casexml::childrenNamed(entry, u"usedreconstructionfile"))
        for (const casexml::node& info2 : casexml::childrenNamed(casexml::child(used, u"MillingInfos"), u"millinginfo")) {
            qx::sharedPtr<qxGeo::polyline3d> poly;
            readPolyline(casexml::child(info2, u"Margin"), poly);
            // A margin with fewer than two points gives no polyline, and its milling info adds no
            // line.
            if (!poly) continue;
            auto line = prepLine::create(qx::const_sharedPtr<qxGeo::polyline3d>(poly), false);
            line->setPreparationType(1);
            // The line takes the reversed axis: (0, 0, 1) in the file becomes (0, 0, -1).
            if (axisElement) line->setInsertionDirection(axis * -1.0);
            p->addPrepLine(line);
        }

    // Only the first number decides: "14" gives the upper type, "34" the lower, and an empty list
    // the upper. If the part model does not use that type, the part becomes a bridge of crown
    // type.
    const partType preferred(m_toothNumbers.empty() || firstIsUpperJaw(m_toothNumbers) ? partTypes::upperPartial
                                                                                       : partTypes::lowerPartial);
    setPartType(*p, partTypeSet::useExtendedParttypes(preferred) ? preferred : partType(partTypes::crown.asBridge()));
    copyPartialMaterials(p);
    return true;
}

void partLoaderExocad::copyPartialMaterials(const qx::refPtr<part>& p) {
    qx::file info;
    if (!findPartialInfo(m_file, info) || !loadPartialInfo(info) || m_toothNumbers.empty()) return;
    qx::string code, name;
    materialsOfEntries(casexml::child(m_partialInfo->root(), u"PartialFileList"), u"partialfile", code, name);
    if (!name.empty()) writeOrderField(*p, u"cadmaterialname", name);
    if (!code.empty()) writeOrderField(*p, u"cadmaterialcode", code);
    // The order fields are skipped for empty texts, but the material list is replaced in any case,
    // with empty texts where no entry gave a value.
    setMaterials(*p, {name, code});
}

} // namespace qxdental
