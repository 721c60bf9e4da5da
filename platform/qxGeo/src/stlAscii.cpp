// ASCII STL: "solid name", then per triangle "facet normal n n n", "outer loop", three
// "vertex x y z", "endloop", "endfacet", and "endsolid name". Keywords in any letter case,
// any blanks and line ends between tokens; several solids follow one another. A Ctrl-Z as the
// last byte ends the text.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>
#include "meshReaders.h"
#include "welder.h"

namespace qxGeo::detail {

namespace {

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Text exporters that write UTF-8 with a byte-order mark put one before "solid".
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
size_t byteOrderMarkAt(const char* data, size_t size) {
    return std::string_view(data, size).starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

bool sameWord(std::string_view a, std::string_view keyword) {
    if (a.size() != keyword.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != keyword[i]) return false;
    }
    return true;
}

class tokenizer {
public:
    tokenizer(const char* data, size_t size) : mP(data), mEnd(data + size) {}

    long long line() const { return mLine; }

    // False at the end of the data.
    bool next(std::string_view& tok) {
        while (mP < mEnd && isBlank(static_cast<unsigned char>(*mP))) {
            if (endsLine()) ++mLine;
            ++mP;
        }
        if (mP == mEnd) return false;
        const char* s = mP;
        while (mP < mEnd && !isBlank(static_cast<unsigned char>(*mP))) ++mP;
        tok = std::string_view(s, static_cast<size_t>(mP - s));
        return true;
    }

    // The solid's name is free text up to the line end; a lone CR ends a line as well (files
    // from older editors), or the name would swallow the rest of the file.
    void skipLine() {
        while (mP < mEnd && *mP != '\n' && *mP != '\r') ++mP;
    }

    [[noreturn]] void fail(const qx::string& reason) const { formatError(reason, mLine); }

    [[noreturn]] void unexpected(const char16_t* wanted, std::string_view found) const {
        std::string_view shown = found.substr(0, 40);
        qx::string f = qx::string::fromCp1252(shown);
        if (found.size() > shown.size()) f += u"...";
        fail(qx::string::sformat(u"expected %s, found \"%s\"", wanted, f.c_str()));
    }

    void expect(std::string_view keyword, const char16_t* wanted) {
        std::string_view t;
        if (!next(t)) fail(qx::string::sformat(u"the file ends where %s is expected", wanted));
        if (!sameWord(t, keyword)) unexpected(wanted, t);
    }

    double number() {
        std::string_view t;
        if (!next(t)) fail(u"the file ends where a number is expected");
        std::string_view n = t;
        if (n.size() > 1 && n[0] == '+' && n[1] != '-' && n[1] != '+') n.remove_prefix(1);
        double v = 0;
        auto r = std::from_chars(n.data(), n.data() + n.size(), v);
        if (r.ec == std::errc::result_out_of_range) fail(u"a number is out of range");
        if (r.ec != std::errc() || r.ptr != n.data() + n.size()) unexpected(u"a number", t);
        return v;
    }

private:
    // LF, or a CR not followed by LF: one line end each.
    bool endsLine() const { return *mP == '\n' || (*mP == '\r' && (mP + 1 == mEnd || mP[1] != '\n')); }

    const char* mP;
    const char* mEnd;
    long long mLine = 1;
};

} // namespace

bool startsLikeAsciiStl(const byteSource& src, const fileHead& h) {
    // Blank lines may fill more than the head: the first word decides wherever it stands.
    uint64_t at = byteOrderMarkAt(reinterpret_cast<const char*>(h.bytes), h.length);
    while (at < h.length && isBlank(h.bytes[at])) ++at;
    char block[4096];
    for (bool blank = at == h.length; blank && at < src.size();) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof block, src.size() - at));
        if (!src.readAt(at, block, n)) return false;
        size_t k = 0;
        while (k < n && isBlank(static_cast<unsigned char>(block[k]))) ++k;
        at += k;
        blank = k == n;
    }
    char word[5];
    return src.size() - std::min(at, src.size()) >= 5 && src.readAt(at, word, 5) && sameWord(std::string_view(word, 5), "solid");
}

mesh3d readStlAscii(const byteSource& src, double tolerance, meshfactory::meshReadInfo& info) {
    info.format = meshfactory::meshFileFormat::stlAscii;
    // Text is read whole: a token may cross any block boundary.
    std::vector<char> text(static_cast<size_t>(src.size()));
    if (!src.readAt(0, text.data(), text.size())) formatError(u"the file ends early");
    // About 250 bytes per facet; the tables grow past a wrong guess.
    welder w(tolerance, text.size() / 80);
    const size_t mark = byteOrderMarkAt(text.data(), text.size());
    // DOS tools end text with Ctrl-Z ("copy /a" appends one); it is no token of the file.
    const size_t end = !text.empty() && text.back() == '\x1A' ? text.size() - 1 : text.size();
    tokenizer in(text.data() + mark, end - mark);
    in.expect("solid", u"\"solid\"");
    in.skipLine();
    std::string_view t;
    for (;;) {
        if (!in.next(t)) in.fail(u"the file ends without \"endsolid\"");
        if (sameWord(t, "endsolid")) {
            in.skipLine();
            if (!in.next(t)) break;
            if (!sameWord(t, "solid")) in.unexpected(u"\"solid\" or the end of the file", t);
            in.skipLine();
            continue;
        }
        if (!sameWord(t, "facet")) in.unexpected(u"\"facet\" or \"endsolid\"", t);
        in.expect("normal", u"\"normal\"");
        for (int k = 0; k < 3; ++k) in.number();
        in.expect("outer", u"\"outer\"");
        in.expect("loop", u"\"loop\"");
        double c[9];
        for (int v = 0; v < 3; ++v) {
            in.expect("vertex", u"\"vertex\"");
            for (int k = 0; k < 3; ++k) {
                c[3 * v + k] = in.number();
                if (!std::isfinite(c[3 * v + k])) in.fail(u"a coordinate is not a finite number");
            }
        }
        in.expect("endloop", u"\"endloop\"");
        in.expect("endfacet", u"\"endfacet\"");
        w.addTriangle(c);
        ++info.fileTriangles;
    }
    info.fileCorners = 3 * info.fileTriangles;
    info.droppedTriangles = w.droppedTriangles();
    return w.take();
}

} // namespace qxGeo::detail
