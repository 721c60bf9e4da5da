/*
 * Fills a 4x4 matrix from sixteen child elements in three passes: collect the nodes, check that
 * none is missing, convert the texts.
 */
#include <cmath>
#include "partLoaderCAM5.h"
#include "qx/convert.h"

namespace qxdental {

void readTransformationMatrix(const qx::refPtr<qx::xmlNode>& element, qxGeo::matrix3d& m) {
    const qx::string tag = element->name();
    qx::refPtr<qx::xmlNode> children[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            children[r][c] = element->getFirstChildNode(qx::string::sformat(u"m%d%d", r, c), false);
    auto node = [&](int r, int c) { return qx::string::sformat(u"%s:m%d%d", tag.c_str(), r, c); };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!children[r][c]) throw qx::missingXMLNodeError(node(r, c), nullptr);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double v = 0;
            // The conversion takes "nan" and "inf"; a matrix of them would poison every point.
            if (!qx::dtconvert(v, children[r][c]->text(), 0) || !std::isfinite(v))
                throw qx::invalidXMLNodeError(node(r, c), nullptr);
            // Entries go straight into the caller's matrix: a bad m12 throws when row 0, m10 and
            // m11 are already replaced, while a missing child throws before the first write.
            m(r, c) = v;
        }
}

} // namespace qxdental
