/*
 * Collects child nodes by name and the tooth number texts for the loader, answering a missing node
 * with an empty list or false.
 */
#include "caseXml.h"

namespace qxdental::casexml {

std::vector<node> childrenNamed(const node& n, const char16_t* lowerName) {
    std::vector<node> out;
    if (!n) return out;
    for (const node& c : n->children())
        if (c->name().lower() == lowerName) out.push_back(c);
    return out;
}

bool toothNumberTexts(const node& entry, std::vector<qx::string>& out) {
    const node numbers = child(entry, u"ToothNumbers");
    if (!numbers) return false;
    // Texts are appended, so what `out` already holds stays.
    for (const node& i : childrenNamed(numbers, u"int")) out.push_back(i->text());
    return true;
}

} // namespace qxdental::casexml
