#include "curveTexts.h"
#include <algorithm>
#include <cmath>
#include <numeric>
#include "partLoaderCAM5.h"
#include "qx/convert.h"

namespace qxdental {

namespace {

// The scheme's upper-jaw numbers, compared as texts: "07" is none of them.
bool isUpperJawText(const qx::string& piece) {
    for (int n = 0; n <= 15; ++n)
        if (piece == qx::toString(static_cast<long long>(n))) return true;
    return false;
}

// Exactly three pieces at blanks, each a finite number.
bool readTriple(const qx::string& text, double (&v)[3]) {
    std::vector<qx::string> pieces;
    text.splitAt(u' ', pieces, false);
    if (pieces.size() != 3) return false;
    for (int k = 0; k < 3; ++k) {
        double d = 0;
        if (!qx::dtconvert(d, pieces[k], 0) || !std::isfinite(d)) return false;
        v[k] = d;
    }
    return true;
}

} // namespace

toothScheme readDentalScheme(const qx::string& text) {
    toothScheme s;
    if (text.empty()) return s;
    std::vector<qx::string> pieces;
    text.splitAt(u'-', pieces, false);
    if (pieces.empty() || isUpperJawText(pieces.front())) s.upperJaw = true;
    else s.lowerJaw = true;
    for (const qx::string& piece : pieces) {
        toothMarginRecord r;
        r.toothNumber = -1;
        qx::dtconvert(r.toothNumber, piece, 0);
        r.kind = 5;
        s.teeth.push_back(r);
    }
    return s;
}

qx::sharedPtr<qxGeo::polyline3d> readCurvePoints(const qx::string& text) {
    const std::vector<qx::string> lines = attachmentLines(text);
    auto poly = qx::makeShared<qxGeo::polyline3d>();
    poly->reserve(lines.size());
    for (const qx::string& line : lines) {
        double v[3];
        if (readTriple(line, v)) poly->addPoint(qxGeo::point3d(v[0], v[1], v[2]));
    }
    return poly;
}

qxGeo::vector3d readDirection(const qx::string& text) {
    double v[3];
    return readTriple(text, v) ? qxGeo::vector3d(v[0], v[1], v[2]) : qxGeo::vector3d();
}

bool repeatsAPoint(const qxGeo::polyline3d& poly, double tol) {
    const std::vector<qxGeo::point3d>& p = poly.points();
    if (p.size() < 2) return false;
    // The widest axis spreads the points most, so a curve in a plane x = c stays cheap.
    int axis = 0;
    double widest = -1;
    for (int a = 0; a < 3; ++a) {
        const auto [lo, hi] = std::minmax_element(p.begin(), p.end(),
                                                  [a](const auto& u, const auto& v) { return u[a] < v[a]; });
        if ((*hi)[a] - (*lo)[a] > widest) {
            widest = (*hi)[a] - (*lo)[a];
            axis = a;
        }
    }
    std::vector<size_t> order(p.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t i, size_t j) { return p[i][axis] < p[j][axis]; });
    // Points equal within tol lie within tol of each other along the axis.
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t j = i + 1; j < order.size() && p[order[j]][axis] - p[order[i]][axis] <= tol; ++j)
            if (p[order[i]].isEqualTo(p[order[j]], tol)) return true;
    return false;
}

} // namespace qxdental
