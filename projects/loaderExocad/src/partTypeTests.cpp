// What kind of restoration a part is: from its construction-file entry and its name.
#include <algorithm>
#include "caseXml.h"
#include "partFields.h"
#include "partLoaderExocad.h"

namespace qxdental {

namespace {

qx::string lowerName(const qx::refPtr<part>& p) { return readTextField(*p, u"name").lower(); }
bool contains(const qx::string& s, std::u16string_view what) { return s.find(what) != qx::string::npos; }

} // namespace

casexml::node partLoaderExocad::entryChild(const qx::refPtr<part>& p, const char16_t* name) const {
    casexml::node entry;
    if (!findConstructionFileEntry(p, entry)) return casexml::node();
    // The entry is the index's own element, so its address names it while the index lives.
    auto [at, added] = m_entries.childrenOf.try_emplace(entry.get());
    // emplace leaves an existing key alone, so of several children with the same name the first
    // one stays.
    if (added)
        for (const casexml::node& c : entry->children()) at->second.emplace(c->name().lower(), c);
    const auto found = at->second.find(qx::string(name).lower());
    return found == at->second.end() ? casexml::node() : found->second;
}

// literal has to be lower case already, since only the element's text is lowered. A missing entry
// or child counts as no match.
bool partLoaderExocad::entryTextIs(const qx::refPtr<part>& p, const char16_t* name, const char16_t* literal) const {
    const casexml::node c = entryChild(p, name);
    return c && c->text().lower() == literal;
}

bool partLoaderExocad::isOverpress(const qx::refPtr<part>& p) const {
    return p && contains(lowerName(p), u"overpress");
}

// A PartType element decides alone when it is there: with "Crown" in it, a name ending in
// "abutment_cad" does not make the part an abutment. The name counts only when the entry or the
// element is missing, and then "x_without_abutment_cad" passes both this test and
// isWithoutAbutment, so a caller that must tell them apart has to ask both.
bool partLoaderExocad::isAbutment(const qx::refPtr<part>& p) const {
    if (!p) return false;
    if (const casexml::node type = entryChild(p, u"PartType")) return type->text().lower() == u"abutment";
    return lowerName(p).endsWith(u"abutment_cad");
}

bool partLoaderExocad::isWithoutAbutment(const qx::refPtr<part>& p) const {
    return p && lowerName(p).endsWith(u"without_abutment_cad");
}

bool partLoaderExocad::isBridge(const qx::refPtr<part>& p) const {
    if (!p) return false;
    const qx::string n = lowerName(p);
    // Both endings are needed, as "bridge_slm_cad" does not end in "bridge_cad".
    return n.endsWith(u"bridge_slm_cad") || n.endsWith(u"bridge_cad");
}

bool partLoaderExocad::isPostAndCore(const qx::refPtr<part>& p) const {
    return entryTextIs(p, u"PartType", u"postandcore");
}

bool partLoaderExocad::isThimbleSubstructure(const qx::refPtr<part>& p) const {
    return entryTextIs(p, u"IsThimbleSubstructureDesign", u"true");
}

bool partLoaderExocad::isThimbleSuprastructure(const qx::refPtr<part>& p) const {
    return entryTextIs(p, u"IsThimbleSuprastructureDesign", u"true");
}

bool partLoaderExocad::ivotion(const qx::refPtr<part>& p, bool optionsFlag, const char16_t* literal) const {
    if (!optionsFlag) return false;
    const casexml::node d = casexml::child(entryChild(p, u"ProstheticProductionBlankAlignment"), u"DentureCAMDescriptor");
    return d && d->text().lower() == literal;
}

bool partLoaderExocad::isIvotionLower(const qx::refPtr<part>& p, bool optionsFlag) const {
    return ivotion(p, optionsFlag, u"ivoclarivotionlower");
}

bool partLoaderExocad::isIvotionUpper(const qx::refPtr<part>& p, bool optionsFlag) const {
    return ivotion(p, optionsFlag, u"ivoclarivotionupper");
}

// The part's own entry gives only its tooth numbers; the proof lies in another construction file
// for the same teeth, whose blank alignment must name an Ivotion denture. Without the options
// flag, a construction info or tooth numbers of its own, the part is no monoblock.
bool partLoaderExocad::isMonoblock(const qx::refPtr<part>& p, bool optionsFlag) const {
    if (!optionsFlag || !p) return false;
    if (!contains(lowerName(p), u"monoblock") || !m_constructionInfo) return false;
    casexml::node own;
    if (!findConstructionFileEntry(p, own)) return false;
    std::vector<qx::string> a;
    if (!casexml::toothNumberTexts(own, a) || a.empty()) return false;

    const qx::string modelFile = readTextField(*p, u"modelfile").lower();
    const casexml::node list = casexml::child(m_constructionInfo->root(), u"ConstructionFileList");
    casexml::node counterpart;
    for (const casexml::node& e : casexml::childrenNamed(list, u"constructionfile")) {
        const casexml::node fileName = casexml::child(e, u"Filename");
        // The part's own entry would always match its own teeth, so it is passed over by its model
        // file name; entries without a file name are passed over too.
        if (!fileName || fileName->text().lower() == modelFile) continue;
        std::vector<qx::string> b;
        // A false answer here ends the whole test, so the order of the entries matters.
        if (!casexml::toothNumberTexts(e, b)) return false;
        // Looked up in sorted order: a search of the list for every number made two lists of
        // 20,000 numbers (680 kB) take seconds, and the time grew with the square of their length.
        bool same = b.size() == a.size();
        // The order of the numbers does not count: "11", "12" matches "12", "11". binary_search
        // relies on the sort just before it.
        if (same) {
            std::sort(b.begin(), b.end());
            same = std::all_of(a.begin(), a.end(),
                               [&](const qx::string& t) { return std::binary_search(b.begin(), b.end(), t); });
        }
        // The first entry with the same teeth settles the matter; later ones are not looked at,
        // even if this one has no descriptor.
        if (same) {
            counterpart = e;
            break;
        }
    }
    if (!counterpart) return false;
    const casexml::node d =
        casexml::child(casexml::child(counterpart, u"ProstheticProductionBlankAlignment"), u"DentureCAMDescriptor");
    if (!d) return false;
    const qx::string t = d->text().lower();
    return t == u"ivoclarivotionlower" || t == u"ivoclarivotionupper";
}

} // namespace qxdental
