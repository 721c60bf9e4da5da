// Text forms of points, vectors, scales and matrices in the utility layer's conversions: the
// components separated by blanks, each in the shortest text that reads back exactly; a
// matrix row by row. Reading takes blanks, tabs or commas between the components and
// refuses anything but exactly the right number of finite numbers.
#include <string>
#include "finiteNumber.h"
#include "qx/genericValue.h"
#include "qxGeo/matrix3d.h"
#include "qxGeo/scaleInfo3d.h"

namespace qxGeo {

namespace {

// Runs of separators count as one, so "1, 2,,3" fills an array of three. On failure out may
// already hold some of the numbers; callers therefore parse into a local array and assign their
// target only on success.
template <size_t N>
bool parseNumbers(const qx::string& text, double (&out)[N]) {
    size_t n = 0;
    std::string tok;
    auto flush = [&]() -> bool {
        if (tok.empty()) return true;
        // A number too many is refused here, before it could be written past the end of out.
        if (n == N) return false;
        double v;
        if (!detail::readFiniteNumber(tok, v)) return false;
        out[n++] = v;
        tok.clear();
        return true;
    };
    for (char16_t c : text) {
        if (c == u' ' || c == u'\t' || c == u',') {
            if (!flush()) return false;
        } else if (c > 0x7F) {
            // Refused before the narrowing to char, which could turn a foreign character into a
            // digit: U+0131 would become '1'.
            return false;
        } else {
            tok.push_back(static_cast<char>(c));
        }
    }
    // The last number may have no separator after it, so it is flushed here; the count then
    // refuses too few.
    return flush() && n == N;
}

qx::string joined(const double* v, size_t n) {
    qx::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += u' ';
        s += qx::toString(v[i]);
    }
    return s;
}

bool pointToText(qx::string& t, const point3d& p) { const double v[3] = {p.x(), p.y(), p.z()}; t = joined(v, 3); return true; }
bool vectorToText(qx::string& t, const vector3d& p) { const double v[3] = {p.x(), p.y(), p.z()}; t = joined(v, 3); return true; }
bool scaleToText(qx::string& t, const scaleInfo3d& s) { const double v[3] = {s.x(), s.y(), s.z()}; t = joined(v, 3); return true; }
// Element 6 is row 1, column 2 (6 / 4 and 6 % 4). The reader passes its sixteen numbers to the
// matrix in the order of the text.
bool matrixToText(qx::string& t, const matrix3d& m) {
    double v[16];
    for (int i = 0; i < 16; ++i) v[i] = m(i / 4, i % 4);
    t = joined(v, 16);
    return true;
}
bool textToPoint(point3d& p, const qx::string& t) {
    double v[3];
    if (!parseNumbers(t, v)) return false;
    p = {v[0], v[1], v[2]};
    return true;
}
bool textToVector(vector3d& p, const qx::string& t) {
    double v[3];
    if (!parseNumbers(t, v)) return false;
    p = {v[0], v[1], v[2]};
    return true;
}
bool textToScale(scaleInfo3d& s, const qx::string& t) {
    double v[3];
    if (!parseNumbers(t, v)) return false;
    s = {v[0], v[1], v[2]};
    return true;
}
bool textToMatrix(matrix3d& m, const qx::string& t) {
    double v[16];
    if (!parseNumbers(t, v)) return false;
    m = matrix3d(v);
    return true;
}
bool pointToVector(vector3d& v, const point3d& p) { v = p.asVector(); return true; }
bool vectorToPoint(point3d& p, const vector3d& v) { p = point3d(v); return true; }

using namespace qx::typeconvert;

// Registered while the library is loaded.
struct registration {
    // The first type is the source and the second the target, while the functions take the target
    // first.
    typeConverter<point3d, qx::string> p2t{&pointToText};
    typeConverter<qx::string, point3d> t2p{&textToPoint};
    typeConverter<vector3d, qx::string> v2t{&vectorToText};
    typeConverter<qx::string, vector3d> t2v{&textToVector};
    typeConverter<scaleInfo3d, qx::string> s2t{&scaleToText};
    typeConverter<qx::string, scaleInfo3d> t2s{&textToScale};
    typeConverter<matrix3d, qx::string> m2t{&matrixToText};
    typeConverter<qx::string, matrix3d> t2m{&textToMatrix};
    typeConverter<point3d, vector3d> p2v{&pointToVector};
    typeConverter<vector3d, point3d> v2p{&vectorToPoint};
    // Declared after the converters whose addresses it holds. A new converter must be entered here
    // too, since both loops walk only this table.
    const typeConverterBase* all[10] = {&p2t, &t2p, &v2t, &t2v, &s2t, &t2s, &m2t, &t2m, &p2v, &v2p};
    registration() {
        for (auto* c : all) typeConversionManager::instance()->add(c);
    }
    // The manager was given pointers to members of this object; they are removed in the destructor
    // body, which runs before the members are destroyed.
    ~registration() {
        for (auto* c : all) typeConversionManager::instance()->remove(c);
    }
};
const registration gRegistration;

} // namespace

} // namespace qxGeo
