/*
 * Turns a pin job in XML into the pin generator's arguments and releases what the generator gives
 * back. Both readPinJob overloads load a document and hand it to parse, which builds a pinJob
 * through reader; reader's checks end in an inputError that carries the file label and the
 * element's line. pinArguments then lays pointer views over that job and over arrays of its own,
 * so job and arguments must both stay alive and unchanged while the views are in use.
 * releasePinResult comes last, once the result has been read.
 */
#include "pinJob.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <cstring>
#include "inputXml.h"

namespace calvora {

namespace {

using node = qx::refPtr<qx::xmlNode>;

template <class T>
TPinVec<T> viewOf(std::vector<T>& v) {
    // The end and the capacity end are the same pointer, so the view shows no spare room to grow
    // into. Resizing the vector afterwards may leave the view dangling.
    return {v.data(), v.data() + v.size(), v.data() + v.size()};
}

template <class T>
TPinVec<T> viewOf(const std::vector<T>& v) {
    // The cast only fits the view's non-const pointers; nothing may be written through a view made
    // this way.
    return viewOf(const_cast<std::vector<T>&>(v));
}

// Packs one flag per bit, lowest bit first, into words owned by the caller, which must outlive the
// returned view. The word count rounds up: 33 flags take (33 + 31) / 32 = 2 words, and flag 32
// becomes bit 0 of the second.
TPinBits bitsOf(std::vector<uint32_t>& words, const std::vector<uint8_t>& bits) {
    words.assign((bits.size() + 31) / 32, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) words[i / 32] |= uint32_t(1) << (i % 32);
    return {words.data(), words.data() + words.size(), words.data() + words.size(), bits.size()};
}

struct reader {
    std::string file;

    [[noreturn]] void fail(const node& n, const std::string& where, const std::string& why) const {
        throw inputError(file, lineOf(n), where + "<" + n->name().toUtf8() + ">: " + why);
    }
    // Splits an element's text at blanks and commas, so "1,2 3" gives three numbers. Runs of
    // separators count as one, and a text without numbers gives an empty list, not an error.
    std::vector<double> numbers(const node& n, const std::string& where) const {
        const std::string text = n->text().toUtf8();
        std::vector<double> out;
        const char* p = text.data();
        const char* end = p + text.size();
        for (;;) {
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ',')) ++p;
            if (p == end) break;
            double v = 0;
            auto r = std::from_chars(p, end, v);
            // "1-2" or "1.5.5" is a typo, not two numbers.
            if (r.ptr != end && !std::strchr(" \t\n\r,", *r.ptr)) r.ec = std::errc::invalid_argument;
            // The message quotes at most 20 characters from where the bad number starts, so a long
            // list doesn't flood it.
            if (r.ec != std::errc()) fail(n, where, std::string("\"")
                                                        .append(p, std::min<size_t>(size_t(end - p), 20))
                                                        .append("\" is not a number"));
            out.push_back(v);
            p = r.ptr;
        }
        return out;
    }
    std::vector<T2DVECF> points(const node& n, const std::string& where) const {
        const std::vector<double> v = numbers(n, where);
        if (v.size() % 2) fail(n, where, "an odd count of coordinates");
        std::vector<T2DVECF> out;
        // The even count checked above is what makes v[i + 1] valid on the last turn.
        for (size_t i = 0; i < v.size(); i += 2) out.push_back({v[i], v[i + 1]});
        return out;
    }
    // Without its closing repeat: a repeated first point would weigh twice in the generator's
    // contour centre and move the pins.
    std::vector<T2DVECF> closedPoints(const node& n, const std::string& where) const {
        std::vector<T2DVECF> out = points(n, where);
        // The comparison is exact and drops one point at most; a lone point is kept, though it
        // equals itself.
        if (out.size() > 1 && out.front().x == out.back().x && out.front().y == out.back().y) out.pop_back();
        return out;
    }
    double number(const node& n, const std::string& where, const char16_t* a, bool required, double fallback) const {
        qx::string v;
        if (!n->getAttribute(a, v)) {
            if (required) fail(n, where, "missing attribute \"" + qx::string(a).toUtf8() + "\"");
            return fallback;
        }
        const std::string s = v.toUtf8();
        double out = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
        // The number must fill the whole attribute: "4 " or "4mm" fails, as does an empty value.
        // The fallback serves a missing attribute only.
        if (r.ec != std::errc() || r.ptr != s.data() + s.size())
            fail(n, where, "attribute \"" + qx::string(a).toUtf8() + "\" is not a number");
        // from_chars also accepts "inf" and "nan", which would otherwise pass as numbers.
        if (!std::isfinite(out)) fail(n, where, "attribute \"" + qx::string(a).toUtf8() + "\" is not a finite number");
        return out;
    }
    // Reads through a double, which holds every 32-bit integer exactly, so "4.0" passes as 4 while
    // "4.5" is refused.
    int32_t integer(const node& n, const std::string& where, const char16_t* a, int32_t fallback) const {
        const double d = number(n, where, a, false, fallback);
        // The range test has to come first, since converting a double outside the int32_t range is
        // undefined.
        if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != double(int32_t(d)))
            fail(n, where, "attribute \"" + qx::string(a).toUtf8() + "\" is not a whole number");
        return int32_t(d);
    }
};

} // namespace

namespace {

pinJob parse(const reader& r, const qx::xmlDocument* doc) {
    if (doc->name() != u"pinjob") throw inputError(r.file, doc->sourceLine(), "the root element must be <pinjob>");
    pinJob job;
    for (auto& p : doc->children(u"part")) {
        // Counts the parts finished so far, so error messages number parts from 0.
        const std::string where = "part " + std::to_string(job.parts.size()) + ": ";
        pinPart part;
        part.kind = r.integer(p, where, u"kind", 0);
        part.fixed = r.integer(p, where, u"fixed", 0) != 0;
        part.set.pinCount = r.integer(p, where, u"pinCount", 0);
        part.set.pinAngle = r.number(p, where, u"pinAngle", false, 90.0);
        const int32_t arePins = r.integer(p, where, u"supportsArePins", 0);
        // Checked before the narrowing below, which would turn 256 into 0 unnoticed.
        if (arePins < 0 || arePins > 255) r.fail(p, where, "attribute \"supportsArePins\" is not a byte");
        part.set.supportsArePins = uint8_t(arePins);
        const node contour = p->getFirstChildNode(u"contour");
        const node outline = p->getFirstChildNode(u"outline");
        if (!contour) r.fail(p, where, "no <contour>");
        if (!outline) r.fail(p, where, "no <outline>");
        part.contour = r.closedPoints(contour, where);
        part.outline = r.closedPoints(outline, where);
        // Zones go through points, not closedPoints, so a repeated first point stays in a zone.
        for (auto& z : p->children(u"zone")) part.zones.push_back(r.points(z, where));
        for (auto& s : p->children(u"segment")) {
            const std::vector<T2DVECF> pts = r.points(s, where);
            if (pts.size() != 2) r.fail(s, where, "a segment needs two points");
            part.segments.push_back({pts[0], pts[1]});
        }
        // Each pin adds one entry to pins and one to pinFlags, which keeps the two lists parallel.
        for (auto& g : p->children(u"pin")) {
            part.pins.push_back({{r.number(g, where, u"ax", true, 0), r.number(g, where, u"ay", true, 0)},
                                 {r.number(g, where, u"bx", true, 0), r.number(g, where, u"by", true, 0)}});
            part.pinFlags.push_back(r.integer(g, where, u"flag", 0) != 0);
        }
        job.parts.push_back(std::move(part));
    }
    const auto extras = doc->children(u"extraOutline");
    if (extras.size() > 1) r.fail(extras[1], "", "at most one <extraOutline>");
    if (!extras.empty()) job.extraOutline = r.closedPoints(extras[0], "");
    return job;
}

} // namespace

pinJob readPinJob(const qx::file& file) {
    const reader r{file.utf8()};
    const auto doc = loadInputXml(r.file, [&](qx::xmlDocument& d) { d.load(file); });
    return parse(r, doc.get());
}

pinJob readPinJob(const void* data, size_t size, const std::string& name) {
    const reader r{name};
    const auto doc = loadInputXml(r.file, [&](qx::xmlDocument& d) { d.load(data, size); });
    return parse(r, doc.get());
}

// Point, segment and pin data stay in the job and are only pointed at, while kinds, sets and flags
// are copied into arrays the object owns. The members over the outer arrays are set after the
// loops, because push_back may move an array's storage while it grows.
pinArguments::pinArguments(const pinJob& job, int32_t index) : partIndex(index) {
    const size_t n = job.parts.size();
    zoneItems_.resize(n);
    flagWords_.resize(n);
    // Can be local, as bitsOf copies the flags into fixedWords_, where the view points.
    std::vector<uint8_t> fixedBits;
    for (size_t i = 0; i < n; ++i) {
        const pinPart& p = job.parts[i];
        contours_.push_back({const_cast<T2DVECF*>(p.contour.data()), uint32_t(p.contour.size())});
        outlines_.push_back({const_cast<T2DVECF*>(p.outline.data()), uint32_t(p.outline.size())});
        for (const auto& z : p.zones) zoneItems_[i].push_back({const_cast<T2DVECF*>(z.data()), uint32_t(z.size())});
        segments_.push_back(viewOf(p.segments));
        pins_.push_back(viewOf(p.pins));
        kinds_.push_back(p.kind);
        sets_.push_back(p.set);
        fixedBits.push_back(p.fixed);
    }
    for (size_t i = 0; i < n; ++i) {
        zones_.push_back(viewOf(zoneItems_[i]));
        flags_.push_back(bitsOf(flagWords_[i], job.parts[i].pinFlags));
    }
    contours = viewOf(contours_);
    outlines = viewOf(outlines_);
    zones = viewOf(zones_);
    segments = viewOf(segments_);
    kinds = viewOf(kinds_);
    sets = viewOf(sets_);
    fixed = bitsOf(fixedWords_, fixedBits);
    // Without an extra outline the member keeps its zeroed state: no points and a count of 0.
    if (!job.extraOutline.empty())
        extraOutline = {const_cast<T2DVECF*>(job.extraOutline.data()), uint32_t(job.extraOutline.size())};
    pins = viewOf(pins_);
    pinFlags = viewOf(flags_);
}

// Point arrays go first, while the blocks that lead to them are still there for the loops to walk;
// clrOut then gets the whole result. Null blocks are skipped.
void releasePinResult(TPinRes& res, pinClearPoints clrPin, pinClearResult clrOut) {
    for (TPolyVec* block : {res.contactChains, res.contactStretches})
        for (uint64_t i = 0; block && i < pinBlockCount(block); ++i)
            for (T2DPOLY* p = block[i].begin; p && p != block[i].end; ++p) {
                void* points = p->points;
                clrPin(&points);
            }
    clrOut(&res);
    std::free(res.activeParts.begin);
    // Cleared so that res keeps no pointer to the freed words.
    res.activeParts = TPinBits{};
}

} // namespace calvora
