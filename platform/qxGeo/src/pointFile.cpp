// Point files (".pts"): contours of points, one item a line (see polylinefactory.h).
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include "byteSource.h"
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

// "contour" as the line's first word; the rest of the line follows in name.
bool isContourLine(std::string_view line, std::string_view& name) {
    constexpr std::string_view kWord = "contour";
    if (line.substr(0, kWord.size()) != kWord) return false;
    const std::string_view rest = line.substr(kWord.size());
    if (!rest.empty() && !isBlank(rest.front())) return false;
    name = trimmed(rest);
    return true;
}

// Three numbers, each ended by a blank or the line's end, and nothing after them.
bool readPoint(std::string_view line, point3d& p) {
    const char* s = line.data();
    const char* e = s + line.size();
    double v[3];
    for (double& c : v) {
        while (s < e && isBlank(*s)) ++s;
        s = detail::scanFiniteNumber(s, e, c);
        if (!s || (s < e && !isBlank(*s))) return false;
    }
    while (s < e && isBlank(*s)) ++s;
    if (s != e) return false;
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

namespace {

// Reads the complete lines of text (all of it when final); answers the bytes used.
size_t readLines(reader& r, std::string_view text, long long& number, bool final) {
    // DOS tools end text with Ctrl-Z ("copy /a" appends one); it is no line of the file.
    if (final && !text.empty() && text.back() == '\x1A') text.remove_suffix(1);
    size_t used = 0;
    while (used < text.size()) {
        const void* nl = std::memchr(text.data() + used, '\n', text.size() - used);
        if (!nl && !final) break;
        const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
        std::string_view line = text.substr(used, end - used);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        r.line(line, number++);
        used = nl ? end + 1 : end;
    }
    return used;
}

// Blocks of the file, each cut after its last line end, so no copy of the whole file is made.
constexpr size_t kBlock = size_t(1) << 18;

} // namespace

void readPolylinesFromText(std::string_view utf8, const qx::string& name, double tol, polyline3dSet& set) {
    reader r(tol);
    long long number = 1;
    try {
        readLines(r, utf8, number, true);
    } catch (const formatError& e) {
        throw qx::readFileException(name, &e);
    }
    set.swap(r.result());
}

void readPolylinesFromFile(const qx::file& file, double tol, polyline3dSet& set) {
    const detail::fileSource source(file);
    reader r(tol);
    long long number = 1;
    std::string buf(kBlock, '\0');
    size_t kept = 0;  // the start of a line carried over from the block before
    try {
        for (uint64_t offset = 0; offset < source.size();) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size() - kept, source.size() - offset));
            if (!source.readAt(offset, buf.data() + kept, n)) throw qx::readFileException(file.fullName());
            offset += n;
            const bool final = offset == source.size();
            const std::string_view text(buf.data(), kept + n);
            const size_t used = readLines(r, text, number, final);
            if (final) break;
            kept = text.size() - used;
            std::memmove(buf.data(), buf.data() + used, kept);
            if (kept == buf.size()) buf.resize(buf.size() * 2);  // a line longer than a block
        }
    } catch (const formatError& e) {
        throw qx::readFileException(file.fullName(), &e);
    }
    set.swap(r.result());
}

} // namespace qxGeo::polylinefactory
