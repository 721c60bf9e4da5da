// Point files (".pts"): contours of points, one item a line (see polylinefactory.h).
#include <cstring>
#include <string_view>
#include "finiteNumber.h"
#include "qx/exception.h"
#include "qxGeo/geoException.h"
#include "qxGeo/polylinefactory.h"

namespace qxGeo::polylinefactory {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The next blank-separated token of s, taken off its front; empty at the end.
std::string_view nextToken(std::string_view& s) {
    size_t b = 0;
    while (b < s.size() && isBlank(s[b])) ++b;
    size_t e = b;
    while (e < s.size() && !isBlank(s[e])) ++e;
    const std::string_view tok = s.substr(b, e - b);
    s.remove_prefix(e);
    return tok;
}

// "contour" as the line's first word; the rest of the line follows in name.
bool isContourLine(std::string_view line, std::string_view& name) {
    constexpr std::string_view kWord = "contour";
    if (line.substr(0, kWord.size()) != kWord) return false;
    const std::string_view rest = line.substr(kWord.size());
    if (!rest.empty() && !isBlank(rest.front())) return false;
    name = trimmed(rest);
    return true;
}

bool readPoint(std::string_view line, point3d& p) {
    double v[3];
    for (double& c : v)
        if (!detail::readFiniteNumber(nextToken(line), c)) return false;
    if (!nextToken(line).empty()) return false;
    p = point3d(v[0], v[1], v[2]);
    return true;
}

class reader {
public:
    explicit reader(double tol) : mTol(tol) {}

    // Throws formatError for the line's number.
    void line(std::string_view text, long long number) {
        const std::string_view t = trimmed(text);
        if (t.empty()) return;
        std::string_view name;
        if (isContourLine(t, name)) {
            startEntry(name, number);
            return;
        }
        point3d p;
        if (!readPoint(t, p)) throw formatError(u"neither \"contour NAME\" nor three finite numbers", number);
        if (!mCurrent) startEntry({}, number, false);
        if (!mCurrent->empty() && closer(mCurrent->points().back(), p)) return;
        mCurrent->addPoint(p);
    }

    polyline3dSet& result() { return mSet; }

private:
    void startEntry(std::string_view name, long long number, bool named = true) {
        qx::genericSet properties;
        if (named) {
            qx::string text;
            try {
                text = qx::string::fromUtf8(name);
            } catch (const qx::exception&) {
                throw formatError(u"the contour name is not UTF-8", number);
            }
            properties.setGenericValue(qx::scString(u"contourname"), qx::genericValue(text));
        }
        mCurrent = qx::makeShared<polyline3d>();
        mSet.add(mCurrent, std::move(properties));
    }

    // Closer than the tolerance; squares, so no root per point.
    bool closer(const point3d& a, const point3d& b) const {
        if (!(mTol > 0)) return false;
        const vector3d d = a - b;
        return d.x() * d.x() + d.y() * d.y() + d.z() * d.z() < mTol * mTol;
    }

    double mTol;
    polyline3dSet mSet;
    qx::sharedPtr<polyline3d> mCurrent;
};

} // namespace

void readPolylinesFromText(std::string_view utf8, const qx::string& name, double tol, polyline3dSet& set) {
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
    reader r(tol);
    try {
        long long number = 1;
        while (!utf8.empty()) {
            const void* nl = std::memchr(utf8.data(), '\n', utf8.size());
            const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - utf8.data()) : utf8.size();
            std::string_view line = utf8.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            r.line(line, number++);
            utf8.remove_prefix(nl ? end + 1 : end);
        }
    } catch (const formatError& e) {
        throw qx::readFileException(name, &e);
    }
    set.swap(r.result());
}

void readPolylinesFromFile(const qx::file& file, double tol, polyline3dSet& set) {
    const std::vector<unsigned char> bytes = file.readBytes();
    readPolylinesFromText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                          file.fullName(), tol, set);
}

} // namespace qxGeo::polylinefactory
