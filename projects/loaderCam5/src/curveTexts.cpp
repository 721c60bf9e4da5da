#include "curveTexts.h"
#include <cmath>
#include <functional>
#include <stdexcept>
#include <unordered_map>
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

// A point's cell: each coordinate divided by the side, rounded down. A quotient too large for a
// double is the coordinate itself; such coordinates are only near when equal.
struct cellKey {
    double k[3];
    bool operator==(const cellKey& o) const { return k[0] == o.k[0] && k[1] == o.k[1] && k[2] == o.k[2]; }
};

struct cellHash {
    size_t operator()(const cellKey& c) const {
        const std::hash<double> h;
        return h(c.k[0]) * 0x9E3779B97F4A7C15ull ^ h(c.k[1]) * 0xC2B2AE3D27D4EB4Full ^ h(c.k[2]);
    }
};

cellKey cellOf(const qxGeo::point3d& p, double side) {
    cellKey c;
    for (int a = 0; a < 3; ++a) {
        const double q = std::floor(p[a] / side);
        c.k[a] = (std::isfinite(q) ? q : p[a]) + 0.0;  // no -0
    }
    return c;
}

// k - 1, k and k + 1, each once: beyond 2^53 they fall together.
int neighbours(double k, double (&out)[3]) {
    int n = 0;
    for (const double v : {k - 1, k, k + 1})
        if (n == 0 || v != out[n - 1]) out[n++] = v;
    return n;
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
    // Cells of side 2 tol: points within tol of each other lie in the same or neighbouring cells
    // (where coordinates are too coarse for the quotient to be exact, such points are equal), and
    // a cell holds only a few points that are not. A sweep along one axis was quadratic on a curve
    // whose points share that coordinate.
    const double side = tol > 0 ? 2 * tol : 1;
    std::unordered_map<cellKey, std::vector<size_t>, cellHash> cells;
    for (size_t i = 0; i < p.size(); ++i) {
        const cellKey c = cellOf(p[i], side);
        double around[3][3];
        int count[3];
        for (int a = 0; a < 3; ++a) count[a] = neighbours(c.k[a], around[a]);
        for (int x = 0; x < count[0]; ++x)
            for (int y = 0; y < count[1]; ++y)
                for (int z = 0; z < count[2]; ++z) {
                    const auto found = cells.find(cellKey{{around[0][x], around[1][y], around[2][z]}});
                    if (found == cells.end()) continue;
                    for (size_t j : found->second)
                        if (p[i].isEqualTo(p[j], tol)) return true;
                }
        cells[c].push_back(i);
    }
    return false;
}

void requireFinitePoints(const qxGeo::polyline3d& poly, const char* message) {
    for (const qxGeo::point3d& q : poly.points())
        if (!std::isfinite(q.x()) || !std::isfinite(q.y()) || !std::isfinite(q.z())) throw std::range_error(message);
}

} // namespace qxdental
