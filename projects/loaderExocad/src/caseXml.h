// How the loader walks the case's XML: named children looked up ignoring letter case (real
// files write "Teeth" for "teeth"), walked children recognised by their lower-cased name.
#pragma once
#include <vector>
#include "qx/xml.h"

namespace qxdental::casexml {

using node = qx::refPtr<qx::xmlNode>;

inline node child(const node& n, const char16_t* name) {
    return n ? n->getFirstChildNode(name, true) : node();
}

// Children whose lower-cased name is `lowerName`, in document order.
std::vector<node> childrenNamed(const node& n, const char16_t* lowerName);

// The texts of the "int" children of `n`'s child "ToothNumbers"; false without that child.
bool toothNumberTexts(const node& entry, std::vector<qx::string>& out);

} // namespace qxdental::casexml
